// The print API from a real browser: a page on another loopback origin calls the agent with fetch
// and an x-api-key header, so Chromium sends its own CORS preflights, and prints a label drawn on
// a canvas to a CUPS queue made for this run, then waits through the job route until the label
// has come out.
//
//   node browser_client_test.mjs <tovra binary> <tovra-dev-account binary>
//
// Needs a running CUPS scheduler with FileDevice Yes (scripts/start-cupsd), Debian's chromium and
// the packages of package.json (npm ci).
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const [tovraBinary, devAccountBinary] = process.argv.slice(2);
if (!tovraBinary || !devAccountBinary) {
  console.error("usage: node browser_client_test.mjs <tovra> <tovra-dev-account>");
  process.exit(2);
}
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
const here = path.dirname(new URL(import.meta.url).pathname);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-browser-"));
fs.chmodSync(work, 0o777);
const cleanups = [];

// Starts a program and resolves with it and the first stdout line that `match` accepts.
async function startUntilLine(program, args, env, match) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  cleanups.push(() => child.exitCode === null && child.kill("SIGTERM"));
  const lines = [];
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const reader = readline.createInterface({ input: child.stdout });
  const found = new Promise((resolve, reject) => {
    reader.on("line", (line) => {
      lines.push(line);
      if (match(line)) resolve(line);
    });
    child.on("exit", (code) => reject(new Error(`${program} ended with ${code}: ${stderr}`)));
  });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`${program} did not start: ${stderr}`)), 30000).unref());
  const line = await Promise.race([found, timeout]);
  return { child, line, lines };
}

function tool(...args) {
  return execFileSync(devAccountBinary, args, { encoding: "utf8" }).trim();
}

// The page's origin: a static server on its own port (another origin than the agent's).
async function servePage() {
  const page = fs.readFileSync(path.join(here, "client", "index.html"));
  const server = http.createServer((request, response) => {
    if (request.url.split("?")[0] !== "/labels.html") {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  cleanups.push(() => server.close());
  return server.address().port;
}

function jobCompleted(queue, jobId) {
  const listing = execFileSync("lpstat", ["-W", "completed", "-o", queue], { encoding: "utf8" });
  return listing.split("\n").some((line) => line.startsWith(`${queue}-${jobId} `));
}

async function main() {
  // Account server and API key, as a deployment would have them.
  const appKey = tool("new-app-key");
  const token = tool("new-token");
  const caFile = path.join(work, "account-ca.pem");
  const account = await startUntilLine(devAccountBinary, ["serve", "--ca-file", caFile, "--token", token], {}, (l) => /^\d+$/.test(l));
  const apiKey = execFileSync(devAccountBinary, ["issue-key", "--token", token], {
    encoding: "utf8",
    env: { ...process.env, TOVRA_APP_KEY: appKey },
  }).trim();

  // A label queue that prints into a file.
  const queue = `TovraBrowser${process.pid}`;
  const output = path.join(work, `${queue}.out`);
  execFileSync("lpadmin", ["-p", queue, "-E", "-v", `file://${output}`, "-m", "drv:///sample.drv/zebra.ppd"], { stdio: "ignore" });
  cleanups.push(() => {
    execFileSync("cancel", ["-a", queue], { stdio: "ignore" });
    execFileSync("lpadmin", ["-x", queue], { stdio: "ignore" });
  });

  const agent = await startUntilLine(
    tovraBinary,
    ["--headless", "--port", "0"],
    {
      TOVRA_APP_KEY: appKey,
      TOVRA_ACCOUNT_HOST: `localhost:${account.line}`,
      TOVRA_ACCOUNT_CA_FILE: caFile,
      TOVRA_STATE_DIR: path.join(work, "state"),
    },
    (l) => l.startsWith("Tovra SaaS Engine running on port ") || l.startsWith("Error"),
  );
  const agentPort = Number(agent.line.replace("Tovra SaaS Engine running on port ", ""));
  assert.ok(agentPort > 0, agent.line);
  const pagePort = await servePage();

  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    timeout: 120000,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  cleanups.push(() => browser.close());
  const page = await browser.newPage();
  const pageUrl =
    `http://localhost:${pagePort}/labels.html?agent=${encodeURIComponent(`http://127.0.0.1:${agentPort}`)}` +
    `&printer=${encodeURIComponent(queue)}#key=${encodeURIComponent(apiKey)}`;
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state !== "running", null, { timeout: 120000 });
  const results = JSON.parse(await page.textContent("#results"));
  const summary = { ...results, paperSizes: results.paperSizes && { status: results.paperSizes.status, count: results.paperSizes.body.paperSizes?.length } };
  summary.printers = results.printers && { status: results.printers.status, names: results.printers.body.printers?.map((p) => p.name) };
  console.log("page results:", JSON.stringify(summary));
  assert.equal(await page.evaluate(() => document.body.dataset.state), "done", results.error);

  // What the page saw.
  assert.equal(results.printers.status, 200);
  assert.equal(results.printers.contentType, "application/json");
  assert.equal(results.printers.body.status, "success");
  assert.ok(results.printers.body.printers.some((p) => p.name === queue), "the page lists the test queue");
  assert.equal(results.paperSizes.status, 200);
  assert.equal(results.paperSizes.body.printer, queue);
  assert.ok(results.chosenSize, "the queue offers a 4 x 6 in size");
  assert.equal(results.print.status, 200);
  assert.equal(results.print.body.status, "success", JSON.stringify(results.print.body));
  const jobId = results.print.body.jobId;
  assert.equal(results.print.body.message, `Job ${jobId} sent to ${queue}`);
  // The page's wait answered once the job had printed, with the job as this agent submitted it.
  const waitTarget = `/v1/jobs/${jobId}?wait=done&timeout=60`;
  assert.equal(results.waited.status, 200, JSON.stringify(results.waited.body));
  assert.equal(results.waited.contentType, "application/json");
  assert.equal(results.waited.body.status, "success");
  assert.equal(results.waited.body.waitEnded, "done", JSON.stringify(results.waited.body));
  assert.equal(results.waited.body.job.id, jobId);
  assert.equal(results.waited.body.job.printer, queue);
  assert.equal(results.waited.body.job.name, "Browser label");
  assert.equal(results.waited.body.job.state, "completed", JSON.stringify(results.waited.body));
  assert.ok(!Number.isNaN(Date.parse(results.waited.body.job.completedAt)), JSON.stringify(results.waited.body));
  assert.equal(results.waited.body.printer.accepting, true);
  assert.deepEqual(results.withoutKey, { status: 401, body: { status: "unauthorized", message: "Missing API Key" } });

  // The label reached CUPS and the driver wrote it out.
  const until = Date.now() + 60000;
  while (!jobCompleted(queue, jobId) && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
  assert.ok(jobCompleted(queue, jobId), `job ${jobId} completed on ${queue}`);
  assert.ok(fs.statSync(output).size > 0, "the queue's output file holds the printed label");
  // The browser sent its own preflights: the agent logged them, and answered them without a key.
  const logged = (method, status, target) =>
    agent.lines.some((l) => l.endsWith(` ${method.padEnd(7)} [${status}] ${target}`));
  assert.ok(logged("OPTIONS", 200, "/v1/printers"), agent.lines.join("\n"));
  assert.ok(logged("OPTIONS", 200, "/v1/print/raw"), agent.lines.join("\n"));
  assert.ok(logged("POST", 200, "/v1/print/raw"), agent.lines.join("\n"));
  assert.ok(logged("OPTIONS", 200, waitTarget), agent.lines.join("\n"));
  assert.ok(logged("GET", 200, waitTarget), agent.lines.join("\n"));

  console.log(`browser client: job ${jobId} printed on ${queue}, ${fs.statSync(output).size} bytes of output`);
}

let failed = false;
try {
  await main();
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  for (const cleanup of cleanups.reverse()) {
    try {
      await cleanup();
    } catch {
      // Cleaning up must not hide the outcome.
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
