// The browser build's tests: the real site in the system's headless chromium, in a phone-sized
// touch context, driven by fingers (Chrome DevTools touch events) as a player would.
//   node run-tests.mjs DIST [SCREENSHOT_DIR]
// The game logic is tested natively; these check what only the browser build does: start-up,
// touch input, the store in IndexedDB, the autopilot's whole level, and the page's messages.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { PHONE, launch, site, open, waitLine, errors, decodePng, meanDifference } from './browser.mjs';

const dist = path.resolve(process.argv[2] || '../../build-web/dist');
const shots = path.resolve(process.argv[3] || path.join(dist, '..', 'screenshots'));
fs.mkdirSync(shots, { recursive: true });

// Where the start menu's PLAY button and the joystick's area are on a 390x844 screen.
const PLAY = { x: 195, y: 674 };
const JOYSTICK = { x: 195, y: 640 };

let browser, server, url;
test.before(async () => {
  ({ server, url } = await site(dist));
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

const firstFrame = (page, ms = 60000) => page.waitForFunction(() => window.Module && Module.sbFirstFrameMs > 0, null,
                                                              { timeout: ms });
const summary = (page) => page.evaluate(() => Module.sbSummary());
const field = (line, name) => Number((new RegExp('\\b' + name + '=(\\d+)')).exec(line)?.[1]);
const notice = (page) => page.evaluate(() => document.getElementById('notice').hidden ? '' :
                                            document.getElementById('notice').textContent);
// Resolves once the store's latest frame is in IndexedDB.
const saved = (page) => page.waitForFunction(() => {
  const s = Module.sbStore;
  return s.saves > 0 && !s.inFlight && s.signature && Module.FS && true;
}, null, { timeout: 20000 });

async function finger(page) {
  const cdp = await page.context().newCDPSession(page);
  return {
    down: (p, id = 1) => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...p, id }] }),
    move: (p, id = 1) => cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ ...p, id }] }),
    up: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  };
}

test('the page starts with no console error, at the device pixel ratio, and a tap on PLAY starts the level', async () => {
  const context = await browser.newContext(PHONE);
  const page = await open(context, url);
  await firstFrame(page);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight, scrollable: document.scrollingElement.scrollHeight > innerHeight };
  });
  assert.deepEqual(canvas, { w: 390 * PHONE.deviceScaleFactor, h: 844 * PHONE.deviceScaleFactor, cssW: 390, cssH: 844, scrollable: false });
  // The level's first frame (the gameplay scene's) follows the boot screen's; the start-up figure
  // ends there.
  await page.waitForFunction(() => Module.sbLevelFrameMs > 0, null, { timeout: 60000 });
  const t = await page.evaluate(() => ({ boot: Module.sbFirstFrameMs, level: Module.sbLevelFrameMs }));
  assert.ok(t.level > t.boot, `level's first frame at ${t.level} ms, the boot screen's at ${t.boot} ms`);
  await page.touchscreen.tap(PLAY.x, PLAY.y);
  await waitLine(page, /^event: \{"event":"level_started","type":"Regular","level":1/, 20000);
  await page.waitForTimeout(500);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a finger drag on the joystick moves the player and sprays for money; a reload keeps money and level', async () => {
  const context = await browser.newContext(PHONE);
  const page = await open(context, url);
  await firstFrame(page);
  await page.touchscreen.tap(PLAY.x, PLAY.y);
  await waitLine(page, /"event":"level_started"/, 20000);
  await page.waitForTimeout(800);
  const before = decodePng(await page.screenshot());
  const f = await finger(page);
  await f.down(JOYSTICK);
  for (let i = 1; i <= 10; i++) {
    await f.move({ x: JOYSTICK.x, y: JOYSTICK.y - 8 * i });
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(6000);  // holding: walking up the course and spraying
  const during = await page.screenshot();
  await f.up();
  fs.writeFileSync(path.join(shots, 'web-mid-level.png'), during);
  const moved = meanDifference(before, decodePng(during), 0, 0.4);
  const played = await summary(page);
  assert.ok(field(played, 'money') > 0, 'no money earned: ' + played);
  assert.ok(moved > 10, `the view hardly changed (${moved.toFixed(1)}): the player did not move`);

  await saved(page);
  const kept = await summary(page);
  await page.reload();
  await firstFrame(page);
  const after = await summary(page);
  assert.equal(field(after, 'money'), field(kept, 'money'), `money before ${kept}, after ${after}`);
  assert.equal(field(after, 'level'), field(kept, 'level'));
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('the autopilot plays level 1 to the finish in the browser', async () => {
  const context = await browser.newContext({ ...PHONE, deviceScaleFactor: 1 });
  const page = await open(context, url + '?headless&autopilot&autopilot-levels=1');
  const end = await waitLine(page, /^frames=\d+ /, 240000);
  assert.ok(page.lines.some((l) => /^event: \{"event":"level_completed","type":"Regular","level":1/.test(l.text)),
            'no level_completed notice');
  assert.equal(field(end.text, 'level'), 2, end.text);
  assert.deepEqual(errors(page), []);
  await context.close();
});

// The page's autopilot=M and seed=N reach the game: the person manner plays (its looks around are
// logged), and a seed the game cannot take is refused by the game itself, as on the desktop.
test('autopilot=person plays as a first-timer, and the seed reaches the game', async () => {
  const context = await browser.newContext({ ...PHONE, deviceScaleFactor: 1 });
  const page = await open(context, url + '?headless&verbose&autopilot=person&seed=7&seconds=12');
  await waitLine(page, /^frames=\d+ /, 120000);
  assert.ok(page.lines.some((l) => /autopilot person: at \(/.test(l.text)), 'the person manner did not play');
  assert.deepEqual(errors(page), []);
  const refused = await open(context, url + '?headless&autopilot=person&seed=7x');
  await waitLine(refused, /--seed takes a whole number/, 60000);
  await context.close();
});

// What the page says when the browser or its storage is not what the game needs.
const environments = [
  {
    name: 'without WebGL2 the page says so and does not start',
    init: () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    },
    message: /needs WebGL2/, plays: false,
  },
  {
    name: 'without WebAssembly exceptions the page says so and does not start',
    init: () => {
      // An engine without them refuses any module with an exception tag (section 13).
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => !new Uint8Array(bytes).includes(13) && validate(bytes);
    },
    message: /needs WebGL2 and WebAssembly with exceptions/, plays: false,
  },
  {
    name: 'with storage refused the page says so and the game plays on in memory',
    init: () => {
      Object.defineProperty(window, 'indexedDB', { get() { return { open() { throw new DOMException('refused', 'SecurityError'); } }; } });
    },
    message: /kept in memory only/, plays: true,
  },
  {
    name: 'with the game\'s data file missing the page says so',
    route: ['**/splashbreak.data', (r) => r.fulfill({ status: 404, body: 'not found' })],
    message: /data could not be downloaded/, plays: false,
  },
];
for (const env of environments) {
  test(env.name, async () => {
    const context = await browser.newContext(PHONE);
    if (env.init) await context.addInitScript(env.init);
    if (env.route) await context.route(...env.route);
    const page = await open(context, url);
    if (env.plays) {
      await firstFrame(page);
      await page.touchscreen.tap(PLAY.x, PLAY.y);
      await waitLine(page, /"event":"level_started"/, 20000);
    } else {
      await page.waitForTimeout(2500);
      assert.equal(await page.evaluate(() => !!(window.Module && Module.sbFirstFrameMs)), false);
    }
    assert.match(await notice(page), env.message);
    assert.ok(page.lines.some((l) => env.message.test(l.text)), 'the message is not on the console');
    await context.close();
  });
}

// A damaged file the game reads is reported with its name and reason, and the page runs on: a
// file of the data package (cut short or otherwise wrong; the same bytes are served in place of the
// file's own) leaves the boot screen showing why, frames still coming; a bad script= file stops
// the start with the script's reason on the page. Neither aborts the WebAssembly program.
async function packedFile(name) {
  const js = await (await fetch(url + 'splashbreak.js')).text();
  const m = new RegExp('"filename":"' + name.replace(/[.]/g, '\\.') + '","start":(\\d+),"end":(\\d+)').exec(js);
  if (!m) throw new Error(name + ' is not in the data package');
  return { start: Number(m[1]), end: Number(m[2]) };
}
const damaged = [
  { name: 'a scene cut short', file: '/assets/scenes/Gameplay.json', bytes: '{"format": "splashbreak-scene", "objects": [{',
    message: /scenes\/Gameplay\.json: malformed JSON at line 1, column \d+: .*unexpected end of input/ },
  { name: 'a course with a stray comma', file: '/assets/courses/Course01.json', bytes: '{"name": "Course01", "objects": [1, 2,]}',
    message: /courses\/Course01\.json: malformed JSON at line 1, column 39: .*unexpected '\]'/ },
  { name: 'a script step with an unknown key', script: '[{"frame": 1, "bogus": 2}]',
    message: /script \/scripts\/broken\.json: step 1: unknown key "bogus"/ },
  { name: 'a script that is not JSON', script: '[{"frame": 1, "tap": "PLAY"}, ',
    message: /script \/scripts\/broken\.json: not valid JSON at line 1, column 31/ },
];
for (const c of damaged) {
  test(`${c.name}: one clear error, and the page does not abort`, async () => {
    const context = await browser.newContext(PHONE);
    if (c.file) {
      const at = await packedFile(c.file);
      await context.route('**/splashbreak.data', async (r) => {
        const res = await r.fetch();
        const body = Buffer.from(await res.body());
        body.fill(0x20, at.start, at.end);
        body.write(c.bytes, at.start);
        await r.fulfill({ response: res, body });
      });
    } else {
      await context.route('**/broken.json', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: c.script }));
    }
    const page = await open(context, url + (c.script ? '?script=broken.json' : ''));
    const line = await waitLine(page, c.message, 60000);
    assert.equal(line.type, 'error');
    if (c.file) {
      // The boot screen stays, showing the reason; frames go on and the level never draws.
      await page.waitForFunction(() => Module.sbFirstFrameMs > 0, null, { timeout: 20000 });
      const seen = await page.evaluate(() => Module.sbFrame);
      await page.waitForTimeout(1000);
      assert.ok(await page.evaluate(() => Module.sbFrame) > seen + 5, 'the page stopped running frames');
      assert.equal(await page.evaluate(() => Module.sbLevelFrameMs), undefined);
      assert.equal(await notice(page), '');
    } else {
      // The run ends with its status, and the page's message carries the reason.
      await page.waitForFunction(() => Module.sbEnded, null, { timeout: 20000 });
      assert.deepEqual(await page.evaluate(() => Module.sbEnded), { status: 2 });
      assert.match(await notice(page), new RegExp('^The game could not start: ' + c.message.source));
    }
    const aborts = page.lines.filter((l) => /Aborted|RuntimeError|page error/.test(l.text));
    assert.deepEqual(aborts, []);
    await context.close();
  });
}

test('a second tab plays from the saved progress but never overwrites the first tab\'s', async () => {
  const context = await browser.newContext(PHONE);
  const first = await open(context, url);
  await firstFrame(first);
  await first.touchscreen.tap(PLAY.x, PLAY.y);
  await waitLine(first, /"event":"level_started"/, 20000);
  const f = await finger(first);
  await f.down(JOYSTICK);
  await f.move({ x: JOYSTICK.x, y: JOYSTICK.y - 80 });
  await first.waitForTimeout(4000);
  await f.up();
  await saved(first);
  const firstMoney = field(await summary(first), 'money');
  assert.ok(firstMoney > 0);

  // Headless chromium gives a second page of a context few turns a second: it runs its frames
  // back to back (simulated clock).
  const second = await open(context, url + '?headless');
  await firstFrame(second);
  assert.match(await notice(second), /already open in another tab/);
  assert.equal(field(await summary(second), 'money'), firstMoney, 'the second tab did not start from the saved progress');
  // The second tab's PLAY adds a level_started notice to its events.jsonl; the saved copy must not
  // get it (nor anything else from this tab).
  await second.touchscreen.tap(PLAY.x, PLAY.y);
  await waitLine(second, /"event":"level_started"/, 60000);
  await saved(first);
  const firstFinal = field(await summary(first), 'money');
  await second.close();
  await first.close();
  const third = await open(context, url);
  await firstFrame(third);
  assert.equal(field(await summary(third), 'money'), firstFinal);
  assert.equal(await notice(third), '');
  const events = await third.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/data/events.jsonl')));
  assert.equal(events.split('\n').filter((l) => l.includes('"level_started"')).length, 1, events);
  await context.close();
});
