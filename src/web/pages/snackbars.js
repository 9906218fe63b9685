// The main screen's messages: one at a time for 4 seconds, the others waiting behind it. The tone
// is "default", "error" (red) or "success" (green); a floating one stands clear of the bottom edge.
import { byId } from "./dom.js";

const shownFor = 4000;
const waiting = [];
let showing = false;

export function showSnackbar(text, tone = "default", floating = false) {
  waiting.push({ text, tone, floating });
  if (!showing) showNext();
}

function showNext() {
  const bar = byId("snackbar");
  const next = waiting.shift();
  showing = Boolean(next);
  if (!next) {
    bar.hidden = true;
    return;
  }
  byId("snackbar-text").textContent = next.text;
  bar.className = "snackbar";
  if (next.tone === "error" || next.tone === "success") bar.classList.add(next.tone);
  if (next.floating) bar.classList.add("floating");
  bar.hidden = false;
  setTimeout(showNext, shownFor);
}
