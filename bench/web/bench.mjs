// The browser build timed in headless chromium: a 255-digit calculation in WebAssembly beside a
// BigInt square-and-multiply in the same page (their residues compared first), the time from
// the page's load to the first prompt, and the bytes the page loads, gzip-compressed.
//
// Usage (script/web --bench): node bench/web/bench.mjs BUILD_FOLDER (the web build, default
// build-web). Environment: CHROMIUM (default /usr/bin/chromium).
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const require = createRequire(join(root, 'web/package.json'));
const puppeteer = require('puppeteer-core');
const { serve } = await import(join(root, 'web/static_server.mjs'));

const build = resolve(process.argv[2] ?? join(root, 'build-web'));
const kPromptX = ' introdurre x :';

// Seeded digits, so every run times the same numbers.
let seed = 0x5eed2023n;
function digits(length) {
  let text = '';
  while (text.length < length) {
    seed = (seed * 6364136223846793005n + 1442695040888963407n) & 0xffffffffffffffffn;
    text += String(Number(seed >> 33n) % 10);
  }
  return text.replace(/^0/, '1');
}
const random = Array.from({ length: 8 }, () => [digits(255), digits(255), digits(255)]);
const shapes = [
  ['255 (8 random triples)', random],
  ['p = 10^252', [[random[0][0], '9'.repeat(255), '1' + '0'.repeat(252)]]],
  ['p = 10^252 + 1', [[random[0][0], '9'.repeat(255), '1' + '0'.repeat(251) + '1']]],
];

const server = await serve(build);
const address = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'],
});
const page = await browser.newPage();

try {
  await page.goto(`${address}/bench/`);
  await page.waitForFunction(() => window.benchReady === true);
  console.log('| shape | wasm ms | BigInt ms | wasm / BigInt |\n|---|---:|---:|---:|');
  for (const [name, triples] of shapes) {
    let wasm = 0;
    let bigint = 0;
    for (const [x, q, p] of triples) {
      const ours = await page.evaluate((a, b, c) => window.bench.wasm(a, b, c, 300), x, q, p);
      const theirs = await page.evaluate((a, b, c) => window.bench.bigint(a, b, c, 300), x, q, p);
      if (ours.residue !== theirs.residue) throw new Error(`residues differ for x=${x} q=${q} p=${p}`);
      wasm += ours.ms / triples.length;
      bigint += theirs.ms / triples.length;
    }
    console.log(`| ${name} | ${wasm.toFixed(2)} | ${bigint.toFixed(2)} | ${(wasm / bigint).toFixed(1)} |`);
  }

  // From the start of the navigation to the prompt on the screen, the cache off so that every
  // load fetches and compiles everything.
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument((prompt) => {
    const poll = setInterval(() => {
      const line = window.residuo?.terminal?.buffer.active.getLine(3);
      if (line && line.translateToString(true) === prompt) {
        window.firstPrompt = performance.now();
        clearInterval(poll);
      }
    }, 1);
  }, kPromptX);
  const times = [];
  for (let load = 0; load < 10; ++load) {
    await page.goto(`${address}/page/`);
    await page.waitForFunction(() => window.firstPrompt !== undefined, { timeout: 10000 });
    times.push(await page.evaluate(() => window.firstPrompt));
  }
  times.sort((a, b) => a - b);
  console.log(`\nfirst prompt after the start of the load: median ${times[5].toFixed(0)} ms, ` +
    `slowest ${times[9].toFixed(0)} ms (10 loads from the loopback, no cache)`);

  const loaded = ['index.html', 'residuo-page.js', 'xterm.js', 'xterm.css', 'residuo.js', 'residuo.wasm'];
  let total = 0;
  const sizes = loaded.map((name) => {
    const bytes = readFileSync(join(build, 'page', name));
    const gzip = gzipSync(bytes, { level: 9 }).length;
    total += gzip;
    return `${name} ${(bytes.length / 1024).toFixed(0)} KB (${(gzip / 1024).toFixed(0)} KB gzip)`;
  });
  console.log(`\nwhat the page loads: ${(total / 1024).toFixed(0)} KB gzip in all: ${sizes.join(', ')}`);
} finally {
  await browser.close();
  server.close();
}
