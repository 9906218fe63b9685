// Tab 2: choose a printer, one of its paper sizes or a custom size, and copies; preview the image
// in the page's proportions and send a test print.
import { call } from "./api.js";
import { appState, subscribe } from "./app_state.js";
import { byId, fillDropdown, textForm } from "./dom.js";
import { showSnackbar } from "./snackbars.js";

// A photograph in the 2:3 proportions of the default 4 x 6 inch label.
const sampleImageUrl = "https://picsum.photos/id/237/800/1200";

// A decimal number as the Width and Height fields take it (blanks around it ignored); none for
// any other text, one that names no finite number included.
export function readNumber(text) {
  const trimmed = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

// The shortest text that reads back as the value, a whole number with one decimal place.
export function numberText(value) {
  return Number.isInteger(value) && Math.abs(value) < 1e21 ? value.toFixed(1) : String(value);
}

function recordNumber(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function makePlaygroundTab() {
  const tab = {
    selectedPrinter: null,
    paperSizes: [],
    selectedPaper: null,
    widthMm: 101.6,
    heightMm: 152.4,
    copies: 1,
    isLoadingSizes: false,
    isTestPrinting: false,
  };
  const printerSelect = byId("printer-select");
  const paperSelect = byId("paper-select");
  const widthField = byId("width-field");
  const heightField = byId("height-field");
  const urlField = byId("url-field");
  const image = byId("preview-image");
  const testPrintButton = byId("test-print-button");
  widthField.value = "101.6";
  heightField.value = "152.4";
  urlField.value = sampleImageUrl;
  let loads = 0;

  const copiesSelect = byId("copies-select");
  for (let copies = 1; copies <= 10; ++copies) {
    const option = document.createElement("option");
    option.value = String(copies);
    option.textContent = String(copies);
    copiesSelect.append(option);
  }

  // The preview's image: a spinner while it loads, the broken-image glyph when it cannot be.
  function showImage(status) {
    byId("preview-spinner").hidden = status !== "loading";
    byId("broken-image").hidden = status !== "error";
    image.classList.toggle("unloaded", status !== "ready");
  }
  image.addEventListener("load", () => showImage("ready"));
  image.addEventListener("error", () => showImage("error"));
  let previewUrl = null;

  // Draws the tab from its state and the app state's printers; the preview takes the Image URL's
  // text as it stands now (typing alone does not move it).
  function render() {
    const printers = appState().printers;
    fillDropdown(
      printerSelect,
      printers.map((record) => textForm(record.name) ?? "Unknown"),
      tab.selectedPrinter ?? "Select a printer",
    );
    fillDropdown(
      paperSelect,
      [...tab.paperSizes.map((record) => textForm(record.name) ?? "Paper"), "Custom"],
      tab.selectedPaper ?? "Select paper size",
    );
    byId("sizes-spinner").hidden = !tab.isLoadingSizes;
    copiesSelect.value = String(tab.copies);
    byId("copies-text").textContent = `Selected: ${tab.copies}`;
    testPrintButton.classList.toggle("busy", tab.isTestPrinting);
    testPrintButton.querySelector(".spinner").hidden = !tab.isTestPrinting;
    byId("preview-caption").textContent =
      `${tab.selectedPaper ?? "Paper"} • ${tab.widthMm.toFixed(1)}mm x ${tab.heightMm.toFixed(1)}mm`;
    const ratio = tab.heightMm === 0 ? 1 : tab.widthMm / tab.heightMm;
    byId("page-box").style.setProperty("--ratio", String(Number.isFinite(ratio) && ratio > 0 ? ratio : 1));
    const url = urlField.value.trim();
    if (url !== previewUrl) {
      previewUrl = url;
      if (url) {
        showImage("loading");
        image.src = url;
      } else {
        image.removeAttribute("src");
        showImage("error");
      }
    }
  }

  function applyCustomFromControllers() {
    tab.selectedPaper = "Custom";
    tab.widthMm = readNumber(widthField.value) ?? tab.widthMm;
    tab.heightMm = readNumber(heightField.value) ?? tab.heightMm;
  }

  function selectPaperSize(record) {
    const name = textForm(record.name);
    const width = recordNumber(record.width);
    const height = recordNumber(record.height);
    if (name === null || width === null || height === null) {
      applyCustomFromControllers();
      return;
    }
    tab.selectedPaper = name;
    tab.widthMm = width;
    tab.heightMm = height;
    widthField.value = numberText(width);
    heightField.value = numberText(height);
  }

  // Loads the printer's sizes and selects the first; an answer that comes after a later load has
  // started is dropped.
  async function loadPaperSizesForPrinter(name) {
    const load = ++loads;
    tab.isLoadingSizes = true;
    tab.paperSizes = [];
    tab.selectedPaper = null;
    render();
    let sizes = [];
    try {
      sizes = (await call("GET", `/api/paper-sizes?printer=${encodeURIComponent(name)}`)).paperSizes ?? [];
    } catch {
      // The agent has logged it; the page size is left to the fields.
    }
    if (load !== loads) return;
    tab.paperSizes = sizes;
    if (sizes.length > 0) selectPaperSize(sizes[0]);
    else applyCustomFromControllers();
    tab.isLoadingSizes = false;
    render();
  }

  printerSelect.addEventListener("change", () => {
    const record = appState().printers[Number(printerSelect.value)];
    const name = record ? textForm(record.name) : null;
    if (name === null) {
      render();
      return;
    }
    tab.selectedPrinter = name;
    loadPaperSizesForPrinter(name);
  });
  paperSelect.addEventListener("change", () => {
    // An entry's value is its size's name ("Paper" for a size without one, which selects nothing).
    const index = Number(paperSelect.value);
    const value = index === tab.paperSizes.length ? "Custom" : textForm(tab.paperSizes[index]?.name);
    if (value === "Custom") applyCustomFromControllers();
    else {
      const record = value === null ? undefined : tab.paperSizes.find((size) => textForm(size.name) === value);
      if (record) selectPaperSize(record);
    }
    render();
  });
  for (const field of [widthField, heightField]) {
    field.addEventListener("input", () => {
      applyCustomFromControllers();
      render();
    });
  }
  copiesSelect.addEventListener("change", () => {
    tab.copies = Number(copiesSelect.value);
    render();
  });

  testPrintButton.addEventListener("click", async () => {
    const url = urlField.value.trim();
    const refusal =
      appState().printers.length === 0 ? "No printers connected."
      : !tab.selectedPrinter ? "Select a printer first."
      : !url ? "Enter an image URL to preview/print."
      : null;
    if (refusal) {
      render();
      showSnackbar(refusal);
      return;
    }
    tab.isTestPrinting = true;
    render();
    try {
      const reply = await call("POST", "/api/test-print", {
        printer: tab.selectedPrinter,
        url,
        width: tab.widthMm,
        height: tab.heightMm,
        copies: tab.copies,
      });
      showSnackbar(reply.message, reply.tone);
    } catch (error) {
      showSnackbar(`Test Print error: ${error.message}`, "error");
    }
    tab.isTestPrinting = false;
    render();
  });

  subscribe(render);
}
