// The page around the program (web/web_main.cpp, compiled to zorvik.js and
// zorvik.wasm): keys in, screen out.
//
// Keys: every keydown is handed to the program's own translation
// (web/browser_keys.h) with its code, key and modifiers. What the program
// reads is queued for it, in order, and the browser's default action is
// prevented; what it does not read (Shift alone, Command-C, a dead key) is
// left to the browser. Keyups go to the program too: letting go of Alt ends
// the PC's Alt-keypad entry, whose digits the program takes without
// queuing anything (TAKEN). Text that arrives without a key of its own (a phone's
// keyboard, an input method, a paste) goes through the same translation
// character by character, a line end as Enter; what code page 437 lacks is
// dropped. Ctrl-C is the break, queued in order with the keys. The page's
// own keys come first: with text selected on the screen, Ctrl+C,
// Ctrl+Insert and Ctrl+Shift+C copy it; in the dialogue Ctrl+V and
// Shift+Insert paste; Ctrl+1 (a key the PC gives nothing for) moves the
// focus between the screen and the page's buttons, where keys are the
// browser's.
//
// On a touch screen #pc-keyboard is a PC keyboard of buttons, each named by
// the KeyboardEvent.code of the key it stands for (data-code); a tap makes
// the event that key sends on a US keyboard, with the Shift, Ctrl and Alt
// latched before it and the page's Caps Lock and Num Lock, and hands it to
// the same translation as a real key.
//
// Screen: the program hands over its 80x25 cells as text whenever it waits
// for a key; #screen holds the 25 rows joined by "\n", the cursor is drawn
// over the cell the console's cursor is in, and the whole scales with the
// window (zorvik.css). #spoken, a live region apart from the screen, gets
// each row as it is finished and the prompt line (row 24) when it changes,
// for a screen reader. When the program ends, #screen gets data-exit (the
// exit status) and the final screen stays; a key or "Run again" starts a
// new run, in a new instance of the module.
//
// Loading: zorvik.wasm from beside this script, or, in the one-file page
// (zorvikWasmBase64 set before this script), from the page itself. A load
// that fails says why in #notice, over the screen, with a Retry button. On
// http(s) the page registers sw.js, which keeps the site for use offline.
//
// index.html?keys runs the key inspector instead; its lines also go to #keys.
(function () {
  "use strict";

  // What the program's translation gives for a key it does not read
  // (web_main.cpp); pairs and the break go back to it as they are.
  const NO_KEY = -1;
  const TAKEN = -3;
  const TEXT_CAPACITY = 64;
  const ROWS = 25;
  const PROMPT_ROW = 24;
  const SPOKEN_KEPT = 40; // the live region's last lines

  const inspector = new URLSearchParams(location.search).has("keys");
  const scriptUrl = document.currentScript.src || location.href;
  const wasmUrl = new URL("zorvik.wasm", scriptUrl);
  const embeddedWasm = typeof window.zorvikWasmBase64 === "string" ? window.zorvikWasmBase64 : null;
  const screenEl = document.getElementById("screen");
  const cursorEl = document.getElementById("cursor");
  const composingEl = document.getElementById("composing");
  const noticeEl = document.getElementById("notice");
  const noticeTextEl = document.getElementById("notice-text");
  const retryEl = document.getElementById("retry");
  const statusEl = document.getElementById("status");
  const againEl = document.getElementById("again");
  const copyEl = document.getElementById("copy");
  const fullscreenEl = document.getElementById("fullscreen");
  const otherEl = document.getElementById("other");
  const keysEl = document.getElementById("keys");
  const spokenEl = document.getElementById("spoken");
  const padEl = document.getElementById("pc-keyboard");
  const input = document.getElementById("keyboard");
  const what = inspector ? "Key inspector" : "ZORVIK";

  let compiled = null; // the WebAssembly module, compiled once for every run
  let glyphs = null; // the 256 glyphs of the cells, from the program
  let run = null; // the run under way, or the one that ended last
  const early = []; // keys typed before the first run could take them

  // --- Keys ------------------------------------------------------------------

  function flagsOf(e) {
    const state = (name) => (e.getModifierState ? e.getModifierState(name) : false);
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.metaKey ? 8 : 0) | (state("AltGraph") ? 16 : 0) | (state("CapsLock") ? 32 : 0) |
      (state("NumLock") ? 64 : 0) | (e.repeat ? 128 : 0);
  }

  // Text for the inspector's first field, which the console shows in ASCII:
  // a character in quotes, U+ and its code point beyond ASCII.
  function textLabel(text) {
    if (text.length === 1 && text >= " " && text <= "~") return JSON.stringify(text);
    if ([...text].length === 1) {
      return "U+" + text.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
    }
    return text.replace(/[^ -~]/g, "?");
  }

  // The inspector's first field: the modifiers and the key's code.
  function labelOf(e) {
    let label = "";
    if (e.ctrlKey) label += "Ctrl+";
    if (e.shiftKey) label += "Shift+";
    if (e.altKey) label += "Alt+";
    if (e.getModifierState && e.getModifierState("AltGraph")) label += "AltGr+";
    return label + (e.code || textLabel(e.key));
  }

  // A key event's code and key, where the program's translation reads them.
  function setEventText(module, code, key) {
    module.stringToUTF8(code, module._zorvik_event_text(0), TEXT_CAPACITY);
    module.stringToUTF8(key, module._zorvik_event_text(1), TEXT_CAPACITY);
  }

  function translate(module, code, key, flags) {
    setEventText(module, code, key);
    return module._zorvik_translate(flags);
  }

  function deliver(r, key) {
    if (r.waiting) {
      const resolve = r.waiting;
      r.waiting = null;
      resolve(key);
    } else {
      r.queue.push(key);
    }
  }

  // A key for the program: to the run under way, or a new run after the end.
  function type(value, label) {
    if (run.ended) {
      startRun();
    } else {
      deliver(run, { value, label });
    }
  }

  // A key event (the browser's, or one a tap made) for the program; true
  // when the program reads it, so the browser must not act on it.
  function keyForProgram(e) {
    if (copyKey(e)) {
      const text = screenSelection();
      if (text !== "") {
        copyText(text);
        return true;
      }
    }
    if (!run || !run.module) {
      if (!e.ctrlKey && !e.metaKey) {
        early.push({ code: e.code, key: e.key, flags: flagsOf(e), label: labelOf(e) });
        return true;
      }
      return false;
    }
    const value = translate(run.module, e.code, e.key, flagsOf(e));
    if (value === NO_KEY) {
      return false;
    }
    if (value !== TAKEN) {
      type(value, labelOf(e));
    }
    return true;
  }

  // A focused control of the page (a button, the link): its keys are the
  // browser's, so that Tab, Enter and Space work there.
  function onControl(element) {
    return element !== input && element !== document.body && element !== null &&
      element.matches("button, a, input, select, textarea, [tabindex]");
  }

  function onKeyDown(e) {
    if (e.isComposing || e.keyCode === 229) {
      return; // an input method's key: its text comes as input
    }
    if (moveFocusKey(e)) {
      e.preventDefault();
      moveFocus();
      return;
    }
    if (onControl(document.activeElement)) {
      return;
    }
    if (!inspector && pasteKey(e)) {
      // The browser pastes into the field; the paste event types it.
      if (document.activeElement !== input) focusKeyboard();
      return;
    }
    if (keyForProgram(e)) {
      e.preventDefault();
    }
  }

  // Alt let go: the character the Alt-keypad entry made, if any.
  function onKeyUp(e) {
    if (!run || !run.module || run.ended) {
      return;
    }
    setEventText(run.module, e.code, e.key);
    const value = run.module._zorvik_translate_up(flagsOf(e));
    if (value !== NO_KEY) {
      e.preventDefault();
      type(value, "Alt+keypad");
    }
  }

  // Text typed without keys of its own, one character at a time: a line end
  // (CR, LF or both) as Enter, a tab as Tab; what the program cannot read
  // (outside code page 437, other control characters) is dropped.
  function typeString(text) {
    if (!run || !run.module) {
      return;
    }
    let lastWasCr = false;
    for (const c of text) {
      if (c === "\n" && lastWasCr) {
        lastWasCr = false;
        continue;
      }
      lastWasCr = c === "\r";
      const key = c === "\r" || c === "\n" ? "Enter" : c === "\t" ? "Tab" : c;
      if (key.length === 1 && key < " ") {
        continue;
      }
      const value = translate(run.module, "", key, 0);
      if (value !== NO_KEY) {
        type(value, key.length > 1 ? key : textLabel(key));
        if (!run.module) {
          return; // a new run took the first one
        }
      }
    }
  }

  function typeText() {
    const text = input.value;
    input.value = "";
    typeString(text);
  }

  // A phone's keyboard erases and breaks lines as edits of the field, with
  // no key of their own (keyCode 229): they become the PC's keys.
  const EDIT_KEYS = {
    deleteContentBackward: "Backspace",
    deleteContentForward: "Delete",
    insertLineBreak: "Enter",
    insertParagraph: "Enter",
  };

  function onBeforeInput(e) {
    const key = EDIT_KEYS[e.inputType];
    if (key === undefined || e.isComposing) {
      return;
    }
    e.preventDefault();
    input.value = "";
    keyForProgram({ code: key, key, shiftKey: false, ctrlKey: false, altKey: false,
      metaKey: false });
  }

  // --- Copy and paste --------------------------------------------------------

  let pendingCopy = null; // what copyText puts on the clipboard

  function copyKey(e) {
    if (!e.ctrlKey || e.altKey || e.metaKey) return false;
    if (e.code === "Insert") return !e.shiftKey;
    return e.code === "KeyC" || (typeof e.key === "string" && e.key.toLowerCase() === "c");
  }

  function pasteKey(e) {
    if (e.altKey || e.metaKey) return false;
    if (e.code === "Insert") return e.shiftKey && !e.ctrlKey;
    return e.ctrlKey && !e.shiftKey &&
      (e.code === "KeyV" || (typeof e.key === "string" && e.key.toLowerCase() === "v"));
  }

  // Rows as text for the clipboard: without the blanks that end them.
  function withoutTrailingBlanks(text) {
    return text.split("\n").map((line) => line.replace(/ +$/, "")).join("\n");
  }

  // The selected text where the selection takes in some of the screen.
  function screenSelection() {
    const selection = window.getSelection();
    if (selection.isCollapsed || selection.rangeCount === 0 ||
        !selection.getRangeAt(0).intersectsNode(screenEl)) {
      return "";
    }
    return selection.toString();
  }

  function copyText(text) {
    pendingCopy = withoutTrailingBlanks(text);
    const copied = document.execCommand("copy");
    if (!copied && navigator.clipboard) {
      navigator.clipboard.writeText(pendingCopy).catch(() => {});
    }
    pendingCopy = null;
  }

  function onCopy(e) {
    const text = pendingCopy !== null ? pendingCopy : withoutTrailingBlanks(screenSelection());
    if (text !== "" && e.clipboardData) {
      e.clipboardData.setData("text/plain", text);
      e.preventDefault();
    }
  }

  function onPaste(e) {
    if (!e.clipboardData) return;
    e.preventDefault();
    typeString(e.clipboardData.getData("text/plain"));
  }

  // --- Focus between the screen and the page's controls --------------------

  function moveFocusKey(e) {
    return e.code === "Digit1" && e.ctrlKey && !e.shiftKey && !e.altKey && !e.metaKey;
  }

  function moveFocus() {
    if (onControl(document.activeElement)) {
      focusKeyboard();
      return;
    }
    const first = [...document.querySelectorAll("#bar button, #bar a")]
      .find((element) => !element.hidden);
    if (first) first.focus();
  }

  // --- The on-screen PC keyboard ---------------------------------------------

  // What each key types on a US keyboard, plain and with Shift; the keys
  // not here are named by their code (Enter, F1, ArrowUp, Home...).
  const US_TEXT = {
    Minus: "-_", Equal: "=+", BracketLeft: "[{", BracketRight: "]}", Semicolon: ";:",
    Quote: "'\"", Comma: ",<", Period: ".>", Slash: "/?", Backslash: "\\|", IntlBackslash: "\\|",
    Backquote: "`~",
    Space: "  ", NumpadDivide: "//", NumpadMultiply: "**", NumpadSubtract: "--",
    NumpadAdd: "++",
  };
  const DIGITS_SHIFTED = ")!@#$%^&*(";
  // The keypad's digit keys without Num Lock, 0 to 9.
  const KEYPAD_CURSOR = ["Insert", "End", "ArrowDown", "PageDown", "ArrowLeft", "Clear",
    "ArrowRight", "Home", "ArrowUp", "PageUp"];
  const MODIFIER_KEYS = { ShiftLeft: "Shift", ControlLeft: "Control", AltLeft: "Alt" };

  // The layers: rows of keys, each "code" or "code*width" in half-key units
  // of a 20-unit row; "@name" switches to a layer. The last row is on every
  // layer, so the modifiers latch for keys of any.
  const LAYERS = {
    main: [
      "Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 Digit0",
      "KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP",
      "KeyA KeyS KeyD KeyF KeyG KeyH KeyJ KeyK KeyL Minus",
      "KeyZ KeyX KeyC KeyV KeyB KeyN KeyM Backspace*6",
    ],
    fn: [
      "Escape F1 F2 F3 F4 F5 F6 Insert Home PageUp",
      "Tab F7 F8 F9 F10 F11 F12 Delete End PageDown",
      "Backquote Equal BracketLeft BracketRight Semicolon Quote Comma Period Slash Backslash",
      "CapsLock*2 IntlBackslash*2 PrintScreen*3 Pause*3 " +
        "ArrowLeft*2 ArrowUp*2 ArrowDown*2 ArrowRight*2",
    ],
    pad: [
      "NumLock*4 NumpadDivide*4 NumpadMultiply*4 NumpadSubtract*4 Escape-pad*4",
      "Numpad7*4 Numpad8*4 Numpad9*4 NumpadAdd*4 Backspace-pad*4",
      "Numpad4*4 Numpad5*4 Numpad6*4 NumpadDecimal*4 Tab-pad*4",
      "Numpad1*4 Numpad2*4 Numpad3*4 Numpad0*4 NumpadEnter*4",
    ],
  };
  const COMMON_ROW = "ShiftLeft*3 ControlLeft*3 AltLeft*2 @fn*2 @pad*2 Space*3 Enter*5";
  const LAYER_NAMES = { fn: ["Fn", "Function and cursor keys"], pad: ["Pad", "Numeric keypad"] };

  const KEY_CAPS = {
    Minus: "-", Equal: "=", BracketLeft: "[", BracketRight: "]", Semicolon: ";", Quote: "'",
    Comma: ",", Period: ".", Slash: "/", Backslash: "\\", IntlBackslash: "\\|", Backquote: "`",
    Space: "Space",
    Backspace: "\u232B", Enter: "Enter \u21B5", Escape: "Esc", Tab: "Tab", CapsLock: "Caps",
    NumLock: "Num", ShiftLeft: "Shift", ControlLeft: "Ctrl", AltLeft: "Alt", Insert: "Ins",
    Delete: "Del", Home: "Home", End: "End", PageUp: "PgUp", PageDown: "PgDn",
    PrintScreen: "PrtSc", Pause: "Pause", ArrowLeft: "\u2190", ArrowUp: "\u2191",
    ArrowDown: "\u2193", ArrowRight: "\u2192", NumpadDivide: "/", NumpadMultiply: "*",
    NumpadSubtract: "-", NumpadAdd: "+", NumpadDecimal: ".", NumpadEnter: "Enter",
  };
  const KEY_NAMES = {
    Minus: "Minus", Equal: "Equals", BracketLeft: "Left bracket", BracketRight: "Right bracket",
    Semicolon: "Semicolon", Quote: "Quote", Comma: "Comma", Period: "Period", Slash: "Slash",
    Backslash: "Backslash", IntlBackslash: "102nd key, backslash", Backquote: "Back quote",
    Backspace: "Backspace", Enter: "Enter",
    Escape: "Escape", CapsLock: "Caps Lock", NumLock: "Num Lock", ShiftLeft: "Shift",
    ControlLeft: "Ctrl", AltLeft: "Alt", Insert: "Insert", Delete: "Delete",
    PageUp: "Page Up", PageDown: "Page Down", PrintScreen: "Print Screen",
    ArrowLeft: "Left", ArrowUp: "Up", ArrowDown: "Down", ArrowRight: "Right",
    NumpadDivide: "Keypad /", NumpadMultiply: "Keypad *", NumpadSubtract: "Keypad -",
    NumpadAdd: "Keypad +", NumpadDecimal: "Keypad .", NumpadEnter: "Keypad Enter",
  };

  const latched = { ShiftLeft: false, ControlLeft: false, AltLeft: false };
  const locks = { CapsLock: false, NumLock: true };

  // What the key at `code` types on a US keyboard with these states.
  function usKey(code, shift) {
    let m;
    if ((m = /^Key([A-Z])$/.exec(code))) {
      return shift !== locks.CapsLock ? m[1] : m[1].toLowerCase();
    }
    if ((m = /^Digit(\d)$/.exec(code))) return shift ? DIGITS_SHIFTED[m[1]] : m[1];
    if ((m = /^Numpad(\d)$/.exec(code))) {
      return locks.NumLock !== shift ? m[1] : KEYPAD_CURSOR[m[1]];
    }
    if (code === "NumpadDecimal") return locks.NumLock !== shift ? "." : "Delete";
    if (code === "NumpadEnter") return "Enter";
    if (US_TEXT[code]) return US_TEXT[code][shift ? 1 : 0];
    return MODIFIER_KEYS[code] || code;
  }

  // The keydown a US keyboard sends for the key, with what is latched.
  function tapEvent(code) {
    const shift = latched.ShiftLeft;
    return {
      code, key: usKey(code, shift), shiftKey: shift, ctrlKey: latched.ControlLeft,
      altKey: latched.AltLeft, metaKey: false,
      getModifierState: (name) => locks[name] === true,
    };
  }

  // The keyup of a latched modifier, when its latch ends.
  function tapRelease(code) {
    return {
      code, key: MODIFIER_KEYS[code] || code, shiftKey: false, ctrlKey: false, altKey: false,
      metaKey: false, preventDefault() {}, getModifierState: (name) => locks[name] === true,
    };
  }

  function showLatches() {
    for (const button of padEl.querySelectorAll("button[aria-pressed]")) {
      const code = button.dataset.code;
      const on = code in latched ? latched[code] : code in locks ? locks[code]
        : button.dataset.layer === padEl.dataset.layer;
      button.setAttribute("aria-pressed", String(on));
    }
  }

  function showLayer(name) {
    padEl.dataset.layer = name;
    for (const layer of padEl.querySelectorAll(".layer")) {
      layer.hidden = layer.dataset.name !== name;
    }
    showLatches();
  }

  function tap(button) {
    if (button.dataset.layer) {
      showLayer(padEl.dataset.layer === button.dataset.layer ? "main" : button.dataset.layer);
      return;
    }
    const code = button.dataset.code;
    if (code in latched) {
      latched[code] = !latched[code];
    } else {
      if (code in locks) locks[code] = !locks[code];
      const withAlt = latched.AltLeft;
      keyForProgram(tapEvent(code));
      for (const name in latched) latched[name] = false;
      // The latched Alt is let go with the key: the end of an Alt-keypad
      // entry, as on a PC where Alt comes up after the digit.
      if (withAlt) onKeyUp(tapRelease("AltLeft"));
    }
    showLatches();
  }

  function keyButton(item) {
    const [name, width] = item.split("*");
    const button = document.createElement("button");
    button.type = "button";
    button.tabIndex = -1;
    button.style.gridColumn = "span " + (width || 2);
    if (name[0] === "@") {
      const layer = name.slice(1);
      button.dataset.layer = layer;
      button.textContent = LAYER_NAMES[layer][0];
      button.setAttribute("aria-label", LAYER_NAMES[layer][1]);
      button.setAttribute("aria-pressed", "false");
      return button;
    }
    const code = name.replace(/-.*/, ""); // "Escape-pad": a second Escape key
    button.dataset.code = code;
    let m;
    const cap = KEY_CAPS[code] ||
      ((m = /^(?:Key|Digit|Numpad)(.)$/.exec(code)) ? m[1] : code);
    button.textContent = cap;
    const spoken = KEY_NAMES[code] || (code.startsWith("Numpad") ? "Keypad " + cap : cap);
    if (spoken !== cap) button.setAttribute("aria-label", spoken);
    if (code in latched || code in locks) button.setAttribute("aria-pressed", "false");
    return button;
  }

  function buildPad() {
    const rows = (name, lines) => {
      const layer = document.createElement("div");
      layer.className = "layer";
      layer.dataset.name = name;
      for (const line of lines) {
        for (const item of line.split(" ")) layer.append(keyButton(item));
      }
      return layer;
    };
    for (const name in LAYERS) padEl.append(rows(name, LAYERS[name]));
    const common = rows("common", [COMMON_ROW]);
    common.className = "common";
    padEl.append(common);
    showLayer("main");
    // The keys keep the focus where it was (a phone's keyboard stays as it is).
    padEl.addEventListener("mousedown", (e) => e.preventDefault());
    padEl.addEventListener("click", (e) => {
      const button = e.target.closest("button");
      if (button) tap(button);
    });
  }

  // --- What a screen reader hears --------------------------------------------

  // Rows are followed through the console's line deletes and inserts, so
  // that a row that scrolled is not heard again: each row has an id, and
  // spokenText holds what was last said for each id.
  let rowIds = [];
  let nextRowId = 0;
  const spokenText = new Map();

  function newRowIds() {
    rowIds = [];
    for (let i = 0; i < ROWS; ++i) rowIds.push(nextRowId++);
  }

  // moves: a line inserted at row r (r > 0) or deleted at row -r, in order.
  function followMoves(moves) {
    for (const move of moves) {
      if (move > 0) {
        rowIds.splice(move - 1, 0, nextRowId++);
        rowIds.pop();
      } else {
        rowIds.splice(-move - 1, 1);
        rowIds.push(nextRowId++);
      }
    }
  }

  function say(text) {
    const line = document.createElement("p");
    line.textContent = text;
    spokenEl.append(line);
    while (spokenEl.childElementCount > SPOKEN_KEPT) spokenEl.firstElementChild.remove();
  }

  // Each row that changed, once it is done: the row the cursor is in is
  // still being typed, except the prompt line, where a question waits.
  function speakRows(rows, cursorRow, moves) {
    followMoves(moves);
    rows.forEach((row, i) => {
      const id = rowIds[i];
      const text = row.trim().replace(/ {2,}/g, "  ");
      const before = spokenText.get(id) || "";
      if (text === before || (i + 1 === cursorRow && cursorRow !== PROMPT_ROW)) {
        return;
      }
      spokenText.set(id, text);
      if (text === "" || /^=+$/.test(text)) {
        return;
      }
      say(before !== "" && text.startsWith(before) ? text.slice(before.length).trim() : text);
    });
    for (const id of spokenText.keys()) {
      if (!rowIds.includes(id)) spokenText.delete(id);
    }
  }

  // --- Screen ----------------------------------------------------------------

  function showScreen(text, column, row, moves) {
    screenEl.textContent = text;
    cursorEl.style.setProperty("--column", column);
    cursorEl.style.setProperty("--row", row);
    composingEl.style.setProperty("--column", column);
    composingEl.style.setProperty("--row", row);
    cursorEl.hidden = false;
    if (screenEl.dataset.firstScreenMs === undefined) {
      screenEl.dataset.firstScreenMs = String(Math.round(performance.now()));
    }
    speakRows(text.split("\n"), row, moves);
  }

  function showEnd(status) {
    screenEl.dataset.exit = String(status);
    cursorEl.hidden = true;
    statusEl.textContent = what + " ended with exit status " + status +
      ". Press a key to run it again.";
    say(statusEl.textContent);
    againEl.hidden = false;
  }

  function addKeyLine(line) {
    keysEl.append(line + "\n");
    keysEl.scrollTop = keysEl.scrollHeight;
  }

  function screenAsText() {
    return withoutTrailingBlanks(screenEl.textContent) + "\n";
  }

  // --- Runs ------------------------------------------------------------------

  // What web_main.cpp calls on the page, for one run.
  function pageFor(r) {
    return {
      glyphs,
      nextKey() {
        if (r.queue.length !== 0) {
          return Promise.resolve(r.queue.shift());
        }
        return new Promise((resolve) => {
          r.waiting = resolve;
        });
      },
      showScreen(text, column, row, moves) {
        if (run === r) showScreen(text, column, row, moves);
      },
      discardKeys() {
        r.queue.length = 0;
      },
      ended(status) {
        r.ended = true;
        if (run === r) showEnd(status);
      },
    };
  }

  function startRun() {
    const r = { module: null, queue: [], waiting: null, ended: false };
    run = r;
    delete screenEl.dataset.exit;
    keysEl.textContent = "";
    againEl.hidden = true;
    newRowIds();
    statusEl.textContent = inspector
      ? "Key inspector: each key's line shows what the program reads. Ctrl-C ends."
      : "ZORVIK: B O H D S U choose the bases, X leaves, Ctrl-C breaks.";
    const page = pageFor(r);
    createZorvik({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then(
          (instance) => receive(instance, compiled),
          (error) => fail(new LoadError("start", error)));
        return {};
      },
      print: addKeyLine,
      printErr: (line) => console.warn(line),
      zorvikPage: page,
    }).then((module) => {
      if (!glyphs) {
        glyphs = [];
        for (let c = 0; c < 256; ++c) {
          glyphs.push(module.UTF8ToString(module._zorvik_glyph(c)));
        }
      }
      page.glyphs = glyphs;
      r.module = module;
      for (const key of early.splice(0)) {
        const value = translate(module, key.code, key.key, key.flags);
        if (value !== NO_KEY && value !== TAKEN) deliver(r, { value, label: key.label });
      }
      module._zorvik_run(inspector ? 1 : 0);
    }, (error) => fail(new LoadError("start", error)));
  }

  // --- Loading, and what went wrong ------------------------------------------

  class LoadError extends Error {
    constructor(kind, detail) {
      super(kind);
      this.kind = kind;
      this.detail = detail;
    }
  }

  // What went wrong, in words for whoever opened the page.
  function explain(error) {
    const kind = error instanceof LoadError ? error.kind : "start";
    switch (kind) {
      case "no-wasm":
        return "This browser cannot run WebAssembly (or it is turned off here), and " +
          "ZORVIK is a WebAssembly program.";
      case "loader":
        return "The page could not load its program's loader (zorvik.js) from the server.";
      case "network":
        return navigator.onLine === false
          ? "This device is offline, and the program (zorvik.wasm) is not kept here for " +
            "use offline yet."
          : "The program (zorvik.wasm) could not be fetched: the server did not answer, " +
            "or the connection to it broke.";
      case "status":
        return "The server did not send the program (zorvik.wasm): it answered " +
          error.detail + ".";
      case "compile":
        return "The program (zorvik.wasm) arrived damaged or is not a program this " +
          "browser can run.";
      default:
        return "The program could not start in this browser.";
    }
  }

  function fail(error) {
    console.error(error.detail || error);
    noticeTextEl.textContent = explain(error) + " Press Retry to try again.";
    noticeEl.hidden = false;
    statusEl.textContent = what + " could not start.";
  }

  function decodeBase64(text) {
    const bytes = atob(text);
    const out = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) out[i] = bytes.charCodeAt(i);
    return out;
  }

  async function compile() {
    if (typeof WebAssembly !== "object") {
      throw new LoadError("no-wasm");
    }
    let bytes;
    if (embeddedWasm !== null) {
      bytes = decodeBase64(embeddedWasm);
    } else {
      let response;
      try {
        response = await fetch(wasmUrl);
      } catch (error) {
        throw new LoadError("network", error);
      }
      if (!response.ok) {
        throw new LoadError("status", (response.status + " " + response.statusText).trim());
      }
      try {
        bytes = await response.arrayBuffer();
      } catch (error) {
        throw new LoadError("network", error);
      }
    }
    try {
      return await WebAssembly.compile(bytes);
    } catch (error) {
      throw new LoadError("compile", error);
    }
  }

  // The loader again, after it failed to load.
  function loadLoader() {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = new URL("zorvik.js", scriptUrl).href;
      script.onload = resolve;
      script.onerror = () => reject(new LoadError("loader"));
      document.body.append(script);
    });
  }

  async function load() {
    if (typeof createZorvik !== "function") {
      if (embeddedWasm !== null) throw new LoadError("loader");
      await loadLoader();
    }
    if (!compiled) compiled = await compile();
  }

  function start() {
    noticeEl.hidden = true;
    load().then(() => {
      startRun();
      registerServiceWorker();
    }, fail);
  }

  // Served from a site, the page keeps its files for use offline, and can
  // be installed (manifest.webmanifest). Once the first screen is up, so
  // that it does not wait behind the worker's copies.
  function registerServiceWorker() {
    if (!("serviceWorker" in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register(new URL("sw.js", scriptUrl)).catch((error) => {
      console.warn("ZORVIK is not kept for use offline:", error);
    });
  }

  // --- The page --------------------------------------------------------------

  function focusKeyboard() {
    input.focus({ preventScroll: true });
  }

  if (inspector) {
    document.getElementById("inspector").hidden = false;
    document.body.classList.add("inspector");
    otherEl.textContent = "Dialogue";
    otherEl.href = location.pathname;
    document.title = "ZORVIK key inspector";
  }
  // The on-screen keys are made for a touch screen only, also one that
  // comes later (a tablet's keyboard taken off).
  const touch = matchMedia("(pointer: coarse)");
  if (touch.matches) {
    buildPad();
  } else {
    touch.addEventListener("change", function made() {
      if (!touch.matches) return;
      touch.removeEventListener("change", made);
      buildPad();
    });
  }
  document.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("keyup", onKeyUp, true);
  window.addEventListener("blur", () => {
    if (run && run.module) run.module._zorvik_forget_keys();
  });
  document.addEventListener("copy", onCopy);
  document.addEventListener("paste", onPaste);
  input.addEventListener("beforeinput", onBeforeInput);
  input.addEventListener("input", (e) => {
    if (!e.isComposing) typeText();
  });
  // What an input method is composing shows where it will be typed.
  input.addEventListener("compositionupdate", (e) => {
    composingEl.textContent = e.data;
    composingEl.hidden = e.data === "";
  });
  input.addEventListener("compositionend", () => {
    composingEl.hidden = true;
    typeText();
  });
  // A click gives the keys back to the program, unless it selected text
  // to copy.
  document.getElementById("display").addEventListener("click", () => {
    if (window.getSelection().isCollapsed) focusKeyboard();
  });
  againEl.addEventListener("click", () => {
    if (run && run.ended) startRun();
    focusKeyboard();
  });
  copyEl.hidden = false;
  // Clicked, the keys go back to the program; pressed from the keyboard,
  // the focus stays on the button.
  copyEl.addEventListener("click", (e) => {
    copyText(screenAsText());
    if (e.detail > 0) focusKeyboard();
  });
  retryEl.addEventListener("click", () => {
    statusEl.textContent = "Loading\u2026";
    focusKeyboard();
    start();
  });
  if (document.fullscreenEnabled) {
    fullscreenEl.hidden = false;
    fullscreenEl.addEventListener("click", () => {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        // With the keyboard locked the browser passes on even the keys it
        // keeps for itself (Ctrl-W, Ctrl-T, Ctrl-N); holding Escape leaves.
        document.documentElement.requestFullscreen()
          .then(() => navigator.keyboard && navigator.keyboard.lock())
          .catch(() => {});
      }
      focusKeyboard();
    });
    document.addEventListener("fullscreenchange", () => {
      fullscreenEl.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
    });
  }
  focusKeyboard();
  start();
})();
