// The setup dialog page. It draws the dialog's template once (every control at its dialog-unit
// position), then shows the dialog model's state as the server reports it, and sends what the
// user does as small JSON messages that the server hands to the dialog procedure:
//
//   scroll bar: arrow buttons and arrow keys     -> hscroll line left / right (codes 0, 1)
//               Page Up / Page Down              -> page left / right (2, 3)
//               Home / End                       -> top / bottom (6, 7)
//               dragging the thumb               -> thumb track (5), thumb position on release (4)
//   push button -> command;  check box -> check;  typing -> text;  list choice -> select
//
// Requests go out one at a time, in the order the user acted; a thumb drag or typing that runs
// ahead of the server is sent as its latest value only. Every answer carries the whole state.
// The two scroll bars the template keeps out of the tab order (shoulders, widening) are still
// reachable by keyboard here: the page has no other keyboard way to move them.
"use strict";

(() => {
  const DLU_X = 2.25;   // CSS px per horizontal dialog unit (MS Sans Serif 8 at 1.5x)
  const DLU_Y = 2.44;   // CSS px per vertical dialog unit
  const CLOSED_COMBO_CY = 13;   // a drop-down's closed height in dialog units
  const HEARTBEAT_MS = 5000;
  const SB = { LINELEFT: 0, LINERIGHT: 1, PAGELEFT: 2, PAGERIGHT: 3, THUMBPOSITION: 4, THUMBTRACK: 5, LEFT: 6, RIGHT: 7 };
  const IDOK = 1, IDCANCEL = 2;

  const SESSION_KEY = "stamp-session";
  let session = "";              // the credential of this page, from its one-time code
  const $ = (id) => document.getElementById(id);
  const views = new Map();       // control id -> { control, root, update(state) }
  const lastSent = new Map();    // edit id -> text last sent
  let state = null;
  let ended = false;
  let openBox = null;            // the message box shown
  let returnFocus = null;        // where the focus goes back when it closes
  let chain = Promise.resolve();
  let heartbeat = 0;

  // ---- Talking to the server ----

  // The page is opened with a one-time code (?code=C). It trades the code at once for the
  // session credential (the code is dead from then on) and takes it out of the address bar; a
  // reload finds the credential in this tab's session storage, which no other origin can read.
  async function login() {
    const code = new URLSearchParams(location.search).get("code");
    const kept = sessionStorage.getItem(SESSION_KEY) || "";
    if (code === null) {
      if (!kept) throw Object.assign(new Error("Open the link that the stamp command printed."), { login: true });
      session = kept;
      return;
    }
    history.replaceState(null, "", location.pathname);
    const response = await fetch("/api/session", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ code }),
      cache: "no-store",
    });
    let data = null;
    try { data = await response.json(); } catch (_) { data = null; }
    if (response.ok && data && typeof data.session === "string") {
      session = data.session;
      sessionStorage.setItem(SESSION_KEY, session);
      return;
    }
    if (kept) { session = kept; return; }   // this tab traded the code before
    const why = data && data.error ? data.error : "HTTP " + response.status;
    throw Object.assign(new Error("This link cannot open the setup dialog: " + why +
      ". Run stamp setup again for a new link."), { login: true });
  }

  async function api(method, path, body) {
    const response = await fetch(path, {
      method,
      headers: { "X-Stamp-Session": session, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
    });
    let data = null;
    try { data = await response.json(); } catch (_) { data = null; }
    if (!response.ok) {
      const why = data && data.error ? data.error : "HTTP " + response.status;
      const error = new Error(why);
      error.status = response.status;
      throw error;
    }
    return data;
  }

  function enqueue(job) {
    chain = chain.then(job).then(
      (data) => { if (data) apply(data); },
      (error) => report(error));
    return chain;
  }

  function report(error) {
    if (ended) return;
    if (error && error.login) return showEnded(error.message);
    if (error && (error.status === 409 || error.status === 400)) {
      $("status").textContent = error.message;
      setTimeout(() => { $("status").textContent = ""; }, 3000);
      return refresh();
    }
    showEnded("The connection to the setup dialog was lost. You can close this page.");
  }

  function refresh() { return api("GET", "/api/state").then(apply, report); }

  function send(message) { enqueue(() => api("POST", "/api/message", message)); }

  // Drags and typing: only the newest value of a control waits to be sent.
  const latest = new Map();
  function sendLatest(key, makeMessage) {
    const waiting = latest.has(key);
    latest.set(key, makeMessage);
    if (waiting) return;
    enqueue(() => {
      const make = latest.get(key);
      latest.delete(key);
      return api("POST", "/api/message", make());
    });
  }
  function flushText(id, input) {
    if (latest.has("text" + id)) return;
    if (lastSent.get(id) === input.value) return;
    sendText(id, input);
  }
  function sendText(id, input) {
    sendLatest("text" + id, () => {
      lastSent.set(id, input.value);
      return { kind: "text", id, text: input.value };
    });
  }

  const scroll = (id, code, pos = 0) => send({ kind: "hscroll", id, code, pos });
  const command = (id) => send({ kind: "command", id });

  // ---- Building the controls ----

  const px = (v, scale) => Math.round(v * scale) + "px";
  function place(el, c, cy = c.cy) {
    el.style.left = px(c.x, DLU_X);
    el.style.top = px(c.y, DLU_Y);
    el.style.width = px(c.cx, DLU_X);
    el.style.height = px(cy, DLU_Y);
  }

  // "&Save" shows S underlined and gives the access key s; "&&" is a plain ampersand.
  function setMnemonicText(el, text) {
    el.textContent = "";
    let key = "";
    for (let i = 0; i < text.length; ++i) {
      if (text[i] === "&" && i + 1 < text.length) {
        ++i;
        if (text[i] !== "&" && !key) {
          key = text[i].toLowerCase();
          const u = document.createElement("u");
          u.textContent = text[i];
          el.appendChild(u);
          continue;
        }
      }
      el.appendChild(document.createTextNode(text[i]));
    }
    return key;
  }

  // A scroll bar's accessible name: its group box and the label on its left ("Raster Speed").
  function scrollBarName(bar, controls) {
    const inside = (g) => bar.x >= g.x && bar.x < g.x + g.cx && bar.y >= g.y && bar.y < g.y + g.cy;
    const group = controls.find((c) => c.kind === "groupbox" && inside(c));
    let label = null;
    for (const c of controls) {
      if (c.kind !== "label" || c.x >= bar.x) continue;
      if (Math.abs(c.y + c.cy / 2 - (bar.y + bar.cy / 2)) > 6) continue;
      if (!label || c.x > label.x) label = c;
    }
    return [group && group.text, label && label.text].filter(Boolean).join(" ") || "Scroll bar " + bar.id;
  }

  function build(s) {
    const t = s.template;
    document.title = t.caption;
    $("caption").textContent = t.caption;
    const client = $("client");
    client.style.width = px(t.cx, DLU_X);
    client.style.height = px(t.cy, DLU_Y);
    client.textContent = "";
    client.dataset.pieceUnit = s.pieceUnit || "";
    for (const c of s.controls) {
      const view = makeView(c, s.controls);
      if (!view) continue;
      view.root.classList.add("ctl");
      view.root.dataset.id = String(c.id);
      if (c.id >= 0) view.root.id = "c" + c.id;
      client.appendChild(view.root);
      if (c.id >= 0) views.set(c.id, view);
      else view.update(c);
    }
    $("close-box").addEventListener("click", () => command(IDCANCEL));
    $("loading").hidden = true;
    $("dialog").hidden = false;
    const first = client.querySelector("input, select, button");
    if (first) first.focus();
  }

  function makeView(c, controls) {
    switch (c.kind) {
      case "groupbox": {
        const root = document.createElement("fieldset");
        const legend = document.createElement("legend");
        legend.textContent = c.text;
        root.appendChild(legend);
        root.setAttribute("aria-hidden", "true");
        place(root, c);
        return { root, update: (st) => { legend.textContent = st.text; root.hidden = !st.visible; } };
      }
      case "label": {
        const root = document.createElement("div");
        root.className = "label " + c.align;
        place(root, c);
        return {
          root,
          update: (st) => {
            root.textContent = st.text;
            root.hidden = !st.visible;
            root.classList.toggle("disabled", !st.enabled);
          },
        };
      }
      case "edit": {
        const root = document.createElement("input");
        root.type = "text";
        root.className = "edit";
        root.maxLength = 255;
        root.autocomplete = "off";
        root.spellcheck = false;
        root.setAttribute("aria-label", labelBefore(c, controls) || "Text " + c.id);
        place(root, c);
        root.addEventListener("input", () => sendText(c.id, root));
        return {
          root,
          input: root,
          update: (st) => { updateText(c.id, root, st.text); root.disabled = !st.enabled; root.hidden = !st.visible; },
        };
      }
      case "checkbox": {
        const root = document.createElement("label");
        root.className = "check";
        const box = document.createElement("input");
        box.type = "checkbox";
        const text = document.createElement("span");
        setMnemonicText(text, c.text);
        root.append(box, text);
        place(root, c);
        box.addEventListener("click", () => send({ kind: "check", id: c.id }));
        return {
          root,
          update: (st) => {
            box.checked = st.check !== 0;
            box.disabled = !st.enabled;
            root.classList.toggle("disabled", !st.enabled);
            root.hidden = !st.visible;
          },
        };
      }
      case "button": {
        const root = document.createElement("button");
        root.type = "button";
        root.className = "push" + (c.default ? " default" : "");
        const key = setMnemonicText(root, c.text);
        if (key) root.accessKey = key;
        place(root, c);
        root.addEventListener("click", () => {
          flushAllText();
          command(c.id);
        });
        return { root, update: (st) => { root.disabled = !st.enabled; root.hidden = !st.visible; } };
      }
      case "scrollbar": return makeScrollBar(c, controls);
      case "dropdownlist": return makeList(c, controls);
      case "dropdowncombo": return makeCombo(c, controls);
      default: return null;
    }
  }

  function labelBefore(c, controls) {
    let label = null;
    for (const l of controls) {
      if (l.kind !== "label" || l.x >= c.x || Math.abs(l.y - c.y) > 6) continue;
      if (!label || l.x > label.x) label = l;
    }
    return label ? label.text.replace(/:$/, "") : "";
  }

  // Text the dialog set replaces what is shown; text the user is typing is left alone.
  function updateText(id, input, text) {
    const typing = document.activeElement === input && lastSent.get(id) === text;
    if (!typing && input.value !== text && !latest.has("text" + id)) input.value = text;
    if (!lastSent.has(id) || document.activeElement !== input) lastSent.set(id, text);
  }

  function flushAllText() {
    for (const [id, view] of views) if (view.input) flushText(id, view.input);
  }

  function makeScrollBar(c, controls) {
    const root = document.createElement("div");
    root.className = "scroll";
    const left = document.createElement("button");
    const right = document.createElement("button");
    left.type = right.type = "button";
    left.tabIndex = right.tabIndex = -1;
    left.textContent = "\u25C0";
    right.textContent = "\u25B6";
    const name = scrollBarName(c, controls);
    left.setAttribute("aria-label", name + ": one step left");
    right.setAttribute("aria-label", name + ": one step right");
    const range = document.createElement("input");
    range.type = "range";
    range.step = "1";
    range.setAttribute("aria-label", name);
    root.append(left, range, right);
    place(root, c);
    left.addEventListener("click", () => scroll(c.id, SB.LINELEFT));
    right.addEventListener("click", () => scroll(c.id, SB.LINERIGHT));
    range.addEventListener("keydown", (event) => {
      const codes = {
        ArrowLeft: SB.LINELEFT, ArrowDown: SB.LINELEFT, ArrowRight: SB.LINERIGHT, ArrowUp: SB.LINERIGHT,
        PageUp: SB.PAGELEFT, PageDown: SB.PAGERIGHT, Home: SB.LEFT, End: SB.RIGHT,
      };
      if (!(event.key in codes)) return;
      event.preventDefault();   // the dialog moves the bar, not the browser
      scroll(c.id, codes[event.key]);
    });
    let dragging = false;
    range.addEventListener("input", () => {
      dragging = true;
      sendLatest("track" + c.id, () => ({ kind: "hscroll", id: c.id, code: SB.THUMBTRACK, pos: Number(range.value) }));
    });
    range.addEventListener("change", () => {
      dragging = false;
      scroll(c.id, SB.THUMBPOSITION, Number(range.value));
    });
    return {
      root,
      update: (st) => {
        // The dialog may keep a value outside the range it set (the shoulders go down to 0).
        range.min = String(Math.min(st.rangeMin, st.pos));
        range.max = String(Math.max(st.rangeMax, st.pos));
        if (!dragging || latest.size === 0) range.value = String(st.pos);
        const off = !st.enabled;
        range.disabled = left.disabled = right.disabled = off;
        root.classList.toggle("disabled", off);
        root.hidden = !st.visible;
      },
    };
  }

  function sameEntries(a, b) {
    return a.length === b.length && a.every((v, i) => v === b[i]);
  }

  function makeList(c, controls) {
    const root = document.createElement("select");
    root.className = "list";
    root.setAttribute("aria-label", "Resolutions");
    const above = controls.find((l) => l.kind === "label" && Math.abs(l.x - c.x) < 4 && l.y < c.y && c.y - l.y < 14);
    if (above) root.setAttribute("aria-label", above.text);
    place(root, c, CLOSED_COMBO_CY);
    let entries = [];
    root.addEventListener("change", () => send({ kind: "select", id: c.id, index: root.selectedIndex }));
    return {
      root,
      update: (st) => {
        if (!sameEntries(entries, st.entries)) {
          entries = st.entries.slice();
          root.textContent = "";
          for (const text of entries) {
            const option = document.createElement("option");
            option.textContent = text;
            root.appendChild(option);
          }
        }
        root.selectedIndex = st.selection;
        root.disabled = !st.enabled;
        root.hidden = !st.visible;
      },
    };
  }

  // A drop-down combo: an edit part, a button that opens the list, and the list itself.
  function makeCombo(c) {
    const root = document.createElement("div");
    root.className = "combo";
    const input = document.createElement("input");
    input.type = "text";
    input.maxLength = 255;
    input.autocomplete = "off";
    input.spellcheck = false;
    input.setAttribute("role", "combobox");
    input.setAttribute("aria-label", "Configuration name");
    input.setAttribute("aria-expanded", "false");
    const drop = document.createElement("button");
    drop.type = "button";
    drop.className = "drop";
    drop.tabIndex = -1;
    drop.textContent = "\u25BC";
    drop.setAttribute("aria-label", "Show configurations");
    const list = document.createElement("ul");
    list.className = "combo-list";
    list.setAttribute("role", "listbox");
    list.id = "c" + c.id + "-list";
    list.hidden = true;
    input.setAttribute("aria-controls", list.id);
    root.append(input, drop);
    place(root, c, CLOSED_COMBO_CY);
    let entries = [];
    let selection = -1;
    let active = -1;

    function open() {
      if (input.disabled) return;
      list.style.left = px(c.x, DLU_X);
      list.style.top = px(c.y + CLOSED_COMBO_CY, DLU_Y);
      list.style.width = px(c.cx, DLU_X);
      list.style.maxHeight = px(Math.max(c.cy - CLOSED_COMBO_CY, 30), DLU_Y);
      list.hidden = false;
      input.setAttribute("aria-expanded", "true");
      setActive(selection >= 0 ? selection : 0);
    }
    function close() {
      list.hidden = true;
      input.setAttribute("aria-expanded", "false");
      input.removeAttribute("aria-activedescendant");
    }
    function setActive(i) {
      active = Math.max(0, Math.min(i, entries.length - 1));
      [...list.children].forEach((li, n) => li.setAttribute("aria-selected", String(n === active)));
      const li = list.children[active];
      if (li) {
        input.setAttribute("aria-activedescendant", li.id);
        li.scrollIntoView({ block: "nearest" });
      }
    }
    function choose(i) {
      close();
      if (i < 0 || i >= entries.length) return;
      latest.delete("text" + c.id);
      send({ kind: "select", id: c.id, index: i });
      input.focus();
    }

    drop.addEventListener("mousedown", (event) => event.preventDefault());
    drop.addEventListener("click", () => (list.hidden ? open() : close()));
    input.addEventListener("input", () => sendText(c.id, input));
    input.addEventListener("blur", () => setTimeout(() => {
      if (document.activeElement !== input) close();
    }, 150));
    input.addEventListener("keydown", (event) => {
      if (event.key === "ArrowDown" && event.altKey) { event.preventDefault(); open(); return; }
      if (list.hidden) {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") { event.preventDefault(); open(); }
        return;
      }
      if (event.key === "ArrowDown") { event.preventDefault(); setActive(active + 1); }
      else if (event.key === "ArrowUp") { event.preventDefault(); setActive(active - 1); }
      else if (event.key === "Enter") { event.preventDefault(); event.stopPropagation(); choose(active); }
      else if (event.key === "Escape") { event.preventDefault(); event.stopPropagation(); close(); }
    });
    list.addEventListener("mousedown", (event) => event.preventDefault());
    list.addEventListener("click", (event) => {
      const li = event.target.closest("li");
      if (li) choose(Number(li.dataset.index));
    });

    const view = {
      root,
      input,
      list,
      update: (st) => {
        if (!sameEntries(entries, st.entries)) {
          entries = st.entries.slice();
          list.textContent = "";
          entries.forEach((text, i) => {
            const li = document.createElement("li");
            li.id = "c" + c.id + "-entry" + i;
            li.dataset.index = String(i);
            li.setAttribute("role", "option");
            li.textContent = text === "" ? "(base settings)" : text;
            if (text === "") li.classList.add("base");
            list.appendChild(li);
          });
        }
        selection = st.selection;
        updateText(c.id, input, st.text);
        input.disabled = drop.disabled = !st.enabled;
        root.hidden = !st.visible;
      },
    };
    // The list lies over the other controls, so it is added after them.
    queueMicrotask(() => $("client").appendChild(list));
    return view;
  }

  // ---- Showing the state ----

  function apply(s) {
    if (!s || ended) return;
    if (!state) build(s);
    state = s;
    for (const c of s.controls) {
      const view = views.get(c.id);
      if (view && c.id >= 0) view.update(c);
    }
    showMessageBox(s.messageBoxes.length ? s.messageBoxes[s.messageBoxes.length - 1] : null);
    if (s.ended) {
      const how = s.result === IDOK ? "OK: the settings are saved." :
                  s.result === IDCANCEL ? "Cancel: the settings are unchanged." : "The dialog has ended.";
      showEnded(how + " You can close this page.");
    }
  }

  function showMessageBox(box) {
    const overlay = $("overlay");
    if (!box) {
      if (openBox) {
        openBox = null;
        overlay.hidden = true;
        $("dialog").inert = false;
        if (returnFocus && document.contains(returnFocus)) returnFocus.focus();
      }
      return;
    }
    if (openBox && openBox.id === box.id) return;
    if (!openBox) returnFocus = document.activeElement;
    openBox = box;
    overlay.dataset.box = String(box.id);
    $("msgbox-title").textContent = box.title;
    $("msgbox-text").textContent = box.text;
    $("dialog").inert = true;
    overlay.hidden = false;
    $("msgbox-ok").focus();
  }
  function closeMessageBox() {
    if (!openBox) return;
    const id = openBox.id;
    enqueue(() => api("POST", "/api/messagebox-closed", { id, button: IDOK }));
  }

  function showEnded(text) {
    if (ended) return;
    ended = true;
    clearInterval(heartbeat);
    $("overlay").hidden = true;
    $("dialog").inert = true;
    for (const el of $("dialog").querySelectorAll("input, select, button")) el.disabled = true;
    $("loading").hidden = true;
    $("ended").textContent = text;
    $("ended").hidden = false;
  }

  // ---- Keyboard of the dialog as a whole ----

  document.addEventListener("keydown", (event) => {
    if (ended) return;
    if (openBox) {
      if (event.key === "Enter" || event.key === "Escape" || event.key === " ") {
        event.preventDefault();
        closeMessageBox();
      }
      return;
    }
    if (event.key === "Escape") {
      event.preventDefault();
      command(IDCANCEL);
    } else if (event.key === "Enter" && !(event.target instanceof HTMLButtonElement) &&
               !(event.target instanceof HTMLSelectElement)) {
      event.preventDefault();
      const def = state && state.controls.find((c) => c.default && c.enabled && c.visible);
      if (def) {
        flushAllText();
        command(def.id);
      }
    }
  });

  $("msgbox-ok").addEventListener("click", closeMessageBox);

  // ---- Life of the page ----

  window.addEventListener("pagehide", () => {
    if (ended) return;
    if (!session) return;
    fetch("/api/close", { method: "POST", keepalive: true, headers: { "X-Stamp-Session": session } })
      .catch(() => {});
  });

  login().then(() => {
    refresh();
    heartbeat = setInterval(() => {
      if (!ended) enqueue(() => api("POST", "/api/heartbeat"));
    }, HEARTBEAT_MS);
  }, report);
})();
