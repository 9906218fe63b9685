// The main screen: the sidebar's four entries, the header with the selected tab's title and the
// refresh button, and the four tabs, all made at once and kept, one of them shown.
import { call, followEvents, signIn, whenSessionEnds } from "./api.js";
import { setAppState } from "./app_state.js";
import { makeDashboardTab } from "./dashboard_tab.js";
import { byId, element, glyph } from "./dom.js";
import { makePlaygroundTab } from "./playground_tab.js";
import { makePrintersTab } from "./printers_tab.js";
import { makeSettingsTab } from "./settings_tab.js";

// The tab table: the sidebar's entries, the header's titles and the tabs, in index order.
const entries = [
  { label: "Dashboard", glyph: "dashboard", title: "Dashboard Overview", tab: "dashboard-tab" },
  { label: "Printers", glyph: "print", title: "Connected Printers", tab: "printers-tab" },
  { label: "Admin Playground", glyph: "playlist_play", title: "Admin Playground", tab: "playground-tab" },
  { label: "Settings", glyph: "settings", title: "App Settings", tab: "settings-tab" },
];
let selectedIndex = 0;

function appTitle() {
  return entries[selectedIndex]?.title ?? "Tovra";
}

function showSelected() {
  byId("header-title").textContent = appTitle();
  entries.forEach((entry, index) => {
    const shown = index === selectedIndex;
    byId(entry.tab).classList.toggle("shown", shown);
    byId(entry.tab).inert = !shown;
    byId("nav").children[index].classList.toggle("selected", shown);
  });
}

for (const [index, entry] of entries.entries()) {
  const item = element("button", "nav-item");
  item.type = "button";
  item.dataset.index = String(index);
  item.append(glyph(entry.glyph), element("span", "nav-label", entry.label));
  item.addEventListener("click", () => {
    selectedIndex = index;
    showSelected();
  });
  byId("nav").append(item);
}
showSelected();

let stateKnown = false;
function takeState(state) {
  stateKnown = true;
  setAppState(state);
}

makeDashboardTab();
makePrintersTab();
makePlaygroundTab();
makeSettingsTab(() => stateKnown);

const refresh = () =>
  call("POST", "/api/refresh")
    .then(takeState)
    .catch(() => {});
byId("refresh").addEventListener("click", refresh);
whenSessionEnds(() => (byId("signed-out").hidden = false));

if (await signIn()) {
  followEvents(takeState);
  // One printer fetch, once the first frame is drawn.
  requestAnimationFrame(() => setTimeout(refresh));
}
