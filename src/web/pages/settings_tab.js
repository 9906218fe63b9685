// Tab 3: the print service's port. Apply Changes sends the field's text as it is; the agent reads
// and checks it, stores the port and restarts the service, and answers the message to show.
import { call } from "./api.js";
import { subscribe } from "./app_state.js";
import { byId } from "./dom.js";
import { showSnackbar } from "./snackbars.js";

export function makeSettingsTab(stateKnown) {
  const field = byId("port-field");
  // Filled once, with the port of the first state told, and afterwards only by typing.
  let filled = false;
  subscribe((state) => {
    if (filled || !stateKnown()) return;
    filled = true;
    field.value = String(state.port);
  });
  byId("apply-button").addEventListener("click", async () => {
    try {
      const reply = await call("POST", "/api/port", { port: field.value });
      showSnackbar(reply.message, reply.tone, true);
    } catch (error) {
      showSnackbar(error.message, "error", true);
    }
  });
}
