// Figures of the browser build (printed, never asserted):
//   node figures.mjs DIST NATIVE_BUILD
// - download size of what the page loads, raw and gzip (level 9);
// - time from page load to the level's first drawn frame in headless chromium (3 fresh loads),
//   and to the boot screen's;
// - the store's save time (one IndexedDB transaction per frame that wrote): what a killed tab loses;
// - frame cost of the busiest moment of level 1, headless (simulated clock) with the autopilot: the
//   browser's costliest 600 frames of the level (the gameplay scene's frames: the frame that builds
//   the level runs in the boot scene and is given on its own) against the same frames of the native
//   game's headless run; and the mean over the whole level against native the same way.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { PHONE, startTimes, launch, site, open, waitLine } from './browser.mjs';

const dist = path.resolve(process.argv[2] || '../../build-web/dist');
const nativeBuild = path.resolve(process.argv[3] || '../../build');
const kb = (n) => (n / 1024).toFixed(0) + ' KB';
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';

console.log('download size (raw / gzip -9):');
let raw = 0, gz = 0;
for (const f of ['index.html', 'page.js', 'page.css', 'splashbreak.js', 'splashbreak.wasm', 'splashbreak.data']) {
  const b = fs.readFileSync(path.join(dist, f));
  const z = zlib.gzipSync(b, { level: 9 }).length;
  raw += b.length;
  gz += z;
  console.log(`  ${f.padEnd(18)} ${kb(b.length).padStart(9)} / ${kb(z).padStart(8)}`);
}
console.log(`  ${'total'.padEnd(18)} ${mb(raw).padStart(9)} / ${mb(gz).padStart(8)}  (goal: under 8 MB gzip)`);

const { server, url } = await site(dist);
const browser = await launch();
try {
  const starts = await startTimes(browser, url, 3);
  for (const [what, key] of [['the level\'s first frame', 'level'], ['the boot screen\'s first frame', 'boot']]) {
    const ms = starts.map((s) => s[key]);
    const median = [...ms].sort((a, b) => a - b)[1];
    console.log(`page load to ${what}: median ${median.toFixed(0)} ms (of ${ms.map((m) => m.toFixed(0)).join(', ')})`);
  }

  // The browser: the level with the autopilot on the simulated clock, each frame's cost recorded.
  const context = await browser.newContext({ ...PHONE, deviceScaleFactor: 1 });
  const page = await open(context, url + '?headless&autopilot&autopilot-levels=1');
  await waitLine(page, /^frames=\d+ /, 300000);
  const costs = await page.evaluate(() => Module.sbFrameCosts);
  const store = await page.evaluate(() => Module.sbStore);
  await context.close();
  // Frames that drew no picture, of the level (c[4], the scene: 0 the boot scene, which builds the
  // level in one of its frames). c[3]: the engine's frame alone; c[1]: with the page's work after
  // it (the store's copy).
  const sim = costs.filter((c) => !c[2] && c[4] > 0);
  const build = costs.filter((c) => c[4] === 0).reduce((w, c) => (c[3] > w[3] ? c : w), [0, 0, 0, 0]);
  const mean = (a) => a.reduce((s, c) => s + c[3], 0) / Math.max(1, a.length);
  const meanTurn = (a) => a.reduce((s, c) => s + c[1], 0) / Math.max(1, a.length);
  console.log(`store saves: ${store.saves}, mean ${(store.totalMs / Math.max(1, store.saves)).toFixed(1)} ms, ` +
              `max ${store.maxMs.toFixed(1)} ms (a killed tab loses the frames after the last completed save)`);
  const window = 600;
  let worst = { at: 0, end: 0, ms: 0 };
  for (let i = 0; i + window <= sim.length; i += 30) {
    const m = mean(sim.slice(i, i + window));
    if (m > worst.ms) worst = { at: sim[i][0], end: sim[i + window - 1][0] + 1, ms: m };
  }
  console.log(`browser frame with the page's work (store copies): mean ${meanTurn(sim).toFixed(2)} ms`);
  console.log(`browser simulation: mean ${mean(sim).toFixed(2)} ms a frame over ${sim.length} frames of the level; ` +
              `busiest ${window} frames (${worst.at}..${worst.end}): ${worst.ms.toFixed(2)} ms a frame`);
  console.log(`browser level build (frame ${build[0]}, in the boot scene): ${build[3].toFixed(0)} ms`);

  // Native, the same frames of the same headless run: the wall time of a run to the window's end
  // less that of a run to its start (best of three each), per frame.
  const game = path.join(nativeBuild, 'app', 'splashbreak');
  if (fs.existsSync(game)) {
    const runTo = (frames) => {
      let best = Infinity;
      for (let i = 0; i < 3; i++) {
        const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'sb-figures-'));
        const t0 = process.hrtime.bigint();
        // The sound is mixed (into a file), as the page mixes it for the browser.
        execFileSync(game, ['--headless', '--autopilot', '--frames', String(frames), '--data-dir', dir,
                            '--audio-out', path.join(dir, 'sound.wav')],
                     { stdio: 'ignore', env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' } });
        best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
        fs.rmSync(dir, { recursive: true, force: true });
      }
      return best;
    };
    const native = (runTo(worst.end) - runTo(worst.at)) / (worst.end - worst.at);
    console.log(`busiest moment: native ${native.toFixed(2)} ms, browser ${worst.ms.toFixed(2)} ms a frame: ` +
                `${(worst.ms / native).toFixed(2)}x native (goal: at most 2x)`);
    // The whole level the same way: less at the mercy of one busy stretch of a loaded machine.
    const first = sim[0][0], end = sim[sim.length - 1][0] + 1;
    const nativeLevel = (runTo(end) - runTo(first)) / (end - first);
    console.log(`whole level (${first}..${end}): native ${nativeLevel.toFixed(2)} ms, browser ${mean(sim).toFixed(2)} ms a frame: ` +
                `${(mean(sim) / nativeLevel).toFixed(2)}x native`);
  } else {
    console.log(`no native ${game}: build it (bash scripts/build) for the comparison`);
  }
} finally {
  await browser.close();
  server.close();
}
