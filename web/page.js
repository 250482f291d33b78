// The page around the WebAssembly game: checks for WebGL2, turns the query string into the game's
// options, shows the loading bar, keeps the store's folder (/data) saved in IndexedDB, starts the
// audio on the first touch and shows notices. The game itself is splashbreak.js/.wasm/.data.
//
// Query parameters, as the desktop options: frames=N seconds=S autopilot autopilot-levels=N
// autopilot-manner=M seed=N dev verbose script=FILE.json (a script served next to the page);
// autopilot=person (or =route) is short for autopilot-manner=person; headless: the simulated clock
// (1/60 s a frame) with frames back to back, for tests and figures.
//
// The store: the game writes DIR/prefs.sqlite3 and commits once a frame; after each frame that
// changed a file in /data the whole folder is written to IndexedDB as one record in one
// transaction, so the saved copy is the store as it was at the end of some frame. A killed tab
// loses the frames after the last completed write (Module.sbStore.lastMs is the latest write's
// time, docs/web.md the measured figures). One tab owns the store (a Web Lock); a second tab
// loads the saved progress but keeps its own in memory, and says so.
'use strict';

(function () {
  const notice = document.getElementById('notice');
  const loading = document.getElementById('loading');
  const barFill = document.getElementById('bar-fill');
  const loadingText = document.getElementById('loading-text');
  let noticeTimer = 0;

  // A message on the page and the console. Fatal ones stay; others fade after a while.
  function say(text, level, fatal) {
    (level === 'error' ? console.error : console.warn)(text);
    notice.textContent = text;
    notice.hidden = false;
    notice.classList.toggle('fatal', !!fatal);
    clearTimeout(noticeTimer);
    if (!fatal) noticeTimer = setTimeout(() => { notice.hidden = true; }, 9000);
  }
  notice.addEventListener('click', () => { if (!notice.classList.contains('fatal')) notice.hidden = true; });

  function hasWebGL2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }
  // The game's C++ exceptions are WebAssembly's own (Chrome and Edge 95, Firefox 100, Safari 15.2
  // on): a module with just an exception tag validates only where they are supported.
  function hasWasmExceptions() {
    try {
      return WebAssembly.validate(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0,  // header
                                                  1, 4, 1, 0x60, 0, 0,              // type: () -> ()
                                                  13, 3, 1, 0, 0]));                // tag of that type
    } catch (e) {
      return false;
    }
  }
  if (typeof WebAssembly !== 'object' || !hasWasmExceptions() || !hasWebGL2()) {
    loading.hidden = true;
    say('Splashbreak cannot run in this browser: it needs WebGL2 and WebAssembly with exceptions. ' +
        'Open the page in a current Chrome, Firefox, Edge or Safari (Chrome 95, Firefox 100, Safari 15.2 or later).',
        'error', true);
    return;
  }

  // Options from the query string. Numbers are checked by the game itself, as on the desktop.
  const params = new URLSearchParams(location.search);
  const args = [];
  const valued = { frames: '--frames', seconds: '--seconds', 'autopilot-levels': '--autopilot-levels',
                   'autopilot-manner': '--autopilot-manner', seed: '--seed' };
  const flags = { autopilot: '--autopilot', dev: '--dev', verbose: '--verbose' };
  let scriptName = '';
  let headless = false;
  for (const [key, value] of params) {
    if (valued[key]) args.push(valued[key], value);
    else if (key === 'headless') headless = value !== '0' && value !== 'false';
    // A manner's name as the value of autopilot chooses that manner (the game checks the name).
    else if (key === 'autopilot' && value !== '' && value !== '0' && value !== 'false' && value !== '1' && value !== 'true')
      args.push('--autopilot-manner', value);
    else if (flags[key]) { if (value !== '0' && value !== 'false') args.push(flags[key]); }
    else if (key === 'script') scriptName = value;
    else console.warn('splashbreak: unknown page option "' + key + '" ignored');
  }
  const canvas = document.getElementById('canvas');
  const box = canvas.getBoundingClientRect();
  const clamp = (v) => Math.max(16, Math.min(8192, Math.round(v)));
  args.push('--data-dir', '/data', '--width', String(clamp(box.width)), '--height', String(clamp(box.height)));

  // Only a plain file name next to the page: the parameter never chooses another folder or site.
  let scriptOk = true;
  if (scriptName) {
    if (/^[A-Za-z0-9][A-Za-z0-9._-]{0,99}\.json$/.test(scriptName)) {
      args.push('--script', '/scripts/' + scriptName);
    } else {
      scriptOk = false;
      say('script=' + scriptName + ' is not a script file name next to the page (letters, digits, . _ - ending in .json); ' +
          'playing without it.', 'error');
    }
  }

  // The store's folder, saved whole: one IndexedDB record holds every file of /data as it was at
  // the end of one frame, written in one transaction, so a saved copy is never half old, half new.
  const store = { persist: true, saves: 0, failures: 0, lastMs: 0, maxMs: 0, totalMs: 0, inFlight: false,
                  signature: '', state: 'starting', db: null };
  const DB_NAME = 'splashbreak';
  const DB_STORE = 'store';
  const DB_KEY = 'data';

  function idbRequest(req) {
    return new Promise((resolve, reject) => {
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
  }
  function openDb() {
    return new Promise((resolve, reject) => {
      let req;
      try {
        req = indexedDB.open(DB_NAME, 1);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = () => req.result.createObjectStore(DB_STORE);
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('the saved data is locked by an older copy of the page'));
    });
  }
  function transaction(db, mode, fn) {
    return new Promise((resolve, reject) => {
      const tx = db.transaction(DB_STORE, mode);
      const os = tx.objectStore(DB_STORE);
      let result;
      Promise.resolve(fn(os)).then((r) => { result = r; }, reject);
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(tx.error || new Error('transaction aborted'));
      tx.onerror = () => {};
    });
  }

  function listFiles(FS) {
    const names = [];
    for (const name of FS.readdir('/data')) {
      if (name === '.' || name === '..') continue;
      if (FS.isFile(FS.stat('/data/' + name).mode)) names.push(name);
    }
    return names.sort();
  }
  function signature(FS) {
    try {
      return listFiles(FS).map((n) => {
        const st = FS.stat('/data/' + n);
        return n + ':' + st.size + ':' + st.mtime.getTime();
      }).join(';');
    } catch (e) {
      return 'unreadable:' + Date.now();
    }
  }

  function saveStore() {
    const FS = Module.FS;
    if (!store.persist || !store.db || !FS || store.inFlight) return;
    const sig = signature(FS);
    if (sig === store.signature) return;
    // The snapshot is read now, between two frames: the store as of the end of the last one.
    const files = {};
    try {
      for (const n of listFiles(FS)) files[n] = FS.readFile('/data/' + n);
    } catch (e) {
      return;  // the next frame tries again
    }
    store.inFlight = true;
    const t0 = performance.now();
    transaction(store.db, 'readwrite', (os) => { os.put({ files, savedAt: Date.now() }, DB_KEY); }).then(() => {
      const ms = performance.now() - t0;
      store.inFlight = false;
      store.signature = sig;
      if (store.failures > 0) say('Progress is being saved again.', 'warn');
      store.failures = 0;
      store.saves++;
      store.lastMs = ms;
      store.maxMs = Math.max(store.maxMs, ms);
      store.totalMs += ms;
    }, (err) => {
      store.inFlight = false;
      store.failures++;
      if (store.failures === 1) {
        const full = /quota/i.test(String(err && (err.name + ' ' + err.message)));
        say(full ? 'The browser\'s storage is full: progress from now on is kept in memory only, until there is room again.'
                 : 'Progress cannot be saved in this browser (' + describe(err) + '): it is kept in memory only.', 'warn');
      }
    });
  }

  function describe(err) {
    if (!err) return 'unknown error';
    if (typeof err === 'number') return 'error ' + err;
    return err.message || err.name || String(err);
  }

  // Fills /data before main runs: from the saved copy when this tab owns the store; a second tab
  // starts from the saved copy too but never writes it; with storage refused, from nothing.
  function mountStore() {
    const FS = Module.FS;
    FS.mkdir('/data');
    Module.addRunDependency('store');
    const memoryOnly = (text) => {
      store.persist = false;
      store.state = 'memory';
      say(text, 'warn');
    };
    const load = async (owner) => {
      store.persist = owner;
      let db;
      try {
        db = await openDb();
      } catch (e) {
        memoryOnly('This browser refuses to store data (' + describe(e) + '; private browsing?): progress is kept ' +
                   'in memory only, for as long as this tab is open.');
        return;
      }
      let saved;
      try {
        saved = await transaction(db, 'readonly', (os) => idbRequest(os.get(DB_KEY)));
      } catch (e) {
        memoryOnly('The saved progress cannot be read (' + describe(e) + '): progress is kept in memory only.');
        return;
      }
      if (saved !== undefined) {
        const ok = saved && typeof saved.files === 'object' && saved.files &&
                   Object.entries(saved.files).every(([n, v]) => /^[^/]+$/.test(n) && n !== '.' && n !== '..' &&
                                                                v instanceof Uint8Array);
        if (ok) {
          for (const [n, bytes] of Object.entries(saved.files)) FS.writeFile('/data/' + n, bytes);
        } else if (owner) {
          // Kept under another key for recovery; the game starts fresh.
          await transaction(db, 'readwrite', (os) => { os.put(saved, 'unreadable-' + Date.now()); }).catch(() => {});
          say('The saved progress was unreadable: it is kept aside and a new game starts.', 'error');
        }
      }
      store.db = db;
      store.signature = signature(FS);
      store.state = owner ? 'saved' : 'second-tab';
      if (!owner)
        say('Splashbreak is already open in another tab: this tab plays from the saved progress but keeps its own ' +
            'progress in memory only. Close the other tab to save again.', 'warn');
    };
    const run = (owner) => load(owner).catch((e) => memoryOnly('Progress cannot be saved (' + describe(e) + ').'))
                                    .finally(() => Module.removeRunDependency('store'));
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('splashbreak-store', { ifAvailable: true }, (lock) => {
        run(!!lock);
        // Held until the tab closes.
        return lock ? new Promise(() => {}) : undefined;
      }).catch(() => run(true));
    } else {
      run(true);
    }
  }

  // A --script file: fetched from next to the page into /scripts before main runs.
  function fetchScript() {
    if (!scriptName || !scriptOk) return;
    const FS = Module.FS;
    Module.addRunDependency('script');
    fetch(scriptName).then((r) => {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.arrayBuffer();
    }).then((buf) => {
      FS.mkdir('/scripts');
      FS.writeFile('/scripts/' + scriptName, new Uint8Array(buf));
    }).catch((e) => {
      say('The script ' + scriptName + ' could not be loaded (' + describe(e) + '); playing without it.', 'error');
      const i = args.indexOf('--script');
      if (i >= 0) args.splice(i, 2);
    }).finally(() => Module.removeRunDependency('script'));
  }

  // Browsers start audio only from a user gesture: resume SDL's audio context on the first one.
  function resumeAudio() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => {});
    if (ctx && ctx.state === 'running') {
      for (const t of ['touchstart', 'pointerdown', 'keydown']) document.removeEventListener(t, resumeAudio, true);
    }
  }
  for (const t of ['touchstart', 'pointerdown', 'keydown']) document.addEventListener(t, resumeAudio, true);
  // No page gestures: pinch, double-tap zoom, pull-to-refresh, long-press menus.
  for (const t of ['gesturestart', 'gesturechange', 'dblclick', 'contextmenu'])
    document.addEventListener(t, (e) => e.preventDefault(), { passive: false });
  document.addEventListener('touchmove', (e) => e.preventDefault(), { passive: false });

  let firstFrame = false;
  let failed = false;
  let reason = '';  // the game's latest own error line, for the message when it cannot start
  function fail(text) {
    if (failed) return;
    failed = true;
    loading.hidden = true;
    say(text, 'error', true);
  }

  window.Module = {
    canvas,
    arguments: args,
    preRun: [mountStore, fetchScript],
    print: (text) => console.log(text),
    // The game's own reasons start "splashbreak:"; anything else on stderr is a library's note.
    printErr: (text) => {
      if (/^splashbreak: /.test(text)) {
        console.error(text);
        reason = text.replace(/^splashbreak: /, '');
        if (!Module.sbEnded) say(reason, 'error');
      } else {
        console.warn(text);
      }
    },
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        const pct = Math.round((100 * Number(m[1])) / Math.max(1, Number(m[2])));
        barFill.style.width = pct + '%';
        loadingText.textContent = 'Loading… ' + pct + '%';
      } else if (text) {
        loadingText.textContent = 'Starting…';
      }
    },
    onAbort: (what) => fail('The game could not start (' + describe(what) + '). Reload the page to try again.'),
    sbStore: store,
    sbHeadless: headless,
    // After every frame, once its store batch is committed; scene is the build index of the scene
    // the frame ran. sbFirstFrameMs: page load to the first frame (the boot screen);
    // sbLevelFrameMs: to the first frame of a scene after the boot scene (0), i.e. the level;
    // sbFrame: the latest frame's number.
    sbFrameDone: (frame, scene) => {
      const now = performance.now();
      if (!firstFrame) {
        firstFrame = true;
        Module.sbFirstFrameMs = now;
        barFill.style.width = '100%';
        loading.hidden = true;
      }
      if (scene > 0 && !Module.sbLevelFrameMs) Module.sbLevelFrameMs = now;
      Module.sbFrame = frame;
      saveStore();
    },
    sbRunEnded: (status) => {
      Module.sbEnded = { status };
      saveStore();
      if (status !== 0 && !firstFrame)
        fail('The game could not start: ' + (reason ? reason.replace(/\.?$/, '.') : 'see the console.'));
    },
  };
  // The last frames' writes, when the tab is hidden or closed (the copy usually completes).
  window.addEventListener('pagehide', saveStore);
  document.addEventListener('visibilitychange', () => { if (document.hidden) saveStore(); });
  window.addEventListener('error', (e) => {
    const what = e && (e.message || (e.error && e.error.message));
    if (what && /splashbreak\.data|NetworkError|Failed to fetch/i.test(what))
      fail('The game\'s data could not be downloaded (' + what + '). Check the connection and reload the page.');
  });

  const script = document.createElement('script');
  script.src = 'splashbreak.js';
  script.onerror = () => fail('The game could not be downloaded (splashbreak.js). Check the connection and reload the page.');
  document.body.appendChild(script);
})();
