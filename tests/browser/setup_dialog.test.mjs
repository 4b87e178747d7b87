// The setup page in a real browser: `stamp setup --no-browser` serves the dialog, the system's
// chromium (driven by playwright-core) opens the URL from the program's first output line, and
// the test works the dialog as a person would: scroll bars by keys, buttons and dragging, a
// piece size typed, presets loaded and saved, "Rate Automatic", message boxes, OK. Then the
// profile is read back. Screenshots go to $STAMP_TEST_OUT so that a failure can be looked at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const STAMP = process.env.STAMP_BIN;
const OUT = process.env.STAMP_TEST_OUT || tmpdir();
if (!STAMP) throw new Error("STAMP_BIN must name the stamp program");
mkdirSync(OUT, { recursive: true });

function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

let browser;
before(async () => {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
});
after(async () => { if (browser) await browser.close(); });

// ---- The program under test ----

// Starts `stamp setup` on a fresh profile; resolves once it printed the URL. With `browser`, the
// program "opens a browser": a script that writes the URL it was given to run.opened.
async function startSetup(profileText, { browser: withBrowser = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "stamp-browser-"));
  const profile = join(dir, "win.ini");
  writeFileSync(profile, profileText);
  const opened = join(dir, "opened-url");
  const env = { ...process.env, DISPLAY: "" };
  const args = ["setup", "--profile", profile, "--port", "LPT1:"];
  if (withBrowser) {
    const recorder = join(dir, "browser.sh");
    writeFileSync(recorder, `#!/bin/sh\nprintf '%s' "$1" > '${opened}.part' && mv '${opened}.part' '${opened}'\n`, { mode: 0o755 });
    Object.assign(env, { DISPLAY: ":99", BROWSER: recorder });
  } else {
    args.splice(1, 0, "--no-browser");
  }
  const child = spawn(STAMP, args, { stdio: ["ignore", "pipe", "pipe"], env });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const lines = [];
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const rl = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no URL from stamp setup: " + stderr)), 10000);
    rl.on("line", (line) => {
      lines.push(line);
      if (lines.length === 1) { clearTimeout(timer); resolve(line); }
    });
    child.on("exit", (code) => reject(new Error(`stamp setup ended (${code}) before its URL: ${stderr}`)));
  });
  return {
    url, profile, lines, exited, child, opened,
    stderr: () => stderr,
    cleanup: () => { if (child.exitCode === null) child.kill("SIGKILL"); rmSync(dir, { recursive: true, force: true }); },
  };
}

// Sections of a WIN.INI text: { section: { key: value } }, names as written.
function parseIni(text) {
  const out = {};
  let section = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith(";")) continue;
    const head = /^\[(.*)\]$/.exec(line);
    if (head) { section = out[head[1]] ??= {}; continue; }
    const eq = line.indexOf("=");
    if (section && eq > 0) section[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return out;
}

// ---- Page helpers ----

const label = (page, id) => page.locator(`#c${id}`);
const range = (page, id) => page.locator(`#c${id} input[type=range]`);

async function waitText(page, id, text) {
  await page.waitForFunction(([sel, want]) => {
    const el = document.querySelector(sel);
    return el && el.textContent === want;
  }, [`#c${id}`, text], { timeout: 5000 }).catch(async (e) => {
    throw new Error(`control ${id}: wanted "${text}", shows "${await label(page, id).textContent()}" (${e.message})`);
  });
}

async function waitValue(page, selector, value) {
  await page.waitForFunction(([sel, want]) => {
    const el = document.querySelector(sel);
    return el && el.value === want;
  }, [selector, value], { timeout: 5000 });
}

async function chooseConfiguration(page, name) {
  await page.locator("#c52 .drop").click();
  const item = page.locator("#c52-list li", { hasText: name === "" ? "(base settings)" : name }).first();
  await item.click();
  await waitValue(page, "#c52 input", name);
}

async function closeMessageBox(page, expectedText) {
  await page.locator("#overlay").waitFor({ state: "visible", timeout: 5000 });
  const text = await page.locator("#msgbox-text").textContent();
  if (expectedText !== undefined) assert.equal(text, expectedText);
  const box = await page.locator("#overlay").getAttribute("data-box");
  await page.locator("#msgbox-ok").click();
  // Gone, or the next box is up.
  await page.waitForFunction((id) => {
    const overlay = document.getElementById("overlay");
    return overlay.hidden || overlay.dataset.box !== id;
  }, box, { timeout: 5000 });
  return text;
}

async function shot(page, name) {
  await page.screenshot({ path: join(OUT, name), fullPage: true });
}

const PROFILE = [
  "[intl]", "iMeasure=1",
  "[Tessan Stamp,LPT1]", "Presets=Fine,Bad", "RasterPower=50", "PrintQuality=302",
  "[Tessan Stamp:Fine,LPT1]", "RasterPower=20", "RasterSpeed=30", "PrintQuality=605",
  "Stamp.Shoulders=10", "PieceLength=2540", "PieceWidth=5080",
  "[Tessan Stamp:Bad,LPT1]", "Copies=3", "JobType=5", "PrintQuality=302", "",
].join("\n");

test("the setup page edits and saves the settings", { timeout: 90000 }, async () => {
  const run = await startSetup(PROFILE);
  const page = await browser.newPage({ viewport: { width: 1000, height: 640 } });
  try {
    assert.match(run.url, /^http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{32}$/);
    await page.goto(run.url);
    await page.locator("#dialog").waitFor({ state: "visible" });
    assert.equal(page.url(), new URL(run.url).origin + "/", "the code leaves the address bar");
    assert.equal(await page.locator("#caption").textContent(), "Orvane Stamp Tessan Laser Setup");
    await waitText(page, 44, "50%");
    assert.equal(await page.locator("#c11").inputValue(), "18.00");

    // A preset with faulty values: the validation messages come as message boxes, one by one.
    await chooseConfiguration(page, "Bad");
    await closeMessageBox(page, "Error: number of copies, must be 1");
    await closeMessageBox(page, "Error: job type, must be 0, 1 or 2");

    // Loading a preset shows its values.
    await chooseConfiguration(page, "Fine");
    await waitText(page, 44, "20%");
    await waitText(page, 43, "30%");
    await waitText(page, 222, "10");
    assert.equal(await page.locator("#c11").inputValue(), "10.00");
    assert.equal(await page.locator("#c1014").evaluate((s) => s.options[s.selectedIndex].text.trim()), "600 DPI");

    // Scroll bars: arrow keys, page keys, the arrow buttons, dragging, Home.
    await range(page, 26).focus();
    for (let i = 0; i < 3; ++i) await page.keyboard.press("ArrowRight");
    await waitText(page, 44, "23%");
    await range(page, 27).focus();
    await page.keyboard.press("PageDown");
    await waitText(page, 43, "40%");
    await page.locator("#c25 button").last().click();
    await page.locator("#c25 button").last().click();
    await waitText(page, 45, "52%");
    await range(page, 24).evaluate((el) => {
      el.value = "80";
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await waitText(page, 46, "80%");
    await range(page, 226).focus();
    await page.keyboard.press("Home");          // the shoulders may go down to 0
    await waitText(page, 222, "0");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await waitText(page, 222, "2");
    await range(page, 1011).focus();
    await page.keyboard.press("End");
    await waitText(page, 231, "6");

    // A piece size in inches.
    await page.locator("#c11").fill("2");
    await page.locator("#c10").fill("3.5");

    // Rate Automatic: AUTO, and the rate bar can no longer be moved.
    await page.locator("#c1013").click();
    await waitText(page, 48, "AUTO");
    assert.equal(await range(page, 41).isDisabled(), true);
    await page.locator("#c1012").click();         // auto focus off

    // The About box.
    await page.locator("#c53").click();
    const about = await closeMessageBox(page);
    assert.equal(about, "Orvane Stamp Tessan Printer Driver\nVersion: 4.30\nBuild Date: Jul 23 1997,14:51:28");

    // Save as a new preset; it joins the list in sorted order.
    await page.locator("#c52 input").fill("Deep");
    await page.locator("#c1003").click();
    await page.waitForFunction(() =>
      [...document.querySelectorAll("#c52-list li")].map((li) => li.textContent).join("|") ===
        "(base settings)|Bad|Deep|Fine", null, { timeout: 5000 });
    await shot(page, "setup_dialog.png");

    await page.locator("#c1").click();
    await page.locator("#ended").waitFor({ state: "visible" });
    assert.equal(await run.exited, 0, run.stderr());
    assert.deepEqual(run.lines.slice(1), ["OK"]);
    await shot(page, "setup_dialog_ended.png");

    const ini = parseIni(readFileSync(run.profile, "utf8"));
    const base = ini["Tessan Stamp,LPT1"];
    assert.equal(base.Presets, "Bad,Deep,Fine");
    assert.equal(base.CurrentPreset, "Deep");
    const deep = ini["Tessan Stamp:Deep,LPT1"];
    assert.ok(deep, "the saved preset has its section");
    assert.deepEqual(
      { RasterPower: deep.RasterPower, RasterSpeed: deep.RasterSpeed, VectorSpeed: deep.VectorSpeed,
        VectorPower: deep.VectorPower, Shoulders: deep["Stamp.Shoulders"], Bits: deep["Stamp.Bits"],
        PieceLength: deep.PieceLength, PieceWidth: deep.PieceWidth, AutoRate: deep.AutoRate,
        AutoFocus: deep.AutoFocus, PrintQuality: deep.PrintQuality, Mode: deep["Stamp.Mode"] },
      { RasterPower: "23", RasterSpeed: "40", VectorSpeed: "52", VectorPower: "80", Shoulders: "2",
        Bits: "6", PieceLength: "508", PieceWidth: "889", AutoRate: "1", AutoFocus: "0",
        PrintQuality: "605", Mode: "1" });
    assert.equal(base.RasterPower, "50", "the base section keeps its own values");
  } catch (error) {
    await shot(page, "setup_dialog_failure.png").catch(() => {});
    throw error;
  } finally {
    await page.close();
    run.cleanup();
  }
});

test("the dialog works from the keyboard alone", { timeout: 60000 }, async () => {
  const run = await startSetup("[Tessan Stamp,LPT1]\nPresets=A,B\n[Tessan Stamp:B,LPT1]\nRasterPower=77\nPrintQuality=302\n");
  const page = await browser.newPage();
  try {
    await page.goto(run.url);
    await page.locator("#c52 input").waitFor();
    // Tab walks the controls in template order: the first edit field has the focus at start.
    assert.equal(await page.evaluate(() => document.activeElement.closest("[data-id]").dataset.id), "10");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.closest("[data-id]").dataset.id), "11");

    await page.locator("#c52 input").focus();
    await page.keyboard.press("ArrowDown");      // opens the list on the selected entry
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitValue(page, "#c52 input", "B");
    await waitText(page, 44, "77%");

    await page.locator("#c53").focus();
    await page.keyboard.press("Enter");          // About
    await page.locator("#overlay").waitFor({ state: "visible" });
    assert.equal(await page.evaluate(() => document.activeElement.id), "msgbox-ok");
    await page.keyboard.press("Escape");         // closes the box, not the dialog
    await page.locator("#overlay").waitFor({ state: "hidden" });

    await page.locator("#c11").focus();
    await page.keyboard.press("Control+A");
    await page.keyboard.type("3");
    await page.keyboard.press("Enter");          // the default button
    assert.equal(await run.exited, 0, run.stderr());
    const base = parseIni(readFileSync(run.profile, "utf8"));
    assert.equal(base["Tessan Stamp,LPT1"].CurrentPreset, "B");
    assert.equal(base["Tessan Stamp:B,LPT1"].PieceLength, "762");
    assert.equal(base["Tessan Stamp:B,LPT1"].RasterPower, "77");
  } catch (error) {
    await shot(page, "setup_dialog_keyboard_failure.png").catch(() => {});
    throw error;
  } finally {
    await page.close();
    run.cleanup();
  }
});

test("Escape cancels the dialog", { timeout: 30000 }, async () => {
  const run = await startSetup("");
  const page = await browser.newPage();
  try {
    await page.goto(run.url);
    await page.locator("#c1").waitFor();
    await page.keyboard.press("Escape");
    assert.equal(await run.exited, 2, run.stderr());
    await page.locator("#ended").waitFor({ state: "visible" });
  } finally {
    await page.close();
    run.cleanup();
  }
});

// A window narrower than the dialog: the dialog starts at the page's left edge and the page
// scrolls to its right side; the piece sizes carry their unit.
for (const [measure, unit] of [["1", "in"], ["0", "cm"]]) {
  test(`a narrow window shows the whole dialog, piece sizes in ${unit}`, { timeout: 30000 }, async () => {
    const run = await startSetup(`[intl]\niMeasure=${measure}\n`);
    const page = await browser.newPage({ viewport: { width: 400, height: 700 } });
    try {
      await page.goto(run.url);
      await page.locator("#c1").waitFor();
      await shot(page, `narrow-${unit}.png`);
      const box = await page.locator("#dialog").boundingBox();
      assert.ok(box.x >= 0, `the dialog's left edge at ${box.x}`);
      assert.ok(box.width > 400, "the dialog is wider than the window");
      const scroll = await page.evaluate(() => document.scrollingElement.scrollWidth);
      assert.ok(scroll >= box.x + box.width, `the page scrolls to the dialog's right edge (${scroll})`);
      for (const id of [16, 17]) {
        const after = await page.locator(`#c${id}`).evaluate((el) => getComputedStyle(el, "::after").content);
        assert.equal(after, `"${unit}"`);
      }
      await page.keyboard.press("Escape");
      assert.equal(await run.exited, 2, run.stderr());
    } finally {
      await page.close();
      run.cleanup();
    }
  });
}

test("closing the page cancels the dialog", { timeout: 60000 }, async () => {
  const run = await startSetup("[Tessan Stamp,LPT1]\nRasterPower=50\n");
  const page = await browser.newPage();
  try {
    await page.goto(run.url);
    await range(page, 26).waitFor();
    await range(page, 26).focus();
    await page.keyboard.press("ArrowRight");
    await waitText(page, 44, "51%");
    await page.close();
    assert.equal(await run.exited, 2, run.stderr());
    assert.equal(parseIni(readFileSync(run.profile, "utf8"))["Tessan Stamp,LPT1"].RasterPower, "50");
  } finally {
    if (!page.isClosed()) await page.close();
    run.cleanup();
  }
});

// Reads the file a fake browser wrote, waiting for it.
async function openedUrl(run) {
  for (let i = 0; i < 100; ++i) {
    try { return readFileSync(run.opened, "utf8"); } catch (_) { await new Promise((r) => setTimeout(r, 50)); }
  }
  throw new Error("no browser was opened: " + run.stderr());
}

test("each link's code works once and a reload keeps the page", { timeout: 60000 }, async () => {
  const run = await startSetup("[Tessan Stamp,LPT1]\nRasterPower=50\n", { browser: true });
  const first = await browser.newPage();
  const second = await browser.newPage();
  const third = await browser.newPage();
  try {
    // The browser got a code of its own, not the printed one.
    const browserUrl = await openedUrl(run);
    assert.match(browserUrl, /^http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{32}$/);
    assert.notEqual(browserUrl, run.url);
    await first.goto(browserUrl);
    await waitText(first, 44, "50%");
    await first.reload();
    await waitText(first, 44, "50%");
    await range(first, 26).focus();
    await first.keyboard.press("ArrowRight");
    await waitText(first, 44, "51%");

    // The same link again, in another tab: dead.
    await second.goto(browserUrl);
    await second.locator("#ended").waitFor({ state: "visible" });
    assert.match(await second.locator("#ended").textContent(), /used already/);
    assert.equal(await second.locator("#dialog").isVisible(), false);
    await shot(second, "setup_dialog_used_link.png");

    // The printed link works once as well, and shows the same dialog.
    await third.goto(run.url);
    await waitText(third, 44, "51%");
    const code = new URL(run.url).searchParams.get("code");
    const again = await fetch(new URL(run.url).origin + "/api/session", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ code }) });
    assert.equal(again.status, 403);

    await first.keyboard.press("Escape");
    assert.equal(await run.exited, 2, run.stderr());
  } catch (error) {
    await shot(first, "setup_dialog_code_failure.png").catch(() => {});
    throw error;
  } finally {
    for (const p of [first, second, third]) if (!p.isClosed()) await p.close();
    run.cleanup();
  }
});

test("the server refuses what is not the page's own", { timeout: 30000 }, async () => {
  const run = await startSetup("");
  try {
    const url = new URL(run.url);
    const code = url.searchParams.get("code");
    const base = url.origin;
    const trade = (c, headers = {}) => fetch(base + "/api/session", {
      method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: JSON.stringify({ code: c }) });
    assert.equal((await fetch(base + "/api/state")).status, 403);
    assert.equal((await fetch(base + "/api/state", { headers: { "X-Stamp-Session": code } })).status, 403);
    assert.equal((await trade("0".repeat(32))).status, 403);
    assert.equal((await trade(code, { Origin: "http://evil.example" })).status, 403);
    const traded = await trade(code);
    assert.equal(traded.status, 200);
    const session = (await traded.json()).session;
    assert.match(session, /^[0-9a-f]{32}$/);
    assert.equal((await trade(code)).status, 403);
    assert.equal((await fetch(base + "/api/state", { headers: { "X-Stamp-Session": session } })).status, 200);
    assert.equal((await fetch(base + "/api/state", {
      headers: { "X-Stamp-Session": session, Origin: "http://evil.example" } })).status, 403);
    assert.equal((await fetch(base + "/nothing", { headers: { "X-Stamp-Session": session } })).status, 404);
    assert.equal((await fetch(base + "/api/state", { method: "POST", headers: { "X-Stamp-Session": session } })).status, 405);
    // A page of another origin cannot read the dialog even with the credential in hand.
    const page = await browser.newPage();
    await page.setContent("<p>elsewhere</p>");
    const seen = await page.evaluate(async ([u, s]) => {
      try { const r = await fetch(u, { headers: { "X-Stamp-Session": s } }); return r.status; } catch (e) { return "blocked"; }
    }, [base + "/api/state", session]);
    assert.notEqual(seen, 200);
    await page.close();
    run.child.kill("SIGTERM");
    await run.exited;
  } finally {
    run.cleanup();
  }
});
