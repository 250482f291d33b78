// The browser build's start-up for bench/run's table, as Google Benchmark JSON on stdout:
//   node bench/web_startup.mjs DIST
// BrowserFirstFrame: from the page's navigation to the first frame it drew (boot screen), over
// three fresh loads in headless chromium on a phone-sized touch context; the time is the median,
// first_ms the first load. Needs the site (bash scripts/web) and web/tests' node packages.
import path from 'node:path';
import { firstFrameTimes, launch, site } from '../web/tests/browser.mjs';

const dist = path.resolve(process.argv[2] || 'build-web/dist');
const { server, url } = await site(dist);
const browser = await launch();
let starts = [];
try {
  starts = await firstFrameTimes(browser, url, 3);
} finally {
  await browser.close();
  server.close();
}
const sorted = [...starts].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(JSON.stringify({
  benchmarks: [{
    name: 'BrowserFirstFrame', run_type: 'iteration', iterations: starts.length, real_time: median,
    cpu_time: median, time_unit: 'ms', first_ms: starts[0], label: 'page load to the first frame (boot screen)',
  }],
}));
