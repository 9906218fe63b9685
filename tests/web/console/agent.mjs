// What the web console's browser runs share: CUPS queues made for the run (the default printer put
// back afterwards), a headless agent with its console on a port of the system's choosing, the
// one-time login URL, a picture server and Debian's Chromium.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "playwright-core";

export class Run {
  constructor(name) {
    this.work = fs.mkdtempSync(path.join(os.tmpdir(), `tovra-${name}-`));
    fs.chmodSync(this.work, 0o777);
    this.cleanups = [];
  }

  // Runs `body`, then every cleanup (newest first); the exit status tells the outcome.
  async main(body) {
    let failed = false;
    try {
      await body();
    } catch (error) {
      failed = true;
      console.error(error);
    } finally {
      for (const cleanup of this.cleanups.reverse()) {
        try {
          await cleanup();
        } catch {
          // Cleaning up must not hide the outcome.
        }
      }
      fs.rmSync(this.work, { recursive: true, force: true });
    }
    process.exit(failed ? 1 : 0);
  }

  // The scheduler's default destination, or null.
  static defaultPrinter() {
    const text = execFileSync("lpstat", ["-d"], { encoding: "utf8" });
    return /system default destination: (\S+)/.exec(text)?.[1] ?? null;
  }

  // Adds a label queue that prints into a file of the run, named `label` and the process (or, on
  // a scheduler of the run's own, `label` alone); the scheduler's default is put back when the
  // run ends.
  addQueue(label, { exact = false } = {}) {
    if (!this.restoresDefault) {
      this.restoresDefault = true;
      // Setting a default through libcups writes an lpoptions file (the user's own, also for
      // root): the files are put back exactly as they were, and the scheduler's default too.
      const files = [path.join(process.env.CUPS_SERVERROOT ?? "/etc/cups", "lpoptions"), path.join(os.homedir(), ".cups", "lpoptions")];
      const saved = files.map((file) => [file, fs.existsSync(file) ? fs.readFileSync(file) : null]);
      const before = Run.defaultPrinter();
      this.cleanups.push(() => {
        for (const [file, text] of saved) {
          if (text === null) fs.rmSync(file, { force: true });
          else fs.writeFileSync(file, text);
        }
        if (before && before !== Run.defaultPrinter()) execFileSync("lpadmin", ["-d", before], { stdio: "ignore" });
      });
    }
    const queue = exact ? label : `${label}_${process.pid}`;
    execFileSync("lpadmin", ["-p", queue, "-E", "-v", `file://${path.join(this.work, `${queue}.out`)}`, "-m", "drv:///sample.drv/zebra.ppd"], {
      stdio: "ignore",
    });
    this.cleanups.push(() => {
      execFileSync("cancel", ["-a", queue], { stdio: "ignore" });
      execFileSync("lpadmin", ["-x", queue], { stdio: "ignore" });
    });
    return queue;
  }

  // Starts the agent headless on `port` with its console on; resolves once both listen.
  async startAgent(tovra, port) {
    this.runtime = path.join(this.work, "runtime");
    fs.mkdirSync(this.runtime, { mode: 0o700 });
    const env = { ...process.env, TOVRA_CONSOLE_PORT: "0", XDG_RUNTIME_DIR: this.runtime, TOVRA_STATE_DIR: path.join(this.work, "state") };
    const child = spawn(tovra, ["--headless", "--port", String(port)], { env, stdio: ["ignore", "pipe", "pipe"] });
    this.cleanups.push(() => child.exitCode === null && child.kill("SIGTERM"));
    const agent = { child, lines: [], env, tovra };
    for (const stream of [child.stdout, child.stderr])
      readline.createInterface({ input: stream }).on("line", (line) => agent.lines.push(line));
    await waitFor(() => agent.lines.some((l) => l.startsWith("Operator console on ")) && agent.lines.some((l) => /^(Tovra SaaS Engine running|Error)/.test(l)), 30000, () => `the agent did not start:\n${agent.lines.join("\n")}`);
    agent.consoleUrl = () => execFileSync(tovra, ["--console-url"], { env, encoding: "utf8" }).trim();
    return agent;
  }

  // Serves `files` (path -> [content type, bytes]) on 127.0.0.1; resolves with the port.
  async serve(files) {
    const server = http.createServer((request, response) => {
      const file = files[request.url.split("?")[0]];
      if (!file) return response.writeHead(404).end();
      response.writeHead(200, { "content-type": file[0] }).end(file[1]);
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    this.cleanups.push(() => server.close());
    return server.address().port;
  }

  async browser() {
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      headless: true,
      timeout: 120000,
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    this.cleanups.push(() => browser.close());
    return browser;
  }
}

export async function waitFor(test, timeout, describe) {
  const until = Date.now() + timeout;
  while (!(await test())) {
    if (Date.now() > until) throw new Error(describe());
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// A port that is free now on every address.
export async function freePort() {
  const server = net.createServer().listen(0, "0.0.0.0");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

// A label picture (PNG) drawn by the browser itself: a bar with PRIORITY over an address block.
export async function labelPicture(browser) {
  const page = await browser.newPage({ viewport: { width: 400, height: 600 } });
  await page.setContent(`<body style="margin:0;font-family:sans-serif">
    <div style="height:600px;box-sizing:border-box;border:8px solid #000;background:#fff">
      <div style="background:#4f46e5;color:#fff;font:900 64px sans-serif;text-align:center;padding:40px 0">PRIORITY</div>
      <div style="padding:24px;font:600 28px sans-serif;line-height:1.5">SHIP TO:<br>Ada Lovelace<br>12 Analytical Row<br>London NW1</div>
      <div style="margin:24px;height:120px;background:repeating-linear-gradient(90deg,#000 0 4px,#fff 4px 7px,#000 7px 9px,#fff 9px 14px)"></div>
    </div></body>`);
  const png = await page.screenshot({ type: "png" });
  await page.close();
  return png;
}
