// The page in headless chromium, driven by real key events through puppeteer-core: the
// dialogue, the editing keys (the terminal tests' table), colours read from xterm.js's buffer,
// random calculations checked by GMP, the error paths, the break stop, the
// end and a second run, the transcript, the repaint, the screen reader's DOM.
//
// Environment: RESIDUO_PAGE (the page folder, default build-web/page), RESIDUO_GMP_POWM (GMP's
// residues, tests/web/gmp_powm of the native build, default build/tests/web/gmp_powm),
// CHROMIUM (default /usr/bin/chromium), RESIDUO_TEST_SEED (the random cases' seed, printed
// either way).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from './static_server.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const pageFolder = resolve(process.env.RESIDUO_PAGE ?? join(root, 'build-web/page'));
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const gmpPowm = resolve(process.env.RESIDUO_GMP_POWM ?? join(root, 'build/tests/web/gmp_powm'));
const transcripts = join(root, 'tests/e2e/transcripts');

const kPromptX = ' introdurre x :';
const kTitle = '------------------- calcolo del residuo di x^q (mod p) -------------------------';

// ---- the browser and the page's screen -------------------------------------------------------

let server;
let browser;
let page;
let address;
let errors = [];

before(async () => {
  assert.ok(existsSync(join(pageFolder, 'index.html')), `no page in ${pageFolder}: script/web --build`);
  assert.ok(existsSync(chromium), `no browser at ${chromium}: script/bootstrap web`);
  server = await serve(pageFolder);
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 700 });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('404')) errors.push(message.text());
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A fresh page and program, at x's prompt.
async function load() {
  errors = [];
  await page.goto(address, { waitUntil: 'load' });
  await waitForLine((lines) => lines[3] === kPromptX);
}

// The 25 lines the terminal shows, blanks at their ends cut.
function screenLines() {
  return page.evaluate(() => {
    const buffer = window.residuo.terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < window.residuo.terminal.rows; ++row)
      lines.push(buffer.getLine(buffer.viewportY + row).translateToString(true));
    return lines;
  });
}

async function waitForLine(condition, what = 'the screen', timeout = 5000) {
  const deadline = Date.now() + timeout;
  let lines = [];
  while (Date.now() < deadline) {
    lines = await screenLines();
    if (condition(lines)) return lines;
    await sleep(20);
  }
  assert.fail(`timed out waiting for ${what}; the screen:\n${lines.join('\n')}`);
}

async function waitFor(condition, what, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await sleep(20);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const waitForText = (text, timeout) =>
  waitForLine((lines) => lines.some((line) => line.includes(text)), `"${text}"`, timeout);

// Keys as a keyboard types them: text, or named keys with modifiers ("Control+ArrowLeft").
async function press(combination) {
  const keys = combination.split('+');
  const main = keys.pop();
  for (const modifier of keys) await page.keyboard.down(modifier);
  await page.keyboard.press(main);
  for (const modifier of keys.reverse()) await page.keyboard.up(modifier);
}
const type = (text) => page.keyboard.type(text);

// A paste from the clipboard into the terminal, as the browser delivers it.
function paste(text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.querySelector('.xterm-helper-textarea').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// A keypad digit with NumLock on: the key event carries its text, as a keyboard's does.
async function keypad(digit) {
  const session = await page.createCDPSession();
  const event = { key: digit, code: `Numpad${digit}`, windowsVirtualKeyCode: 96 + Number(digit),
                  location: 3 };
  await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: digit, ...event });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  await session.detach();
}

// The palette colour of a cell (row and column from 0).
function colourAt(row, column) {
  return page.evaluate((r, c) => {
    const buffer = window.residuo.terminal.buffer.active;
    const cell = buffer.getLine(buffer.viewportY + r).getCell(c);
    return cell.isFgPalette() ? cell.getFgColor() : -1;
  }, row, column);
}

function cursor() {
  return page.evaluate(() => {
    const core = window.residuo.terminal._core;
    const buffer = window.residuo.terminal.buffer.active;
    return { row: buffer.cursorY, column: buffer.cursorX, hidden: core.coreService.isCursorHidden,
             style: core.coreService.decPrivateModes.cursorStyle ?? core.optionsService.rawOptions.cursorStyle };
  });
}

const state = () => page.evaluate(() => ({ running: window.residuo.running,
  status: window.residuo.status, runs: window.residuo.runs, bells: window.residuo.bells }));

async function waitForEnd() {
  await waitFor(async () => !(await state()).running, 'the end of the program');
  return state();
}

// ---- random numbers and their residues ------------------------------------------------------

let seed = BigInt(process.env.RESIDUO_TEST_SEED ?? Math.floor(Math.random() * 2 ** 52));
console.log(`random cases: RESIDUO_TEST_SEED=${seed}`);
function below(limit) {
  // xorshift64*, enough for test cases.
  seed ^= seed >> 12n; seed ^= (seed << 25n) & 0xffffffffffffffffn; seed ^= seed >> 27n;
  return Number(((seed * 0x2545f4914f6cdd1dn) & 0xffffffffffffffffn) % BigInt(limit));
}
function randomNumber() {
  const length = 1 + below(255);
  let text = String(1 + below(9));
  while (text.length < length) text += String(below(10));
  return text === '1' ? '2' : text;
}

// The residue's digits as the screen shows them: after "RESIDUO :", over as many lines as
// it takes, up to the empty line before its digit count.
function residueOf(lines) {
  const start = lines.findIndex((line) => line.startsWith('RESIDUO :'));
  assert.notEqual(start, -1, lines.join('\n'));
  let digits = lines[start].slice('RESIDUO :'.length).trim();
  for (let row = start + 1; row < lines.length && lines[row] !== ''; ++row) digits += lines[row].trim();
  return digits;
}

// ---- the tests ---------------------------------------------------------------------------------

describe('the page', () => {
  test('shows the banner and the prompt in their colours, the underline cursor after it', async () => {
    await load();
    const lines = await screenLines();
    assert.equal(lines[1], kTitle);
    assert.equal(await colourAt(1, 0), 15);       // bright white
    assert.equal(await colourAt(3, 1), 9);        // light red (SGR 91)
    const shown = await cursor();
    assert.deepEqual([shown.row, shown.column, shown.hidden, shown.style], [3, 16, false, 'underline']);
    const theme = await page.evaluate(() => window.residuo.terminal.options.theme);
    assert.equal(theme.black, theme.background);
    assert.deepEqual([theme.brightRed, theme.brightGreen, theme.brightYellow, theme.brightCyan],
      ['#ff5555', '#55ff55', '#ffff55', '#55ffff']);
  });

  test('a calculation: the colours of q, p and the residue; the screen reader reads it', async () => {
    await load();
    await type('5\r3\r13\r');
    const lines = await waitForText('se vuoi uscire');
    assert.equal(residueOf(lines), '8');
    const row = (start) => lines.findIndex((line) => line.startsWith(start));
    assert.equal(await colourAt(row(' introdurre q'), 1), 10);   // light green
    assert.equal(await colourAt(row(' introdurre p'), 1), 11);   // yellow (SGR 93)
    assert.equal(await colourAt(row('RESIDUO'), 0), 14);         // light cyan (SGR 96)
    assert.equal(await colourAt(row('tempo di calcolo'), 0), 15);
    // The accessibility tree follows the screen a moment later.
    const deadline = Date.now() + 2000;
    let spoken = '';
    while (!/RESIDUO :\s+8/.test(spoken) && Date.now() < deadline) {
      await sleep(50);
      spoken = await page.$$eval('.xterm-accessibility-tree > div', (rows) =>
        rows.map((element) => element.textContent).join('\n'));
    }
    assert.match(spoken, /RESIDUO :\s+8/);
    assert.match(spoken, /introdurre p = 13/);
  });

  test('the terminal scales to the window, 80 columns whole, and a click gives it the keys', async () => {
    await load();
    const screenBox = () => page.evaluate(() => {
      const box = document.querySelector('.xterm-screen').getBoundingClientRect();
      const room = document.getElementById('screen').getBoundingClientRect();
      return { width: box.width, right: box.right, bottom: box.bottom, roomRight: room.right,
               roomBottom: room.bottom };
    });
    const large = await screenBox();
    await page.setViewport({ width: 640, height: 400 });
    await waitFor(async () => (await screenBox()).width < large.width, 'a smaller terminal');
    await sleep(100);
    const small = await screenBox();
    assert.ok(small.right <= small.roomRight && small.bottom <= small.roomBottom + 1,
      JSON.stringify(small));
    assert.ok(small.width > 0.8 * (640 - 16), `the terminal takes ${small.width} of 640 pixels`);
    await page.setViewport({ width: 1100, height: 700 });

    await page.evaluate(() => document.activeElement.blur());
    await page.click('#screen');
    await type('7');
    await waitForLine((lines) => lines[3] === `${kPromptX} 7`, 'the key after the click');
  });

  // A host's answer for the program's .wasm, in place of the loopback server's.
  async function withWasmAnswer(answer, body) {
    await page.setRequestInterception(true);
    const handler = (request) => (request.url().endsWith('.wasm') ? request.respond(answer)
      : request.continue());
    page.on('request', handler);
    try {
      await body();
    } finally {
      page.off('request', handler);
      await page.setRequestInterception(false);
    }
  }

  test('without its program the page says why instead of showing nothing', async () => {
    await withWasmAnswer({ status: 404 }, async () => {
      await page.goto(address, { waitUntil: 'load' });
      await waitFor(async () => (await page.$eval('#status', (e) => e.textContent)) !== '',
        'the message');
      assert.match(await page.$eval('#status', (e) => e.textContent), /Il programma non si carica/);
    });
  });

  test('a host that serves the .wasm file without its type still gets the program', async () => {
    const wasm = readFileSync(join(pageFolder, 'residuo.wasm'));
    await withWasmAnswer({ status: 200, contentType: 'application/octet-stream', body: wasm },
      async () => {
        await page.goto(address, { waitUntil: 'load' });
        await waitForLine((lines) => lines[3] === kPromptX, 'the first prompt');
      });
  });

  test('30 random calculations of 1 to 255 digits give the residues GMP gives', async () => {
    const cases = Array.from({ length: 30 }, () => [randomNumber(), randomNumber(), randomNumber()]);
    assert.ok(existsSync(gmpPowm), `no ${gmpPowm}: script/web --test builds it`);
    const residues = execFileSync(gmpPowm, { input: cases.map((c) => c.join(' ')).join('\n') })
      .toString().trim().split('\n');
    assert.equal(residues.length, cases.length);
    await load();
    for (const [i, [x, q, p]] of cases.entries()) {
      // The digits pasted, as a user would bring a long number, the Enters as key presses.
      for (const number of [x, q, p]) {
        await paste(number);
        await press('Enter');
      }
      const lines = await waitForText('se vuoi uscire');
      assert.equal(residueOf(lines), residues[i], `x=${x} q=${q} p=${p}`);
      await type('s\r');
      await waitForLine((shown) => shown[3] === kPromptX, 'the next calculation');
    }
    assert.deepEqual(errors, []);
  });
});

// The terminal tests' table of the line entry's keys, as key events; a "#" typed last shows
// where the cursor was. Only Up rings the bell: Ctrl+L and Ctrl+Z are the device's own keys.
const kEditCases = [
  ['typing', ['1', '2', '3'], '123#'],
  ['Backspace', ['1', '2', '3', 'Backspace'], '12#'],
  ['Left then overwrite', ['1', '2', '3', 'ArrowLeft'], '12#'],
  ['Left, Right', ['1', '2', '3', 'ArrowLeft', 'ArrowRight'], '123#'],
  ['Home', ['1', '2', '3', 'Home'], '#23'],
  ['Home, End', ['1', '2', '3', 'Home', 'End'], '123#'],
  ['Del', ['1', '2', '3', 'Home', 'Delete'], '#3'],
  ['Ins', ['1', '2', '3', 'Home', 'Insert'], '#123'],
  ['Ctrl+R', ['1', '2', '3', 'Control+k', 'Control+r'], '#123'],
  ['Ctrl+Left', ['1', '2', ' ', '3', '4', 'Control+ArrowLeft'], '12 #4'],
  ['Ctrl+Right', ['1', '2', ' ', '3', '4', 'Home', 'Control+ArrowRight'], '12 #4'],
  ['Ctrl+End', ['1', '2', '3', '4', '5', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Control+End'], '12#'],
  ['Esc', ['1', '2', '3', 'Escape', 'wait'], '#'],
  ['Ctrl+U', ['1', '2', '3', 'Control+u'], '#'],
  ['Tab', ['1', '2', 'Tab'], '12      #'],
  ['F5 is ignored', ['1', '2', 'F5'], '12#'],
  ['Up is refused', ['1', '2', 'ArrowUp'], '12#', 1],
  ['Ctrl+L repaints', ['1', '2', 'Control+l', '3'], '123#'],
  ['Ctrl+Z does nothing', ['1', '2', 'Control+z', '3'], '123#'],
  ['keypad digits', ['1', 'keypad7', 'keypad0'], '170#'],
];

describe('the line entry\'s keys', () => {
  for (const [what, keys, entry, bells = 0] of kEditCases) {
    test(what, async () => {
      await load();
      for (const key of keys) {
        if (key === 'wait') await sleep(150);  // Esc is known once nothing follows it
        else if (key.startsWith('keypad')) await keypad(key.slice('keypad'.length));
        else await press(key);
      }
      await type('#');
      const lines = await waitForLine((shown) => shown[3].includes('#'), 'the marker');
      assert.equal(lines[3], `${kPromptX} ${entry}`);
      const shown = await cursor();
      assert.equal(shown.column, lines[3].indexOf('#') + 1);
      assert.equal((await state()).bells, bells);
    });
  }

  test('Ins switches to the block cursor; moving switches back to the underline', async () => {
    await load();
    await type('12');
    await press('Insert');
    await waitFor(async () => (await cursor()).style === 'block', 'the block cursor');
    await press('ArrowLeft');
    await waitFor(async () => (await cursor()).style === 'underline', 'the underline cursor');
    assert.equal((await cursor()).column, 17);
  });

  test('a key the entry refuses rings the bell', async () => {
    await load();
    const before = (await state()).bells;
    await press('ArrowUp');
    await type('#');
    await waitForText('#');
    assert.equal((await state()).bells, before + 1);
  });
});

describe('errors, the break stop and the end', () => {
  test('a value below 2 is refused on its line and asked for again', async () => {
    await load();
    await type('1\r');
    const lines = await waitForLine((shown) => shown[5] === kPromptX, 'the prompt again');
    assert.equal(lines[3], ' introdurre x : 1   devi introdurre un valore di x maggiore di 1');
    assert.equal(await colourAt(3, 20), 11);  // the message in yellow
  });

  test('a digit error waits for a key, then asks again at the top of a clear screen', async () => {
    await load();
    await type('12a\r');
    await waitForText('hai digitato in modo non corretto');
    assert.equal((await cursor()).hidden, true);
    await type('z');
    const lines = await waitForLine((shown) => shown[0] === kPromptX, 'the prompt on a clear screen');
    assert.deepEqual(lines.slice(1), Array(24).fill(''));
  });

  test('Ctrl+C is the break stop: any key then ends the session with status 130', async () => {
    await load();
    await type('12');
    await press('Control+c');
    const lines = await waitForText('Hit any key to return to system');
    assert.equal(lines[3], `${kPromptX} 12*Break*`);
    await sleep(450);  // keys during the pause are dropped
    await type('x');
    assert.equal((await waitForEnd()).status, 130);
  });

  test('the end keeps the session in the scrollback; Enter starts a second run', async () => {
    await load();
    await type('5\r3\r13\rs\r7\r2\r10\r');
    await waitForText('RESIDUO :       9');
    await type('\r');
    const ended = await waitForEnd();
    assert.equal(ended.status, 0);
    const history = await page.evaluate(() => {
      const buffer = window.residuo.terminal.buffer.active;
      const lines = [];
      for (let row = 0; row < buffer.length; ++row) lines.push(buffer.getLine(row).translateToString(true));
      return lines;
    });
    // Both calculations, the first screen before the second.
    const first = history.findIndex((line) => line === 'RESIDUO :       8');
    const second = history.findIndex((line) => line === 'RESIDUO :       9');
    assert.ok(first >= 0 && second > first, history.join('\n'));
    assert.ok(history.length > 25);
    // The 80 columns whole beside the scrollbar that the scrollback brings.
    const fits = await page.evaluate(() => {
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const bar = document.querySelector('.xterm-scrollable-element .scrollbar.vertical');
      const left = bar ? bar.getBoundingClientRect().left : window.innerWidth;
      return screen.right <= Math.min(left, window.innerWidth);
    });
    assert.ok(fits, 'the 80 columns are cut');
    assert.equal((await cursor()).hidden, true);
    await page.screenshot({ path: join(pageFolder, '..', 'page-end.png') });

    await type('\r');
    await waitForLine((lines) => lines[3] === kPromptX, 'the second run');
    const now = await state();
    assert.deepEqual([now.running, now.runs], [true, 2]);
    await type('2\r10\r1000\r');
    assert.equal(residueOf(await waitForText('se vuoi uscire')), '24');
  });

  test('the transcript to download is the pipe\'s, and the link gives it', async () => {
    await load();
    await type('5\r3\r13\r\r');
    await waitForEnd();
    const expected = readFileSync(join(transcripts, 'simple.txt'), 'utf8');
    const mask = (text) => text.replace(/^tempo di calcolo:.* secondi$/m, 'tempo di calcolo: <number> secondi');
    assert.equal(mask(await page.evaluate(() => window.residuo.transcript())), expected);

    const folder = mkdtempSync(join(tmpdir(), 'residuo-download-'));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.click('#download');
    const deadline = Date.now() + 5000;
    while (!readdirSync(folder).includes('residuo.txt') && Date.now() < deadline) await sleep(50);
    await session.detach();
    assert.equal(mask(readFileSync(join(folder, 'residuo.txt'), 'utf8')), expected);
  });

  test('Ctrl+L paints the whole screen again', async () => {
    await load();
    await type('12');
    await page.evaluate(() => window.residuo.terminal.write('\x1b[2J\x1b[H spoiled'));
    await waitForText('spoiled');
    await press('Control+l');
    const lines = await waitForLine((shown) => shown[1] === kTitle, 'the repainted screen');
    assert.equal(lines[3], `${kPromptX} 12`);
    assert.ok(!lines.join('\n').includes('spoiled'));
  });
});
