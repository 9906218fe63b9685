// Retakes the web console's pictures: the four tabs in Chromium at 1440 x 900, against an agent
// with three CUPS queues made for the run (one of them the default), on port 4545 when it is free,
// the playground on the default printer with a label picture served on this machine. Run through
// web_console_screenshots.sh, which gives it a scheduler of its own:
//
//   node tests/web/web_console_screenshots.mjs build/tovra docs/screenshots
import path from "node:path";
import { execFileSync } from "node:child_process";
import net from "node:net";
import { Run, freePort, labelPicture } from "./console/agent.mjs";

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer().once("error", () => resolve(false));
    server.listen(port, "0.0.0.0", () => server.close(() => resolve(true)));
  });
}

const [tovra, folder] = process.argv.slice(2);
if (!tovra || !folder) {
  console.error("usage: node web_console_screenshots.mjs <tovra> <folder>");
  process.exit(2);
}
const run = new Run("web-shots");

await run.main(async () => {
  const queues = ["Office_Laser", "Shipping_Labels", "Warehouse_Zebra"].map((label) => run.addQueue(label, { exact: Boolean(process.env.CUPS_SERVER) }));
  execFileSync("lpadmin", ["-d", queues[1]], { stdio: "ignore" });
  const browser = await run.browser();
  const picturePort = await run.serve({ "/label.png": ["image/png", await labelPicture(browser)] });
  const agent = await run.startAgent(tovra, (await portIsFree(4545)) ? 4545 : await freePort());
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(agent.consoleUrl());
  await page.waitForFunction(() => document.getElementById("status-title").textContent === "Server is Active & Listening");
  await page.evaluate(() => document.fonts.ready);

  const shoot = async (index, name) => {
    await page.click(`#nav button:nth-child(${index})`);
    await page.mouse.move(0, 899);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(folder, `web-${name}.png`) });
  };
  await shoot(1, "dashboard");
  await page.click("#nav button:nth-child(2)");
  await page.locator(".printer-card").first().waitFor();
  await shoot(2, "printers");
  await page.click("#nav button:nth-child(3)");
  await page.selectOption("#printer-select", { label: queues[1] });
  await page.waitForFunction(() => document.getElementById("sizes-spinner").hidden);
  // The 4 x 6 inch label, as the Qt console's pictures show it, when the queue offers it.
  const labelSize = await page.$$eval("#paper-select option", (options) => options.map((o) => o.textContent).find((t) => /^4 [x×] 6 in/.test(t)));
  if (labelSize) await page.selectOption("#paper-select", { label: labelSize });
  await page.fill("#url-field", `http://127.0.0.1:${picturePort}/label.png`);
  await page.locator("#url-field").blur();
  await page.selectOption("#copies-select", "1");
  await page.waitForFunction(() => document.getElementById("preview-image").naturalWidth > 0);
  await shoot(3, "playground");
  await shoot(4, "settings");
  console.log(`four pictures in ${folder}`);
});
