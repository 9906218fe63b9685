// Small helpers for building the page. Text from outside (printer and paper names, messages) goes
// in as text only, never as markup.

export function byId(id) {
  return document.getElementById(id);
}

// An element with a class and, when given, its text and children.
export function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

export function glyph(name) {
  const made = element("span", "glyph", name);
  made.setAttribute("aria-hidden", "true");
  return made;
}

// A record's value in its text form: strings as they are, other values as JSON writes them; none
// when absent.
export function textForm(value) {
  if (value === undefined || value === null) return null;
  return typeof value === "string" ? value : JSON.stringify(value);
}

// A dropdown that always shows `shown` (the chosen value, or a hint) whatever its entries are, as
// the Qt console's does: the first option is that text, hidden from the list.
export function fillDropdown(select, labels, shown) {
  const options = [element("option", "", shown), ...labels.map((label) => element("option", "", label))];
  options[0].hidden = true;
  options[0].disabled = true;
  options.forEach((option, index) => (option.value = String(index - 1)));
  select.replaceChildren(...options);
  select.value = "-1";
}
