// Tab 1: a spinner while printers are fetched, "No printers discovered" when there are none, or one
// card per printer record in the app state's order.
import { call } from "./api.js";
import { subscribe } from "./app_state.js";
import { byId, element, glyph, textForm } from "./dom.js";

export function printerTitle(record) {
  return textForm(record.name) ?? "Unknown Printer";
}

function wholeMillimetres(value) {
  return String(Math.floor(value + 0.5));
}

export function paperLine(record) {
  const { paperWidth: width, paperHeight: height } = record;
  if (!Number.isFinite(width) || !Number.isFinite(height)) return "Paper: unknown";
  return `Paper: ${wholeMillimetres(width)}mm x ${wholeMillimetres(height)}mm`;
}

function pillButton(label, glyphName) {
  const button = element("button", "pill-button");
  button.type = "button";
  button.append(glyph(glyphName), element("span", "pill-label", label));
  return button;
}

function printerCard(record) {
  const isDefault = record.isDefault === true;
  const card = element("div", isDefault ? "card printer-card default" : "card printer-card");
  const tile = element("div", "printer-tile");
  tile.append(glyph("print"));
  const text = element("div", "printer-text");
  text.append(element("p", "printer-title", printerTitle(record)), element("p", "paper-line", paperLine(record)));
  card.append(tile, text);
  if (isDefault) {
    const badge = element("div", "badge");
    badge.append(glyph("check_circle"), element("span", "badge-label", "DEFAULT"));
    card.append(badge);
  } else {
    const button = pillButton("Set as Default", "star_outline");
    button.classList.add("set-default");
    button.addEventListener("click", () => {
      if (record.name !== undefined && record.name !== null)
        call("POST", "/api/default-printer", { name: printerTitle(record) }).catch(() => {});
    });
    card.append(button);
  }
  return card;
}

export function makePrintersTab() {
  let shown = null;
  subscribe((state) => {
    // The stream tells the state again now and then: the cards are made anew only when the list
    // or the fetch changed, so a card under the pointer stays as it is.
    const key = JSON.stringify([state.isLoading, state.printers]);
    if (key === shown) return;
    shown = key;
    byId("printers-spinner").hidden = !state.isLoading;
    byId("printers-empty").hidden = state.isLoading || state.printers.length > 0;
    const list = byId("printer-list");
    list.hidden = state.isLoading || state.printers.length === 0;
    list.replaceChildren(...(state.isLoading ? [] : state.printers.map(printerCard)));
  });
}
