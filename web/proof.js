// The proof page. It trades the link's one-time code for the session credential, loads the
// job's listing and preview picture, and shows them:
//
//   the picture: drag (or arrow keys) to pan, wheel (or + and -) to zoom about the pointer, 0 or
//                "Fit" to see it whole, c or "Cuts" to see all the cuts as large as they go;
//   the cuts:    Next / Previous (n, p) step through the figures in the order the job cuts
//                them; the one shown is drawn thick with a dot where the cut starts, those
//                before it grey, those after it faint red. Stepping past the last shows all.
//   the facts:   the estimate of the job's time when the listing has one, and the job's set-up.
//
// Points of the figures are in the job's units; the picture shows unit (x, y) at pixel
// (origin_x + floor(x / scale), origin_y + floor(y / scale)), which the overlay's viewBox encodes.
"use strict";

(() => {
  const SESSION_KEY = "stamp-proof-session";
  const HEARTBEAT_MS = 5000;
  const ZOOM_STEP = 1.25;
  const MIN_ZOOM = 0.05, MAX_ZOOM = 64;
  const SVG = "http://www.w3.org/2000/svg";
  const $ = (id) => document.getElementById(id);

  let session = "";
  let job = null;
  let figures = [];
  let current = 0;            // 0: all cuts; 1..n: that cut
  let view = { x: 0, y: 0, zoom: 1 };
  let ended = false;

  // ---- Session ----

  async function login() {
    const code = new URLSearchParams(location.search).get("code");
    const kept = sessionStorage.getItem(SESSION_KEY) || "";
    if (code === null) {
      if (!kept) throw new Error("Open the link that stamp proof printed.");
      session = kept;
      return;
    }
    history.replaceState(null, "", location.pathname);
    const response = await fetch("/api/session", {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ code }), cache: "no-store",
    });
    let data = null;
    try { data = await response.json(); } catch (_) { data = null; }
    if (response.ok && data && typeof data.session === "string") {
      session = data.session;
      sessionStorage.setItem(SESSION_KEY, session);
      return;
    }
    if (kept) { session = kept; return; }
    const why = data && data.error ? data.error : "HTTP " + response.status;
    throw new Error("This link cannot open the proof: " + why + ". Run stamp proof again for a new link.");
  }

  async function api(method, path) {
    const response = await fetch(path, { method, headers: { "X-Stamp-Session": session }, cache: "no-store" });
    if (!response.ok) throw new Error("the proof server answered HTTP " + response.status);
    return response;
  }

  function fail(error) {
    if (ended) return;
    ended = true;
    document.body.classList.add("ended");
    $("status").textContent = error.message || String(error);
  }

  // ---- The view ----

  const viewer = $("viewer");
  const stage = $("stage");
  const picture = $("picture");

  function applyView() {
    stage.style.transform = `translate(${view.x}px, ${view.y}px) scale(${view.zoom})`;
    stage.dataset.zoom = String(view.zoom);
    $("zoom-level").textContent = Math.round(view.zoom * 100) + "%";
  }

  function fit() {
    const w = picture.naturalWidth, h = picture.naturalHeight;
    if (!w || !h) return;
    const box = viewer.getBoundingClientRect();
    const zoom = Math.min(box.width / w, box.height / h) * 0.96;
    view = { zoom, x: (box.width - w * zoom) / 2, y: (box.height - h * zoom) / 2 };
    applyView();
  }

  // Zooms by `factor`, keeping the picture point under (cx, cy) of the viewer where it is.
  function zoomAbout(factor, cx, cy) {
    const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, view.zoom * factor));
    const k = zoom / view.zoom;
    view = { zoom, x: cx - (cx - view.x) * k, y: cy - (cy - view.y) * k };
    applyView();
  }

  function zoomAtCentre(factor) {
    const box = viewer.getBoundingClientRect();
    zoomAbout(factor, box.width / 2, box.height / 2);
  }

  function pan(dx, dy) {
    view.x += dx;
    view.y += dy;
    applyView();
  }

  viewer.addEventListener("wheel", (event) => {
    event.preventDefault();
    const box = viewer.getBoundingClientRect();
    zoomAbout(Math.pow(ZOOM_STEP, -event.deltaY / 100), event.clientX - box.left, event.clientY - box.top);
  }, { passive: false });

  let drag = null;
  viewer.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    viewer.focus();
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY };
    viewer.setPointerCapture(event.pointerId);
    viewer.classList.add("dragging");
  });
  viewer.addEventListener("pointermove", (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    pan(event.clientX - drag.x, event.clientY - drag.y);
    drag.x = event.clientX;
    drag.y = event.clientY;
  });
  const endDrag = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    drag = null;
    viewer.classList.remove("dragging");
  };
  viewer.addEventListener("pointerup", endDrag);
  viewer.addEventListener("pointercancel", endDrag);

  $("zoom-in").addEventListener("click", () => zoomAtCentre(ZOOM_STEP));
  $("zoom-out").addEventListener("click", () => zoomAtCentre(1 / ZOOM_STEP));
  $("zoom-fit").addEventListener("click", fit);
  $("zoom-cuts").addEventListener("click", fitCuts);
  window.addEventListener("resize", () => { if (job) fit(); });

  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || ended) return;
    const keys = {
      "+": () => zoomAtCentre(ZOOM_STEP), "=": () => zoomAtCentre(ZOOM_STEP), "-": () => zoomAtCentre(1 / ZOOM_STEP),
      "0": fit, c: fitCuts, n: () => step(1), p: () => step(-1),
    };
    const panKeys = { ArrowLeft: [40, 0], ArrowRight: [-40, 0], ArrowUp: [0, 40], ArrowDown: [0, -40] };
    if (keys[event.key]) {
      keys[event.key]();
    } else if (panKeys[event.key] && document.activeElement === viewer) {
      pan(...panKeys[event.key]);
    } else {
      return;
    }
    event.preventDefault();
  });

  // ---- The cuts ----

  const unitsPerMm = () => (job.header.units_per_inch || 1) / 25.4;

  function length(points) {
    let sum = 0;
    for (let i = 1; i < points.length; ++i)
      sum += Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
    return sum;
  }

  function drawOverlay() {
    const overlay = $("overlay");
    const p = job.picture;
    overlay.setAttribute("width", p.width);
    overlay.setAttribute("height", p.height);
    // Unit u is drawn in pixel floor(u / scale): the overlay puts it on that pixel's centre.
    overlay.setAttribute("viewBox", `${-(p.origin_x + 0.5) * p.scale} ${-(p.origin_y + 0.5) * p.scale} ` +
                                    `${p.width * p.scale} ${p.height * p.scale}`);
    overlay.replaceChildren();
    figures.forEach((figure, i) => {
      const line = document.createElementNS(SVG, "polyline");
      line.setAttribute("points", figure.points.map((q) => q.join(",")).join(" "));
      line.dataset.index = String(i + 1);
      overlay.append(line);
    });
    const start = document.createElementNS(SVG, "circle");
    start.id = "cut-start";
    start.classList.add("start");
    overlay.append(start);
  }

  function showCut() {
    const n = figures.length;
    let shown = null;
    for (const line of $("overlay").querySelectorAll("polyline")) {
      const i = Number(line.dataset.index);
      const state = current === 0 ? "todo" : i < current ? "done" : i === current ? "current" : "todo";
      line.setAttribute("class", "cut " + state);
      if (state === "current") shown = line;
      if (state === "current") line.id = "cut-current"; else line.removeAttribute("id");
    }
    // The current cut on top of the others.
    if (shown) $("overlay").insertBefore(shown, $("cut-start"));
    const start = $("cut-start");
    $("cut-prev").disabled = n === 0 || current === 0;
    $("cut-next").disabled = n === 0;
    if (n === 0) {
      $("cut-label").textContent = "no cuts";
      $("cut-info").textContent = "This job cuts nothing.";
      start.setAttribute("r", 0);
      return;
    }
    if (current === 0) {
      $("cut-label").textContent = "all " + n;
      $("cut-info").textContent = `${n} cut${n === 1 ? "" : "s"}, ${(figures.reduce((s, f) => s + length(f.points), 0) / unitsPerMm()).toFixed(1)} mm in all. Next shows the first.`;
      start.setAttribute("r", 0);
      return;
    }
    const figure = figures[current - 1];
    const first = figure.points[0] || [0, 0];
    const mm = (v) => (v / unitsPerMm()).toFixed(1);
    $("cut-label").textContent = `${current} of ${n}`;
    $("cut-info").textContent = `Cut ${current}: ${figure.points.length} points, ${mm(length(figure.points))} mm long, ` +
      `starts at ${mm(first[0])} mm, ${mm(first[1])} mm.`;
    start.setAttribute("cx", first[0]);
    start.setAttribute("cy", first[1]);
    start.setAttribute("r", Math.max(2, 3 * job.picture.scale / view.zoom));
    bringIntoView(figure.points);
  }

  // The picture pixels a set of points covers: [x0, x1, y0, y1].
  function bounds(points) {
    const p = job.picture;
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const q of points) {
      const x = p.origin_x + 0.5 + q[0] / p.scale, y = p.origin_y + 0.5 + q[1] / p.scale;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
    return [x0, x1, y0, y1];
  }

  // The view that shows every cut, as large as the viewer allows.
  function fitCuts() {
    const all = figures.flatMap((f) => f.points);
    if (all.length === 0) return fit();
    const [x0, x1, y0, y1] = bounds(all);
    const box = viewer.getBoundingClientRect();
    const margin = 30;
    const zoom = Math.min(MAX_ZOOM, (box.width - 2 * margin) / Math.max(1, x1 - x0), (box.height - 2 * margin) / Math.max(1, y1 - y0));
    view = { zoom, x: box.width / 2 - (x0 + x1) / 2 * zoom, y: box.height / 2 - (y0 + y1) / 2 * zoom };
    applyView();
  }

  // Pans (and zooms out if need be) so that the whole of a cut is in the viewer; when all the
  // cuts together would take less than a third of it, it first zooms to them.
  function bringIntoView(points) {
    if (points.length === 0) return;
    const box = viewer.getBoundingClientRect();
    const [a0, a1, b0, b1] = bounds(figures.flatMap((f) => f.points));
    if ((a1 - a0) * view.zoom < box.width / 3 && (b1 - b0) * view.zoom < box.height / 3) fitCuts();
    const [x0, x1, y0, y1] = bounds(points);
    const margin = 20;
    if ((x1 - x0) * view.zoom > box.width - 2 * margin || (y1 - y0) * view.zoom > box.height - 2 * margin)
      view.zoom = Math.max(MIN_ZOOM, Math.min((box.width - 2 * margin) / Math.max(1, x1 - x0),
                                              (box.height - 2 * margin) / Math.max(1, y1 - y0)));
    const left = view.x + x0 * view.zoom, right = view.x + x1 * view.zoom;
    const top = view.y + y0 * view.zoom, bottom = view.y + y1 * view.zoom;
    if (left < margin || right > box.width - margin || top < margin || bottom > box.height - margin) {
      view.x = box.width / 2 - (x0 + x1) / 2 * view.zoom;
      view.y = box.height / 2 - (y0 + y1) / 2 * view.zoom;
    }
    applyView();
  }

  function step(delta) {
    const n = figures.length;
    if (n === 0) return;
    current = (current + delta + n + 1) % (n + 1);
    showCut();
  }
  $("cut-next").addEventListener("click", () => step(1));
  $("cut-prev").addEventListener("click", () => step(-1));

  // ---- The facts ----

  function facts(list, rows) {
    list.replaceChildren();
    for (const [name, value] of rows) {
      const dt = document.createElement("dt");
      dt.textContent = name;
      const dd = document.createElement("dd");
      dd.textContent = value;
      list.append(dt, dd);
    }
  }

  function duration(seconds) {
    if (typeof seconds !== "number" || !isFinite(seconds) || seconds < 0) return "?";
    const s = Math.round(seconds);
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    return h > 0 ? `${h} h ${m} min ${r} s` : m > 0 ? `${m} min ${r} s` : `${r} s`;
  }

  function showFacts() {
    const e = job.estimate;
    if (e && typeof e === "object" && typeof e.seconds === "number") {
      facts($("estimate"), [
        ["in all", duration(e.seconds)],
        ["engraving", duration(e.raster_seconds)],
        ["cutting", duration(e.vector_seconds)],
        ["set-up", duration(e.setup_seconds)],
      ]);
    } else {
      $("estimate").replaceChildren(Object.assign(document.createElement("dd"), { className: "none", textContent: "no estimate" }));
    }
    const h = job.header, v = job.vector || {};
    const mm = (units) => (units / unitsPerMm()).toFixed(1);
    const rows = [["name", h.job_name || "(none)"], ["resolution", h.raster_resolution + " dpi"]];
    if (v.page_width) rows.push(["piece", `${mm(v.page_width)} × ${mm(v.page_height)} mm`]);
    if (h.has_raster) rows.push(["engraving", `power ${h.raster_power} %, speed ${h.raster_speed} %`]);
    else rows.push(["engraving", "none (cuts only)"]);
    if (v.cuts_announced) rows.push(["cutting", `power ${v.cut_power} %, speed ${v.cut_speed} %`]);
    rows.push(["cuts", String(figures.length)]);
    facts($("job"), rows);
    $("title").textContent = "Proof of " + (h.job_name || "a job");
    document.title = "Proof: " + (h.job_name || "job");
  }

  // ---- Start ----

  async function load() {
    await login();
    job = await (await api("GET", "/api/job")).json();
    figures = Array.isArray(job.figures) ? job.figures.filter((f) => Array.isArray(f.points)) : [];
    const blob = await (await api("GET", "/api/preview.png")).blob();
    picture.src = URL.createObjectURL(blob);
    await picture.decode();
    stage.style.width = picture.naturalWidth + "px";
    stage.style.height = picture.naturalHeight + "px";
    drawOverlay();
    showFacts();
    fit();
    showCut();
    $("status").textContent = "";
    document.body.dataset.ready = "1";
    // A beat may be lost to a busy server; three in a row mean the command is gone.
    let missed = 0;
    const beat = setInterval(() => {
      if (ended) return clearInterval(beat);
      api("POST", "/api/heartbeat").then(() => { missed = 0; }, () => {
        if (++missed >= 3) fail(new Error("The proof has ended: stamp proof is no longer running."));
      });
    }, HEARTBEAT_MS);
  }

  window.addEventListener("pagehide", () => {
    if (session) fetch("/api/close", { method: "POST", keepalive: true, headers: { "X-Stamp-Session": session } }).catch(() => {});
  });

  load().catch(fail);
})();
