// The proof page in a real browser: a job is made from a page of the test data with cuts,
// `stamp proof --no-browser` serves it, and the system's chromium (driven by playwright-core)
// zooms about the pointer, pans by dragging, steps through the cuts and checks each highlighted
// figure against the job's own listing (`stamp inspect --json`). Screenshots go to $STAMP_TEST_OUT.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const STAMP = process.env.STAMP_BIN;
const OUT = process.env.STAMP_TEST_OUT || tmpdir();
const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
if (!STAMP) throw new Error("STAMP_BIN must name the stamp program");
mkdirSync(OUT, { recursive: true });

let browser;
before(async () => {
  const executablePath = process.env.CHROMIUM_PATH || execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath, headless: true, args });
});
after(async () => { if (browser) await browser.close(); });

// A job with cuts from a page of the test data, and its listing.
function makeJob(dir) {
  const profile = join(dir, "win.ini");
  writeFileSync(profile, "[Tessan Stamp,FILE:]\nRasterPower=40\n");
  const job = join(dir, "lines.prn");
  execFileSync(STAMP, ["--profile", profile, "print", join(ROOT, "tests/data/pages/c_open_lines.svg"),
                       "--cuts", "all", "--cut", "2", "-o", job], { stdio: ["ignore", "ignore", "pipe"] });
  const listing = JSON.parse(execFileSync(STAMP, ["inspect", "--json", job], { encoding: "utf8" }));
  return { job, listing };
}

async function startProof(job) {
  const child = spawn(STAMP, ["proof", "--no-browser", job], { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, DISPLAY: "" } });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const rl = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no URL from stamp proof: " + stderr)), 10000);
    rl.once("line", (line) => { clearTimeout(timer); resolve(line); });
    child.on("exit", (code) => reject(new Error(`stamp proof ended (${code}) before its URL: ${stderr}`)));
  });
  return { url, child, exited, stderr: () => stderr };
}

const rectOf = (page, selector) => page.locator(selector).evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});
const zoomOf = async (page) => Number(await page.locator("#stage").getAttribute("data-zoom"));

test("the proof zooms, pans and steps through the cuts in their order", { timeout: 60000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "stamp-proof-"));
  const { job, listing } = makeJob(dir);
  assert.ok(listing.figures.length >= 3, "the job has cuts to step through");
  const run = await startProof(job);
  const page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
  try {
    assert.match(run.url, /^http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{32}$/);
    await page.goto(run.url);
    await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 10000 });
    assert.equal(page.url(), new URL(run.url).origin + "/");
    assert.equal(await page.locator("#title").textContent(), "Proof of " + listing.header.job_name);
    assert.equal(await page.locator("#cut-label").textContent(), "all " + listing.figures.length);
    // The estimate when the listing has one, else says there is none.
    if (listing.estimate) assert.doesNotMatch(await page.locator("#estimate").textContent(), /no estimate/);
    else assert.equal(await page.locator("#estimate").textContent(), "no estimate");
    await page.screenshot({ path: join(OUT, "proof.png") });

    // Zoom about the pointer: the picture's point under it stays under it.
    const natural = await page.locator("#picture").evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    const before = await rectOf(page, "#picture");
    const fitted = await zoomOf(page);
    // Whole pixels: the pointer's events carry whole CSS pixels.
    const at = { x: Math.round(before.left + before.width * 0.06), y: Math.round(before.top + before.height * 0.05) };
    const pixelUnder = (r) => [(at.x - r.left) / r.width * natural[0], (at.y - r.top) / r.height * natural[1]];
    const seenBefore = pixelUnder(before);
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 6; ++i) await page.mouse.wheel(0, -200);
    await page.waitForFunction((z) => Number(document.getElementById("stage").dataset.zoom) > z * 4, fitted);
    const zoomed = await rectOf(page, "#picture");
    const seenAfter = pixelUnder(zoomed);
    assert.ok(Math.abs(seenAfter[0] - seenBefore[0]) < 0.5 && Math.abs(seenAfter[1] - seenBefore[1]) < 0.5,
              `point under the pointer moved: ${seenBefore} -> ${seenAfter}`);
    assert.ok(zoomed.width > before.width * 4);

    // Pan by dragging.
    await page.mouse.move(500, 400);
    await page.mouse.down();
    await page.mouse.move(560, 430, { steps: 5 });
    await page.mouse.move(620, 450, { steps: 5 });
    await page.mouse.up();
    const panned = await rectOf(page, "#picture");
    assert.ok(Math.abs(panned.left - zoomed.left - 120) < 1 && Math.abs(panned.top - zoomed.top - 50) < 1,
              `dragged by (120, 50), moved by (${panned.left - zoomed.left}, ${panned.top - zoomed.top})`);

    // The buttons and the keyboard.
    const z0 = await zoomOf(page);
    await page.locator("#zoom-out").click();
    assert.ok(Math.abs(await zoomOf(page) - z0 / 1.25) < 1e-9);
    await page.locator("#zoom-fit").click();
    assert.ok(Math.abs(await zoomOf(page) - fitted) < 1e-9);
    await page.keyboard.press("+");
    assert.ok(Math.abs(await zoomOf(page) - fitted * 1.25) < 1e-9);
    await page.keyboard.press("0");

    // Step through the cuts: each highlighted figure is the job's figure of that number, those
    // before it are done, those after it still to cut, and the cut is in view.
    const pointsOf = (figure) => figure.points.map((p) => p.join(",")).join(" ");
    for (let n = 1; n <= 3; ++n) {
      await page.locator("#cut-next").click();
      assert.equal(await page.locator("#cut-label").textContent(), `${n} of ${listing.figures.length}`);
      const current = page.locator("#cut-current");
      assert.equal(await current.getAttribute("data-index"), String(n));
      assert.equal(await current.getAttribute("points"), pointsOf(listing.figures[n - 1]));
      assert.match(await page.locator("#cut-info").textContent(), new RegExp(`^Cut ${n}: ${listing.figures[n - 1].points.length} points`));
      if (n > 1) assert.equal(await page.locator(`polyline[data-index="${n - 1}"]`).getAttribute("class"), "cut done");
      assert.equal(await page.locator(`polyline[data-index="${n + 1}"]`).getAttribute("class"), "cut todo");
      const cut = await rectOf(page, "#cut-current"), view = await rectOf(page, "#viewer");
      assert.ok(cut.left >= view.left && cut.top >= view.top && cut.left + cut.width <= view.left + view.width &&
                cut.top + cut.height <= view.top + view.height, `cut ${n} is in view`);
    }
    await page.screenshot({ path: join(OUT, "proof_cut3.png") });
    await page.locator("#cut-prev").click();
    assert.equal(await page.locator("#cut-current").getAttribute("data-index"), "2");
    await page.keyboard.press("n");
    await page.keyboard.press("n");
    assert.equal(await page.locator("#cut-current").getAttribute("data-index"), "4");
    // Past the last: all cuts again, none highlighted.
    for (let n = 4; n <= listing.figures.length; ++n) await page.keyboard.press("n");
    assert.equal(await page.locator("#cut-label").textContent(), "all " + listing.figures.length);
    assert.equal(await page.locator("#cut-current").count(), 0);

    // The link was for one use.
    const again = await browser.newPage();
    await again.goto(run.url);
    await again.waitForFunction(() => /cannot open the proof/.test(document.getElementById("status").textContent));
    await again.close();

    // Closing the page ends the command.
    await page.close();
    assert.equal(await run.exited, 0, run.stderr());
  } catch (error) {
    await page.screenshot({ path: join(OUT, "proof_failure.png") }).catch(() => {});
    throw error;
  } finally {
    if (!page.isClosed()) await page.close();
    if (run.child.exitCode === null) run.child.kill("SIGKILL");
    rmSync(dir, { recursive: true, force: true });
  }
});

// The page shows an estimate the listing carries, in minutes and seconds.
test("the proof shows the job's estimate beside the picture", { timeout: 30000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "stamp-proof-"));
  const { job } = makeJob(dir);
  const run = await startProof(job);
  const page = await browser.newPage();
  try {
    // The listing as served, with an estimate put in on its way to the page.
    await page.route("**/api/job", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.estimate = { seconds: 754.4, raster_seconds: 700, vector_seconds: 42.4, setup_seconds: 12 };
      await route.fulfill({ response, json: body });
    });
    await page.goto(run.url);
    await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 10000 });
    const rows = await page.locator("#estimate dt, #estimate dd").allTextContents();
    assert.deepEqual(rows, ["in all", "12 min 34 s", "engraving", "11 min 40 s", "cutting", "42 s", "set-up", "12 s"]);
    await page.close();
    assert.equal(await run.exited, 0, run.stderr());
  } finally {
    if (!page.isClosed()) await page.close();
    if (run.child.exitCode === null) run.child.kill("SIGKILL");
    rmSync(dir, { recursive: true, force: true });
  }
});
