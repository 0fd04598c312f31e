// The browser build timed in each browser engine (Chromium, Firefox, WebKit, through the page
// tests' drivers): a 255-digit calculation in WebAssembly beside a BigInt square-and-multiply
// in the same page, in turns (their residues compared first); the time from the start of a
// load to the first prompt; a paste of 128 KiB and of 1 MiB of digits until the page answers
// the key after it; and the bytes the page loads, gzip-compressed.
//
// Usage (script/web --bench): node bench/web/bench.mjs BUILD_FOLDER [ENGINE...] (the web build,
// default build-web; every engine by default). The browsers' environment is browsers.mjs's.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const { serve } = await import(join(root, 'web/static_server.mjs'));
const { kEngines, launch } = await import(join(root, 'web/test/browsers.mjs'));

const build = resolve(process.argv[2] ?? join(root, 'build-web'));
const engines = process.argv.length > 3 ? process.argv.slice(3) : kEngines;
const kPromptX = ' introdurre x :';
const kTurns = 9;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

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
  ['255 digits, random (8 triples)', random],
  ['p = 10^252', [[random[0][0], '9'.repeat(255), '1' + '0'.repeat(252)]]],
  ['p = 10^252 + 1', [[random[0][0], '9'.repeat(255), '1' + '0'.repeat(251) + '1']]],
];

async function until(browser, condition, what, timeout = 20000, ...args) {
  const deadline = Date.now() + timeout;
  while (!(await browser.evaluate(condition, ...args))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(2);
  }
}

// Milliseconds per calculation, WebAssembly and BigInt taking turns, kTurns turns each.
async function calculations(browser, address) {
  await browser.goto(`${address}bench/`);
  await until(browser, () => window.benchReady === true, 'the bench page');
  const rows = [];
  for (const [name, triples] of shapes) {
    const wasm = [];
    const bigint = [];
    for (let turn = 0; turn < kTurns; ++turn) {
      let ours = 0;
      let theirs = 0;
      for (const [x, q, p] of triples) {
        const a = await browser.evaluate((...v) => window.bench.wasm(...v, 40), x, q, p);
        const b = await browser.evaluate((...v) => window.bench.bigint(...v, 40), x, q, p);
        if (a.residue !== b.residue) throw new Error(`residues differ for x=${x} q=${q} p=${p}`);
        ours += a.ms / triples.length;
        theirs += b.ms / triples.length;
      }
      wasm.push(ours);
      bigint.push(theirs);
    }
    const ratios = wasm.map((ms, turn) => ms / bigint[turn]);
    rows.push(`| ${name} | ${median(wasm).toFixed(2)} ms | ${median(bigint).toFixed(2)} ms | ` +
      `${median(ratios).toFixed(1)} |`);
  }
  return rows;
}

// From the start of the navigation to the first prompt on the terminal, nothing cached.
async function firstPrompts(browser, address) {
  const times = [];
  for (let load = 0; load < 10; ++load) {
    await browser.goto(`${address}page/`);
    await until(browser, () => performance.getEntriesByName('residuo-first-prompt').length > 0,
      'the first prompt');
    times.push(await browser.evaluate(() => performance.getEntriesByName('residuo-first-prompt')[0].startTime));
  }
  times.sort((a, b) => a - b);
  return `median ${times[5].toFixed(0)} ms, slowest ${times[9].toFixed(0)} ms`;
}

// From the paste's key to the page's answer to the key after it (Backspace, which takes the
// entry's last digit away once every pasted key has been taken).
async function paste(browser, address, length) {
  const times = [];
  for (let run = 0; run < 3; ++run) {
    await browser.goto(`${address}page/`);
    await until(browser, (prompt) => window.residuo?.terminal.buffer.active.getLine(3)
      .translateToString(true) === prompt, 'the first prompt', 20000, kPromptX);
    const text = '1234567890'.repeat(Math.ceil(length / 10)).slice(0, length);
    await browser.setClipboard(text);
    const start = Date.now();
    await browser.press('Control+v');
    await browser.press('Backspace');
    await until(browser, () => {
      const buffer = window.residuo.terminal.buffer.active;
      let entry = '';
      for (let row = 3; row < 8; ++row) entry += buffer.getLine(row).translateToString(true);
      return entry.length === ' introdurre x : '.length + 254;
    }, 'the answer', 60000);
    times.push(Date.now() - start);
  }
  return median(times);
}

const server = await serve(build, 0, { noStore: true });
const address = `http://127.0.0.1:${server.address().port}/`;
try {
  for (const engine of engines) {
    const browser = await launch(engine);
    try {
      await browser.viewport(1100, 700);
      console.log(`\n${engine}\n\n| shape | WebAssembly | BigInt | WebAssembly / BigInt |\n|---|---:|---:|---:|`);
      for (const row of await calculations(browser, address)) console.log(row);
      console.log(`\nfirst prompt after the start of the load: ${await firstPrompts(browser, address)} ` +
        '(10 loads from the loopback, nothing cached)');
      const small = await paste(browser, address, 128 << 10);
      const large = await paste(browser, address, 1 << 20);
      console.log(`paste of digits until the key after it is answered: 128 KiB ${small} ms, ` +
        `1 MiB ${large} ms (median of 3)`);
    } finally {
      await browser.close();
    }
  }

  const loaded = ['index.html', 'residuo-page.js', 'page-input.js', 'page-fit.js', 'favicon.svg',
    'xterm.js', 'xterm.css', 'residuo.js', 'residuo.wasm'];
  let total = 0;
  const sizes = loaded.map((name) => {
    const bytes = readFileSync(join(build, 'page', name));
    const gzip = gzipSync(bytes, { level: 9 }).length;
    total += gzip;
    return `${name} ${(bytes.length / 1024).toFixed(0)} KB (${(gzip / 1024).toFixed(1)} KB gzip)`;
  });
  console.log(`\nwhat the page loads: ${(total / 1024).toFixed(0)} KB gzip in all: ${sizes.join(', ')}`);
} finally {
  server.close();
}
