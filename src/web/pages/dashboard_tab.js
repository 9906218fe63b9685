// Tab 0: whether the print service listens, its status text, and the number of printers.
import { call } from "./api.js";
import { subscribe } from "./app_state.js";
import { byId } from "./dom.js";

export function makeDashboardTab() {
  byId("retry-button").addEventListener("click", () => call("POST", "/api/retry").catch(() => {}));
  subscribe((state) => {
    const running = state.isServerRunning === true;
    byId("status-indicator").classList.toggle("running", running);
    byId("status-glyph").textContent = running ? "check_circle" : "error";
    byId("status-title").textContent = running ? "Server is Active & Listening" : "Server Offline";
    byId("status-line").textContent = state.serverInfo;
    byId("retry-button").hidden = running;
    byId("stat-value").textContent = String(state.printers.length);
  });
}
