// Shared pieces of the browser tests and figures: the site served on 127.0.0.1, the system's
// chromium in a phone-sized touch context, and the console collected per page.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { serve } from '../serve.mjs';

export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

export function chromiumPath() {
  for (const p of [process.env.SB_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
    if (p && fs.existsSync(p)) return p;
  throw new Error('no chromium found (install Debian\'s chromium, or set SB_CHROMIUM)');
}

export async function launch() {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-quic', '--mute-audio',
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export async function site(dir) {
  const server = await serve(dir, 0, '127.0.0.1');
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A page whose console lines (text, type) are kept in page.lines; page errors count as errors.
export async function open(context, url) {
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => page.lines.push({ type: 'error', text: 'page error: ' + e.message }));
  await page.goto(url);
  return page;
}

// Start-up over `loads` fresh loads on a phone-sized touch context, in load order: for each, page
// load to the page's first drawn frame (boot, the boot screen: Module.sbFirstFrameMs) and to the
// first drawn frame of the level (level: Module.sbLevelFrameMs, the gameplay scene's first frame).
export async function startTimes(browser, url, loads = 3) {
  const starts = [];
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext(PHONE);
    const page = await open(context, url);
    await page.waitForFunction(() => window.Module && Module.sbLevelFrameMs > 0, null, { timeout: 60000 });
    starts.push(await page.evaluate(() => ({ boot: Module.sbFirstFrameMs, level: Module.sbLevelFrameMs })));
    await context.close();
  }
  return starts;
}

// Waits until a console line matches re; returns it.
export async function waitLine(page, re, timeoutMs = 60000) {
  const t0 = Date.now();
  for (;;) {
    const hit = page.lines.find((l) => re.test(l.text));
    if (hit) return hit;
    if (Date.now() - t0 > timeoutMs)
      throw new Error(`no console line matching ${re} within ${timeoutMs} ms; last lines:\n` +
                      page.lines.slice(-15).map((l) => `  [${l.type}] ${l.text}`).join('\n'));
    await page.waitForTimeout(100);
  }
}

export function errors(page) {
  return page.lines.filter((l) => l.type === 'error');
}

// Decodes an 8-bit RGB/RGBA PNG (what chromium's screenshots are) to {width, height, rgba}.
export function decodePng(buf) {
  let pos = 8, width = 0, height = 0, colorType = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) throw new Error('PNG bit depth ' + data[8] + ' not handled');
      colorType = data[9];
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const bpp = colorType === 6 ? 4 : colorType === 2 ? 3 : 0;
  if (!bpp) throw new Error('PNG colour type ' + colorType + ' not handled');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      out[(y * width + x) * 4] = line[x * bpp];
      out[(y * width + x) * 4 + 1] = line[x * bpp + 1];
      out[(y * width + x) * 4 + 2] = line[x * bpp + 2];
      out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

// Mean absolute difference (0..255) of two same-sized pictures over rows [y0, y1) as fractions.
export function meanDifference(a, b, y0 = 0, y1 = 1) {
  if (a.width !== b.width || a.height !== b.height) throw new Error('pictures of different sizes');
  const r0 = Math.floor(a.height * y0), r1 = Math.floor(a.height * y1);
  let sum = 0, n = 0;
  for (let i = r0 * a.width * 4; i < r1 * a.width * 4; i += 4) {
    for (let k = 0; k < 3; k++) sum += Math.abs(a.rgba[i + k] - b.rgba[i + k]);
    n += 3;
  }
  return sum / Math.max(1, n);
}
