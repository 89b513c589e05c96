// The page around the program (web/web_main.cpp, compiled to zorvik.js and
// zorvik.wasm): keys in, screen out.
//
// Keys: every keydown is handed to the program's own translation
// (web/browser_keys.h) with its code, key and modifiers. What the program
// reads is queued for it, in order, and the browser's default action is
// prevented; what it does not read (Shift alone, Command-C, a dead key) is
// left to the browser. Keyups go to the program too: letting go of Alt ends
// the PC's Alt-keypad entry, whose digits the program takes without
// queuing anything (TAKEN). Text that arrives without a key of its own (an
// on-screen keyboard, an input method, a paste) goes through the same
// translation character by character. Ctrl-C is the break, queued in order
// with the keys.
//
// Screen: the program hands over its 80x25 cells as text whenever it waits
// for a key; #screen holds the 25 rows joined by "\n", the cursor is drawn
// over the cell the console's cursor is in, and the whole scales with the
// window (zorvik.css). When the program ends, #screen gets data-exit (the
// exit status) and the final screen stays; a key or "Run again" starts a new
// run, in a new instance of the module.
//
// index.html?keys runs the key inspector instead; its lines also go to #keys.
(function () {
  "use strict";

  // What the program's translation gives for a key it does not read
  // (web_main.cpp); pairs and the break go back to it as they are.
  const NO_KEY = -1;
  const TAKEN = -3;
  const TEXT_CAPACITY = 64;

  const inspector = new URLSearchParams(location.search).has("keys");
  const wasmUrl = new URL("zorvik.wasm", document.currentScript.src);
  const screenEl = document.getElementById("screen");
  const cursorEl = document.getElementById("cursor");
  const statusEl = document.getElementById("status");
  const againEl = document.getElementById("again");
  const fullscreenEl = document.getElementById("fullscreen");
  const otherEl = document.getElementById("other");
  const keysEl = document.getElementById("keys");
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

  function translate(module, code, key, flags) {
    module.stringToUTF8(code, module._zorvik_event_text(0), TEXT_CAPACITY);
    module.stringToUTF8(key, module._zorvik_event_text(1), TEXT_CAPACITY);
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

  function onKeyDown(e) {
    if (e.isComposing || e.keyCode === 229) {
      return; // an input method's key: its text comes as input
    }
    if (!run || !run.module) {
      if (!e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        early.push({ code: e.code, key: e.key, flags: flagsOf(e), label: labelOf(e) });
      }
      return;
    }
    const value = translate(run.module, e.code, e.key, flagsOf(e));
    if (value === NO_KEY) {
      return;
    }
    e.preventDefault();
    if (value !== TAKEN) {
      type(value, labelOf(e));
    }
  }

  // Alt let go: the character the Alt-keypad entry made, if any.
  function onKeyUp(e) {
    if (!run || !run.module || run.ended) {
      return;
    }
    const module = run.module;
    module.stringToUTF8(e.code, module._zorvik_event_text(0), TEXT_CAPACITY);
    module.stringToUTF8(e.key, module._zorvik_event_text(1), TEXT_CAPACITY);
    const value = module._zorvik_translate_up(flagsOf(e));
    if (value !== NO_KEY) {
      e.preventDefault();
      type(value, "Alt+keypad");
    }
  }

  // Text typed without a key of its own, one character at a time.
  function typeText() {
    const text = input.value;
    input.value = "";
    if (!run || !run.module) {
      return;
    }
    let lastWasCr = false;
    for (const c of text) {
      if (c === "\n" && lastWasCr) {
        continue;
      }
      lastWasCr = c === "\r";
      const key = c === "\r" || c === "\n" ? "Enter" : c === "\t" ? "Tab" : c;
      const value = translate(run.module, "", key, 0);
      if (value !== NO_KEY) {
        type(value, key.length > 1 ? key : textLabel(key));
        if (!run.module) {
          return; // a new run took the first one
        }
      }
    }
  }

  // --- Screen ----------------------------------------------------------------

  function showScreen(text, column, row) {
    screenEl.textContent = text;
    cursorEl.style.setProperty("--column", column);
    cursorEl.style.setProperty("--row", row);
    cursorEl.hidden = false;
    if (screenEl.dataset.firstScreenMs === undefined) {
      screenEl.dataset.firstScreenMs = String(Math.round(performance.now()));
    }
  }

  function showEnd(status) {
    screenEl.dataset.exit = String(status);
    cursorEl.hidden = true;
    statusEl.textContent = what + " ended with exit status " + status +
      ". Press a key to run it again.";
    againEl.hidden = false;
  }

  function addKeyLine(line) {
    keysEl.append(line + "\n");
    keysEl.scrollTop = keysEl.scrollHeight;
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
      showScreen(text, column, row) {
        if (run === r) showScreen(text, column, row);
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
    statusEl.textContent = inspector
      ? "Key inspector: each key's line shows what the program reads. Ctrl-C ends."
      : "ZORVIK: B O H D S U choose the bases, X leaves, Ctrl-C breaks.";
    const page = pageFor(r);
    createZorvik({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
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
    }, fail);
  }

  async function compile() {
    try {
      return await WebAssembly.compileStreaming(fetch(wasmUrl));
    } catch (streamingFailed) {
      // A server that does not say application/wasm: compile from the bytes.
      const response = await fetch(wasmUrl);
      if (!response.ok) {
        throw new Error("zorvik.wasm: " + response.status + " " + response.statusText);
      }
      return WebAssembly.compile(await response.arrayBuffer());
    }
  }

  function fail(error) {
    statusEl.textContent = "ZORVIK could not start: " + error;
    console.error(error);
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
  document.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("keyup", onKeyUp, true);
  window.addEventListener("blur", () => {
    if (run && run.module) run.module._zorvik_forget_keys();
  });
  input.addEventListener("input", (e) => {
    if (!e.isComposing) typeText();
  });
  input.addEventListener("compositionend", typeText);
  // A click gives the keys back to the program, unless it selected text
  // to copy.
  document.getElementById("display").addEventListener("click", () => {
    if (window.getSelection().isCollapsed) focusKeyboard();
  });
  againEl.addEventListener("click", () => {
    if (run && run.ended) startRun();
    focusKeyboard();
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
  compile().then((module) => {
    compiled = module;
    startRun();
  }, fail);
})();
