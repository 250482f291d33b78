// The browser build's start-up for bench/run's table, as Google Benchmark JSON on stdout:
//   node bench/web_startup.mjs DIST
// BrowserStartup: from the page's navigation to the first drawn frame of the level (the gameplay
// scene's first frame, as bench_startup's native rows end), over three fresh loads in headless
// chromium on a phone-sized touch context; the time is the median, first_ms the first load,
// boot_ms (median) to the boot screen's first frame. Needs the site (bash scripts/web) and
// web/tests' node packages.
import path from 'node:path';
import { startTimes, launch, site } from '../web/tests/browser.mjs';

const dist = path.resolve(process.argv[2] || 'build-web/dist');
const { server, url } = await site(dist);
const browser = await launch();
let starts = [];
try {
  starts = await startTimes(browser, url, 3);
} finally {
  await browser.close();
  server.close();
}
const median = (ms) => [...ms].sort((a, b) => a - b)[Math.floor(ms.length / 2)];
const level = median(starts.map((s) => s.level));
console.log(JSON.stringify({
  benchmarks: [{
    name: 'BrowserStartup', run_type: 'iteration', iterations: starts.length, real_time: level, cpu_time: level,
    time_unit: 'ms', first_ms: starts[0].level, boot_ms: median(starts.map((s) => s.boot)),
    label: 'page load to the level\'s first frame',
  }],
}));
