// The web console in headless Chromium against a real agent and real CUPS queues: the status tab,
// "Set as Default", a test print with its copies, a port change followed by event, a taken port
// and Retry Connection; and a page on another origin that can neither read nor change anything.
//
//   node web_console_test.mjs <tovra binary>
//
// Needs a running CUPS scheduler with FileDevice Yes (scripts/start-cupsd), Debian's chromium and
// the packages of package.json (npm ci).
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import assert from "node:assert/strict";
import { Run, freePort, labelPicture, waitFor } from "./console/agent.mjs";

const [tovra] = process.argv.slice(2);
if (!tovra) {
  console.error("usage: node web_console_test.mjs <tovra>");
  process.exit(2);
}
const run = new Run("web-console");

// The number of copies CUPS holds for the job.
function jobCopies(queue, jobId) {
  const test = path.join(run.work, "copies.test");
  fs.writeFileSync(
    test,
    `{ OPERATION Get-Job-Attributes
       GROUP operation-attributes-tag
       ATTR charset attributes-charset utf-8
       ATTR naturalLanguage attributes-natural-language en
       ATTR uri printer-uri $uri
       ATTR integer job-id ${jobId}
       ATTR keyword requested-attributes copies
       STATUS successful-ok
       DISPLAY copies }`,
  );
  const output = execFileSync("ipptool", ["-t", `ipp://localhost/printers/${queue}`, test], { encoding: "utf8" });
  return Number(/copies \(integer\) = (\d+)/.exec(output)?.[1]);
}

async function publicApiAnswers(port) {
  try {
    return (await fetch(`http://127.0.0.1:${port}/status`)).status > 0;
  } catch {
    return false;
  }
}

await run.main(async () => {
  const labels = run.addQueue("WebLabels");
  const shipping = run.addQueue("WebShipping");
  // The user's default, as libcups reads it before the scheduler's.
  execFileSync("lpoptions", ["-d", labels], { stdio: "ignore" });

  const browser = await run.browser();
  const picturePort = await run.serve({ "/label.png": ["image/png", await labelPicture(browser)] });
  const firstPort = await freePort();
  const agent = await run.startAgent(tovra, firstPort);
  const consoleUrl = agent.consoleUrl();
  assert.match(consoleUrl, /^http:\/\/127\.0\.0\.1:\d+\/#[^#]+$/);
  const consoleOrigin = new URL(consoleUrl).origin;

  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const problems = [];
  // Failures of the page itself; the sample picture's host may be out of reach from here.
  page.on("console", (message) => /Content Security Policy/.test(message.text()) && problems.push(message.text()));
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(consoleUrl);

  // The fragment's token is spent and gone from the address; the session is kept for this origin.
  await page.waitForFunction(() => sessionStorage.getItem("tovra.console.session"));
  assert.equal(new URL(page.url()).hash, "");
  const session = await page.evaluate(() => sessionStorage.getItem("tovra.console.session"));

  // Status tab: listening, and the count of the printers the agent holds.
  await page.waitForFunction(() => document.getElementById("status-title").textContent === "Server is Active & Listening");
  assert.equal(await page.textContent("#status-line"), `Tovra SaaS Engine running on port ${firstPort}`);
  assert.equal(await page.isVisible("#retry-button"), false);
  const state = await page.evaluate(async (token) => (await fetch("/api/state", { headers: { "X-Tovra-Console": token } })).json(), session);
  assert.ok(state.printers.some((p) => p.name === shipping), JSON.stringify(state.printers));
  await page.waitForFunction((n) => document.getElementById("stat-value").textContent === String(n), state.printers.length);

  // Printers tab: "Set as Default" on the other queue makes it CUPS's default, and its card takes
  // the badge.
  await page.click("#nav button:nth-child(2)");
  assert.equal(await page.textContent("#header-title"), "Connected Printers");
  const card = (name) => page.locator(".printer-card", { has: page.locator(".printer-title", { hasText: new RegExp(`^${name}$`) }) });
  await card(labels).locator(".badge").waitFor();
  await card(shipping).hover();
  await card(shipping).getByText("Set as Default").click();
  await waitFor(() => Run.defaultPrinter() === shipping, 20000, () => `the default is ${Run.defaultPrinter()}`);
  await card(shipping).locator(".badge").waitFor();
  assert.equal(await card(labels).locator(".badge").count(), 0);

  // Playground: a test print of 3 copies lands as a CUPS job of 3 copies; the snackbar is green.
  await page.click("#nav button:nth-child(3)");
  await page.selectOption("#printer-select", { label: labels });
  await page.waitForFunction(() => document.getElementById("sizes-spinner").hidden);
  await page.selectOption("#copies-select", "3");
  assert.equal(await page.textContent("#copies-text"), "Selected: 3");
  await page.fill("#url-field", `http://127.0.0.1:${picturePort}/label.png`);
  await page.click("#test-print-button");
  await page.waitForSelector("#snackbar.success", { timeout: 60000 });
  const started = await page.textContent("#snackbar-text");
  assert.match(started, /^Test Print started: /);
  const jobId = Number(/Job (\d+)/.exec(started)?.[1]);
  assert.ok(jobId > 0, started);
  assert.equal(jobCopies(labels, jobId), 3);
  // The preview shows the picture the print used.
  await page.waitForFunction(() => document.getElementById("preview-image").naturalWidth > 0);

  // Settings: a new port moves the public API, and the status tab follows by event.
  const secondPort = await freePort();
  await page.click("#nav button:nth-child(4)");
  assert.equal(await page.inputValue("#port-field"), String(firstPort));
  await page.fill("#port-field", String(secondPort));
  await page.click("#apply-button");
  await page.waitForFunction((text) => document.getElementById("snackbar-text").textContent === text, `Restarting server on port ${secondPort}...`);
  assert.ok(await page.isVisible("#snackbar.floating"));
  await page.click("#nav button:nth-child(1)");
  await page.waitForFunction((text) => document.getElementById("status-line").textContent === text, `Tovra SaaS Engine running on port ${secondPort}`);
  assert.ok(await publicApiAnswers(secondPort), "the public API answers on the new port");
  assert.equal(await publicApiAnswers(firstPort), false, "nothing answers on the old port");

  // A port that another program holds: offline with its reason; Retry Connection once it is free.
  const blocker = net.createServer().listen(0, "0.0.0.0");
  await once(blocker, "listening");
  const takenPort = blocker.address().port;
  await page.click("#nav button:nth-child(4)");
  await page.fill("#port-field", String(takenPort));
  await page.click("#apply-button");
  await page.click("#nav button:nth-child(1)");
  await page.waitForFunction(() => document.getElementById("status-title").textContent === "Server Offline");
  assert.match(await page.textContent("#status-line"), new RegExp(`^Error: Port ${takenPort} is already in use \\(`));
  assert.ok(await page.isVisible("#retry-button"));
  blocker.close();
  await once(blocker, "close");
  await page.click("#retry-button");
  await page.waitForFunction(() => document.getElementById("status-title").textContent === "Server is Active & Listening");
  assert.equal(await page.textContent("#status-line"), `Tovra SaaS Engine running on port ${takenPort}`);

  // A page on another origin: it cannot read the state, and its changes are refused before any
  // route runs (the default printer, the jobs and the port stay as they were).
  const jobsBefore = execFileSync("lpstat", ["-W", "all", "-o", labels], { encoding: "utf8" });
  const otherPort = await run.serve({ "/other.html": ["text/html", "<!doctype html><title>other</title>"] });
  const other = await browser.newPage();
  await other.goto(`http://127.0.0.1:${otherPort}/other.html`);
  const attempts = await other.evaluate(async ({ origin, printer, port }) => {
    const outcome = {};
    try {
      await fetch(`${origin}/api/state`);
      outcome.read = "read";
    } catch {
      outcome.read = "refused";
    }
    const post = (route, body) =>
      fetch(`${origin}${route}`, { method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" }, body: JSON.stringify(body) });
    await post("/api/default-printer", { name: printer });
    await post("/api/test-print", { printer, url: `${origin}/index.html`, width: 100, height: 150, copies: 1 });
    await post("/api/port", { port: String(port) });
    return outcome;
  }, { origin: consoleOrigin, printer: labels, port: firstPort });
  assert.equal(attempts.read, "refused");
  const logged = (method, status, route) => agent.lines.some((l) => l.endsWith(` ${method.padEnd(7)} [${status}] ${route}`));
  await waitFor(() => logged("POST", 403, "/api/port"), 10000, () => agent.lines.join("\n"));
  assert.ok(logged("POST", 403, "/api/default-printer"), agent.lines.join("\n"));
  assert.ok(logged("POST", 403, "/api/test-print"), agent.lines.join("\n"));
  assert.equal(Run.defaultPrinter(), shipping);
  assert.equal(execFileSync("lpstat", ["-W", "all", "-o", labels], { encoding: "utf8" }), jobsBefore);
  assert.ok(await publicApiAnswers(takenPort), "the public API stays on its port");

  // Design units follow the window: widths and type its width, heights its height (as if 700
  // high when lower).
  for (const [width, height, sidebar, header, title] of [
    [1440, 900, 260, 80, 20],
    [2880, 1800, 520, 160, 40],
    [1440, 600, 260, (80 * 700) / 900, 20],
  ]) {
    await page.setViewportSize({ width, height });
    const measured = await page.evaluate(() => ({
      sidebar: document.querySelector(".sidebar").getBoundingClientRect().width,
      header: document.querySelector(".header").getBoundingClientRect().height,
      title: parseFloat(getComputedStyle(document.getElementById("header-title")).fontSize),
    }));
    assert.ok(Math.abs(measured.sidebar - sidebar) < 0.5 && Math.abs(measured.header - header) < 0.5 && measured.title === title, `${width} x ${height}: ${JSON.stringify(measured)}`);
  }

  // Neither the console's secret nor the session token is in any line the agent wrote.
  const secret = /secret=(\S+)/.exec(fs.readFileSync(path.join(agent.env.XDG_RUNTIME_DIR, "tovra", "console"), "utf8"))[1];
  assert.ok(secret.length >= 32);
  for (const token of [secret, session]) assert.ok(!agent.lines.some((l) => l.includes(token)), "a token in the agent's output");
  assert.deepEqual(problems, []);
  console.log(`web console: job ${jobId} of 3 copies on ${labels}, port ${firstPort} -> ${secondPort} -> ${takenPort}`);
});
