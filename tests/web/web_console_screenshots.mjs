// Retakes the web console's pictures: the four tabs in Chromium at 1440 x 900, against an agent
// with three CUPS queues made for the run (one of them the default), the playground on the
// default printer with a label picture served on this machine.
//
//   node tests/web/web_console_screenshots.mjs build/tovra docs/screenshots
import path from "node:path";
import { execFileSync } from "node:child_process";
import { Run, freePort, labelPicture } from "./console/agent.mjs";

const [tovra, folder] = process.argv.slice(2);
if (!tovra || !folder) {
  console.error("usage: node web_console_screenshots.mjs <tovra> <folder>");
  process.exit(2);
}
const run = new Run("web-shots");

await run.main(async () => {
  const queues = ["Shipping_Labels", "Office_Laser", "Warehouse_Zebra"].map((label) => run.addQueue(label));
  execFileSync("lpadmin", ["-d", queues[0]], { stdio: "ignore" });
  const browser = await run.browser();
  const picturePort = await run.serve({ "/label.png": ["image/png", await labelPicture(browser)] });
  const agent = await run.startAgent(tovra, await freePort());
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
  await page.selectOption("#printer-select", { label: queues[0] });
  await page.waitForFunction(() => document.getElementById("sizes-spinner").hidden);
  await page.fill("#url-field", `http://127.0.0.1:${picturePort}/label.png`);
  await page.locator("#url-field").blur();
  await page.selectOption("#copies-select", "1");
  await page.waitForFunction(() => document.getElementById("preview-image").naturalWidth > 0);
  await shoot(3, "playground");
  await shoot(4, "settings");
  console.log(`four pictures in ${folder}`);
});
