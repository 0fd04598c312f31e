// The page in one browser engine (RESIDUO_BROWSER: chromium, firefox or webkit; script/web
// --test runs it in each), driven by real key events through the drivers of browsers.mjs: the
// dialogue, the editing keys (the terminal tests' table), colours and cursors read from the
// screen's pixels, random calculations checked by GMP, the error paths, the break stop, the end
// and a second run, the keys kept from the browser, copying and pasting, a paste of a MiB, the
// transcript at any time, the copy control of the residue, the screen reader's DOM and what it
// announces, small windows and zoom, and the page opened as a file.
//
// Environment: RESIDUO_BROWSER (default chromium), RESIDUO_PAGE (the page folder, default
// build-web/page), RESIDUO_GMP_POWM (GMP's residues, tests/web/gmp_powm of the native build,
// default build/tests/web/gmp_powm), RESIDUO_TEST_SEED (the random cases' seed, printed either
// way); the browsers' own in browsers.mjs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from './browsers.mjs';
import { readPng } from './png.mjs';
import { serve } from '../static_server.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const engine = process.env.RESIDUO_BROWSER ?? 'chromium';
const pageFolder = resolve(process.env.RESIDUO_PAGE ?? join(root, 'build-web/page'));
const gmpPowm = resolve(process.env.RESIDUO_GMP_POWM ?? join(root, 'build/tests/web/gmp_powm'));
const transcripts = join(root, 'tests/e2e/transcripts');

const kPromptX = ' introdurre x :';
const kTitle = '------------------- calcolo del residuo di x^q (mod p) -------------------------';
const kLargeWindow = [1100, 700];

// ---- the browser and the page's screen -------------------------------------------------------

let server;
let browser;
let address;

before(async () => {
  assert.ok(existsSync(join(pageFolder, 'index.html')), `no page in ${pageFolder}: script/web --build`);
  server = await serve(pageFolder);
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch(engine);
  await browser.viewport(...kLargeWindow);
});

after(async () => {
  await browser?.close();
  server?.close();
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A fresh page and program (under `view`, one of the server's), at x's prompt.
async function load(view = '') {
  await browser.goto(address + view);
  await waitForLine((lines) => lines[3] === kPromptX, 'the first prompt');
}

// The 25 lines the terminal shows, blanks at their ends cut.
function screenLines() {
  return browser.evaluate(() => {
    const buffer = window.residuo.terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < window.residuo.terminal.rows; ++row)
      lines.push(buffer.getLine(buffer.viewportY + row).translateToString(true));
    return lines;
  });
}

async function waitFor(condition, what, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

async function waitForLine(condition, what = 'the screen', timeout = 5000) {
  let lines = [];
  try {
    await waitFor(async () => condition(lines = await screenLines()), what, timeout);
  } catch (error) {
    error.message += `; the screen:\n${lines.join('\n')}`;
    throw error;
  }
  return lines;
}

const waitForText = (text, timeout) =>
  waitForLine((lines) => lines.some((line) => line.includes(text)), `"${text}"`, timeout);

const press = (combination) => browser.press(combination);
const type = (text) => browser.type(text);

// A paste from the clipboard, as the user's Ctrl+V brings it.
async function paste(text) {
  await browser.setClipboard(text);
  await press('Control+v');
}

// The palette colour of a cell (row and column from 0), as the terminal holds it.
function colourAt(row, column) {
  return browser.evaluate((r, c) => {
    const buffer = window.residuo.terminal.buffer.active;
    const cell = buffer.getLine(buffer.viewportY + r).getCell(c);
    return cell.isFgPalette() ? cell.getFgColor() : -1;
  }, row, column);
}

// The colours of the pixels of cells (row and column from 0) as the browser shows them.
async function cellPixels() {
  // What the terminal holds is painted at the next frame.
  await browser.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const box = await browser.evaluate(() => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    return { left: screen.left, top: screen.top, width: screen.width / 80, height: screen.height / 25,
             ratio: window.devicePixelRatio };
  });
  const image = readPng(await browser.screenshot());
  const scale = image.width / (await browser.evaluate(() => window.innerWidth));
  return (row, column) => {
    const colours = new Map();
    const x0 = Math.round((box.left + column * box.width) * scale);
    const y0 = Math.round((box.top + row * box.height) * scale);
    const x1 = Math.round((box.left + (column + 1) * box.width) * scale);
    const y1 = Math.round((box.top + (row + 1) * box.height) * scale);
    const rows = [];
    for (let y = y0; y < y1; ++y) {
      const line = [];
      for (let x = x0; x < x1; ++x) {
        const colour = image.at(x, y);
        colours.set(colour, (colours.get(colour) ?? 0) + 1);
        line.push(colour);
      }
      rows.push(line);
    }
    return { colours, rows };
  };
}

function cursor() {
  return browser.evaluate(() => {
    const core = window.residuo.terminal._core;
    const buffer = window.residuo.terminal.buffer.active;
    return { row: buffer.cursorY, column: buffer.cursorX, hidden: core.coreService.isCursorHidden,
             style: core.coreService.decPrivateModes.cursorStyle ?? core.optionsService.rawOptions.cursorStyle };
  });
}

const state = () => browser.evaluate(() => ({ running: window.residuo.running,
  status: window.residuo.status, runs: window.residuo.runs, bells: window.residuo.bells }));

async function waitForEnd() {
  await waitFor(async () => !(await state()).running, 'the end of the program');
  return state();
}

const statusText = () => browser.evaluate(() => document.getElementById('status').textContent);

async function assertNoPageErrors() {
  assert.deepEqual(await browser.pageErrors(), []);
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

function powMod(base, exponent, modulus) {
  let result = 1n;
  for (base %= modulus; exponent > 0n; exponent >>= 1n) {
    if (exponent & 1n) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

// The residue's digits as the screen shows them: after "RESIDUO :", over as many lines as it
// takes, up to the empty line before its digit count.
function residueOf(lines) {
  const start = lines.findIndex((line) => line.startsWith('RESIDUO :'));
  assert.notEqual(start, -1, lines.join('\n'));
  let digits = lines[start].slice('RESIDUO :'.length).trim();
  for (let row = start + 1; row < lines.length && lines[row] !== ''; ++row) digits += lines[row].trim();
  return digits;
}

// The entry at x's prompt as the screen shows it, over as many lines as it takes.
function entryOf(lines) {
  let text = lines[3].slice(kPromptX.length + 1);
  for (let row = 4; row < lines.length && lines[row] !== ''; ++row) text += lines[row];
  return text;
}

const mask = (text) => text.replace(/^tempo di calcolo:.* secondi$/m, 'tempo di calcolo: <number> secondi');

// ---- the tests ---------------------------------------------------------------------------------

describe(`the page in ${engine}`, () => {
  test('shows the banner and the prompt in their colours, the underline cursor after it', async () => {
    await load();
    const lines = await screenLines();
    assert.equal(lines[1], kTitle);
    assert.equal(await colourAt(1, 0), 15);       // bright white
    assert.equal(await colourAt(3, 1), 9);        // light red (SGR 91)
    const shown = await cursor();
    assert.deepEqual([shown.row, shown.column, shown.hidden, shown.style], [3, 16, false, 'underline']);
    const theme = await browser.evaluate(() => window.residuo.terminal.options.theme);
    assert.equal(theme.black, theme.background);
    assert.deepEqual([theme.brightRed, theme.brightGreen, theme.brightYellow, theme.brightCyan],
      ['#ff5555', '#55ff55', '#ffff55', '#55ffff']);
  });

  test('the colours and the cursor as the browser paints them', async () => {
    await load();
    // Each cell's glyph is painted in its colour on the black of the page; nothing else shows.
    const painted = (pixels, what, at, colour) => {
      const { colours } = pixels(...at);
      assert.ok(colours.has(colour), `${what}: ${[...colours.keys()].join(' ')}`);
      assert.ok(colours.get('#000000') > colours.get(colour), `${what} on black`);
    };
    let pixels = await cellPixels();
    painted(pixels, 'the title', [1, 30], '#ffffff');
    painted(pixels, 'x', [3, 2], '#ff5555');
    // The underline cursor after the prompt: its lowest rows lit, its middle dark; Ins makes it
    // a block, lit in the middle.
    const lit = (line) => line.filter((colour) => colour === '#aaaaaa').length;
    let cell = pixels(3, 16).rows;
    assert.ok(lit(cell[cell.length - 1]) >= cell[0].length - 2, `underline: ${cell.at(-1).join(' ')}`);
    assert.equal(lit(cell[cell.length >> 1]), 0);
    await press('Insert');
    await waitFor(async () => (await cursor()).style === 'block', 'the block cursor');
    await waitFor(async () => {
      cell = (await cellPixels())(3, 16).rows;
      return lit(cell[cell.length >> 1]) >= cell[0].length - 2;
    }, 'the block painted');
    await type('5\r3\r13\r');
    const lines = await waitForText('se vuoi uscire');
    const row = (start) => lines.findIndex((line) => line.startsWith(start));
    pixels = await cellPixels();
    painted(pixels, 'q', [row(' introdurre q'), 2], '#55ff55');
    painted(pixels, 'p', [row(' introdurre p'), 2], '#ffff55');
    painted(pixels, 'the residue', [row('RESIDUO'), 1], '#55ffff');
    painted(pixels, 'the time', [row('tempo di calcolo'), 1], '#ffffff');
  });

  test('a calculation; the screen reader\'s rows hold the screen\'s lines', async () => {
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
    const tree = () => browser.evaluate(() => [...document.querySelectorAll(
      '.xterm-accessibility-tree > div')].map((element) => element.textContent.replace(/\u00a0/g, '')));
    await waitFor(async () => JSON.stringify((await tree()).map((text) => text.trimEnd())) ===
      JSON.stringify(await screenLines()), 'the rows of the accessibility tree');
  });

  test('the screen reader hears what is new, not the whole line again at every key', async () => {
    await load();
    await browser.evaluate(() => {
      const region = document.querySelector('.xterm-accessibility .live-region');
      window.announced = [];
      let last = '';
      new MutationObserver(() => {
        const now = region.textContent;
        if (now.startsWith(last)) {
          if (now.length > last.length) window.announced.push(now.slice(last.length));
        } else if (now !== '') {
          window.announced.push(now);
        }
        last = now;
      }).observe(region, { childList: true, characterData: true, subtree: true });
    });
    const p = '340282366920938463463374607431768211507';
    await type('3\r1000\r');
    await waitForText(' introdurre p =');
    await type(p);
    await waitForLine((lines) => lines.some((line) => line.endsWith(p)), 'the 39 digits');
    await type('\r');
    await waitForText('se vuoi uscire');
    // The live region follows the screen at most once a second.
    const heardSoFar = async () => (await browser.evaluate(() => window.announced)).join('');
    await waitFor(async () => (await heardSoFar()).includes('se vuoi uscire'), 'the question heard');
    const heard = await heardSoFar();
    assert.equal(heard.split('introdurre p =').length - 1, 1, heard);
    assert.ok(heard.split('introdurre x :').length - 1 <= 1, heard);
    assert.match(heard, /RESIDUO :\s+215260759498095060164994204578713235147/);
    assert.ok(heard.length < 1000, `${heard.length} characters: ${heard}`);
  });

  test('text a soft keyboard inserts without key events reaches the entry', async () => {
    await load();
    await browser.insertText('7');
    await waitForLine((lines) => lines[3] === `${kPromptX} 7`, 'the inserted digit');
    await type('8');
    await waitForLine((lines) => lines[3] === `${kPromptX} 78`, 'a typed digit after it, once');
  });

  test('an input method\'s composition reaches the entry once, the keys after it too', async () => {
    await load();
    await browser.compose('123');
    await waitForLine((lines) => lines[3] === `${kPromptX} 123`, 'the composed digits');
    await type('4');
    await waitForLine((lines) => lines[3] === `${kPromptX} 1234`, 'a typed digit after them');
  });

  test('the terminal scales to the window, 80 columns whole, and a click gives it the keys', async () => {
    await load();
    const screenBox = () => browser.evaluate(() => {
      const box = document.querySelector('.xterm-screen').getBoundingClientRect();
      const room = document.getElementById('screen').getBoundingClientRect();
      return { width: box.width, right: box.right, bottom: box.bottom, roomRight: room.right,
               roomBottom: room.bottom };
    });
    const large = await screenBox();
    await browser.viewport(640, 400);
    await waitFor(async () => (await screenBox()).width < large.width, 'a smaller terminal');
    await sleep(100);
    const small = await screenBox();
    assert.ok(small.right <= small.roomRight && small.bottom <= small.roomBottom + 1,
      JSON.stringify(small));
    assert.ok(small.width > 0.8 * (640 - 16), `the terminal takes ${small.width} of 640 pixels`);
    await browser.viewport(...kLargeWindow);

    await browser.evaluate(() => document.activeElement.blur());
    await browser.click('#screen');
    await type('7');
    await waitForLine((lines) => lines[3] === `${kPromptX} 7`, 'the key after the click');
  });

  test('a phone\'s width keeps a readable font and the cursor\'s column in view', async () => {
    await load();
    // MiniBrowser's window is no narrower than its toolbar: it may be a little wider.
    const [width] = await browser.viewport(390, 844);
    try {
      await waitFor(async () => (await browser.evaluate(() => window.innerWidth)) === width, 'the width');
      const inView = () => browser.evaluate(() => {
        const buffer = window.residuo.terminal.buffer.active;
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        const room = document.getElementById('screen').getBoundingClientRect();
        const left = screen.left + buffer.cursorX * screen.width / 80;
        return { font: window.residuo.fontSize, left, right: left + screen.width / 80,
                 roomLeft: room.left, roomRight: room.right, wide: screen.width };
      });
      await waitFor(async () => (await inView()).font >= 10, 'a readable font');
      await type('1234567890'.repeat(6));
      await waitForLine((lines) => lines[3].endsWith('7890'), 'sixty digits');
      await waitFor(async () => {
        const shown = await inView();
        return shown.left >= shown.roomLeft && shown.right <= shown.roomRight && shown.font >= 10;
      }, 'the cursor in view at column 76');
      assert.ok((await inView()).wide > width, 'the screen wider than the window: it scrolls');
      await press('Home');
      await waitFor(async () => {
        const shown = await inView();
        return shown.left >= shown.roomLeft && shown.right <= shown.roomRight;
      }, 'the cursor in view at column 16');
    } finally {
      await browser.viewport(...kLargeWindow);
    }
  });

  test('the browser\'s zoom enlarges the text', async () => {
    await load();
    // The font in the screen's pixels: the page's CSS pixels grow with the zoom.
    const shown = async () => {
      const [font, width] = await browser.evaluate(() => [window.residuo.fontSize, window.innerWidth]);
      return font * readPng(await browser.screenshot()).width / width;
    };
    const before = await shown();
    try {
      await browser.zoom(2);
      await waitFor(async () => (await shown()) > 1.5 * before, 'a larger font');
    } finally {
      await browser.zoom(1);
    }
    await waitFor(async () => Math.abs((await shown()) - before) < 1, 'the font as before');
  });

  test('without its program the page says why instead of showing nothing', async () => {
    await browser.goto(`${address}no-program/`);
    await waitFor(async () => (await statusText()) !== '', 'the message');
    assert.match(await statusText(), /Il programma non si carica/);
  });

  test('opened as a file, the page runs or says how to serve it, never a black page', async () => {
    // Chromium and WebKit refuse the page's scripts or its program from a file; Firefox runs it.
    await browser.goto(pathToFileURL(join(pageFolder, 'index.html')).href);
    const outcome = await waitFor(async () => {
      if (/va servita da un server web.*script\/web/.test(await statusText())) return 'the message';
      const prompt = await browser.evaluate(() =>
        window.residuo?.terminal.buffer.active.getLine(3).translateToString(true));
      return prompt === kPromptX ? 'the program' : null;
    }, 'the message or the program');
    console.log(`${engine} opens the page as a file and shows ${outcome}`);
    if (engine === 'chromium') assert.equal(outcome, 'the message');
  });

  test('a host that serves the .wasm file without its type still gets the program', async () => {
    await load('untyped/');
  });

  test('the page loads nothing that is missing, its icon included', async () => {
    server.notFound.length = 0;
    await load();
    await sleep(200);
    assert.deepEqual(server.notFound, []);
    assert.equal(await browser.evaluate(() => document.querySelector('link[rel=icon]').href),
      `${address}favicon.svg`);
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
      for (const [prompt, number] of [['introdurre x', x], ['introdurre q', q], ['introdurre p', p]]) {
        await waitForText(prompt);
        await paste(number);
        await waitForLine((lines) => lines.join('').includes(number.slice(-40)), `${prompt} pasted`);
        await press('Enter');
      }
      const lines = await waitForText('se vuoi uscire');
      assert.equal(residueOf(lines), residues[i], `x=${x} q=${q} p=${p}`);
      await type('s\r');
      await waitForLine((shown) => shown[3] === kPromptX, 'the next calculation');
    }
    await assertNoPageErrors();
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
  ['Esc, the next key at once', ['1', '2', '3', 'Escape'], '#'],
  ['Esc, then Left', ['1', '2', '3', 'Escape', '4', '5', 'ArrowLeft'], '4#'],
  ['Ctrl+U', ['1', '2', '3', 'Control+u'], '#'],
  ['Tab', ['1', '2', 'Tab'], '12      #'],
  ['F5 is ignored', ['1', '2', 'F5'], '12#'],
  ['Up is refused', ['1', '2', 'ArrowUp'], '12#', 1],
  ['Ctrl+L repaints', ['1', '2', 'Control+l', '3'], '123#'],
  ['Ctrl+Z does nothing', ['1', '2', 'Control+z', '3'], '123#'],
  ['keypad digits', ['1', 'keypad7', 'keypad0'], '170#'],
];

describe(`the line entry's keys in ${engine}`, () => {
  for (const [what, keys, entry, bells = 0] of kEditCases) {
    test(what, async () => {
      await load();
      for (const key of keys) {
        if (key.startsWith('keypad')) await browser.keypad(key.slice('keypad'.length));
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

// Keys the browser would act on itself (F5 reloads, F1 opens help, F3 and F6 find and the
// address bar, F7 caret browsing, F10 the menu, F12 the tools; the arrows and Backspace scroll
// or go back) and the keys of the entry: each goes to the program alone.
const kKeptKeys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
  'Shift+F5', 'Enter', 'Escape', 'Backspace', 'Delete', 'Insert', 'Home', 'End',
  'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Tab', 'Control+r', 'Control+l', 'Control+f',
  'Control+k', 'Control+p', 'Control+s', 'Alt+ArrowLeft'];

describe(`the browser's keys and the clipboard in ${engine}`, () => {
  // The keys of `keys` whose keydown leaves the browser's own action on, as each keydown event
  // tells once the page has handled it (a key the browser keeps to itself never comes).
  async function notKept(keys) {
    await browser.evaluate(() => {
      window.keyEvents = [];
      if (window.keysWatched) return;
      window.keysWatched = true;
      window.addEventListener('keydown', (event) => {
        if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) window.keyEvents.push(event);
      }, true);
    });
    const left = [];
    for (const key of keys) {
      await browser.evaluate(() => { window.keyEvents.length = 0; });
      await press(key);
      const events = await browser.evaluate(() => window.keyEvents.map((event) => event.defaultPrevented));
      if (events.length !== 1 || !events[0]) left.push(`${key}: ${JSON.stringify(events)}`);
    }
    return left;
  }

  test('F1-F12 and the keys the program reads are kept from the browser; the entry stays', async () => {
    await load();
    await type('12');
    await browser.evaluate(() => { window.notReloaded = true; });
    assert.deepEqual(await notKept(kKeptKeys.slice(0, 13)), []);
    await type('3');
    await waitForLine((lines) => lines[3] === `${kPromptX} 123`, 'the entry as it was');
    assert.equal(await browser.evaluate(() => window.notReloaded), true);
    assert.equal((await state()).runs, 1);
    // The rest in a second entry, whatever they do to it.
    await type('\r');
    await waitForText('introdurre q');
    assert.deepEqual(await notKept(kKeptKeys.slice(13)), []);
  });

  test('a key that types its character keeps the browser\'s own handling', async () => {
    await load();
    // The text area the screen reader reads takes the character too.
    const left = await notKept(['5', 'a', ' ']);
    assert.deepEqual(left, ['5: [false]', 'a: [false]', ' : [false]']);
    await waitForLine((lines) => lines[3] === `${kPromptX} 5a`, 'the entry');
  });

  test('a reload during a session is asked for first; after the end it is not', async () => {
    await load();
    await type('5');
    assert.equal(await browser.reloadAsks(), true);
    await type('\r3\r13\r');
    await waitForText('se vuoi uscire');
    await type('\r');
    await waitForEnd();
    assert.equal(await browser.reloadAsks(), false);
  });

  test('Ctrl+C, Ctrl+Shift+C, Ctrl+Insert with text selected copy it; the program goes on', async () => {
    await load();
    await type('5\r3\r13\r');
    const lines = await waitForText('se vuoi uscire');
    const row = lines.findIndex((line) => line.startsWith('RESIDUO'));
    for (const [key, length] of [['Control+c', 17], ['Control+Shift+C', 7], ['Control+Insert', 9]]) {
      await browser.setClipboard('before');
      await browser.evaluate((r, n) => window.residuo.terminal.select(0, r, n), row, length);
      await press(key);
      const copied = 'RESIDUO :       8'.slice(0, length);
      await waitFor(async () => (await browser.clipboard()) === copied, `the copy by ${key}`);
    }
    const now = await state();
    assert.deepEqual([now.running, now.bells], [true, 0]);
    assert.ok(!(await screenLines()).join('\n').includes('*Break*'));
    await browser.evaluate(() => window.residuo.terminal.clearSelection());
    await type('s\r');
    await waitForLine((shown) => shown[3] === kPromptX, 'the next calculation');
  });

  test('a selection a key has dropped does not come back when the window changes size', async () => {
    await load();
    await type('5\r3\r13\r');
    const lines = await waitForText('se vuoi uscire');
    const row = lines.findIndex((line) => line.startsWith('RESIDUO'));
    const drawn = () => browser.evaluate(() =>
      document.querySelectorAll('#screen .xterm-selection > *').length);
    await browser.evaluate((r) => window.residuo.terminal.select(0, r, 17), row);
    await waitFor(async () => (await drawn()) > 0, 'the selection drawn');
    await type('7');
    await waitFor(async () => (await drawn()) === 0, 'the selection dropped by the key');
    const fontSize = () => browser.evaluate(() => window.residuo.fontSize);
    const large = await fontSize();
    await browser.viewport(640, 400);
    await waitFor(async () => (await fontSize()) < large, 'a smaller font');
    await sleep(100);
    assert.equal(await drawn(), 0, 'no selection drawn after the resize');
    assert.equal(await browser.evaluate(() => window.residuo.terminal.hasSelection()), false);
    await browser.viewport(...kLargeWindow);
  });

  test('Ctrl+V, Ctrl+Shift+V and Shift+Insert paste: a 255-digit number at a prompt', async () => {
    await load();
    // WebKitGTK binds no paste to Shift+Insert (nor has an Apple keyboard an Insert key).
    const keys = ['Control+v', 'Control+Shift+V', ...(engine === 'webkit' ? [] : ['Shift+Insert'])];
    for (const [i, key] of keys.entries()) {
      const number = `${i + 1}`.repeat(254) + '7';
      await browser.setClipboard(number);
      await press(key);
      await waitForLine((lines) => entryOf(lines) === number, `the paste by ${key}`);
      await press('Control+u');
      await waitForLine((lines) => lines[3] === kPromptX, 'the entry emptied');
    }
    assert.equal((await state()).bells, 0);
  });

  test('a paste comes bracketed: its CR LF line ends are one Enter each, its Esc is no key', async () => {
    await load();
    assert.equal(await browser.evaluate(() => window.residuo.terminal.modes.bracketedPasteMode), true);
    await paste('1\x1b2');
    await waitForLine((lines) => lines[3] === `${kPromptX} 12`, 'the paste without its Esc');
    await press('Control+u');
    await paste('5\r\n3\r\n13\r\n');
    const lines = await waitForText('se vuoi uscire');
    assert.equal(residueOf(lines), '8');
    assert.ok(!lines.join('\n').includes('maggiore di 1'), lines.join('\n'));
    // The question still waits for its answer: no line end of the paste took it.
    await type('x');
    await waitForLine((shown) => shown.includes(' ? x'), 'the key at the question');
  });

  test('a paste of 1 MiB of digits: the entry takes 255 of them, one bell, the page answers', async () => {
    await load();
    const digits = '1234567890'.repeat(104858).slice(0, 1 << 20);
    await paste(digits);
    const lines = await waitForLine((shown) => entryOf(shown).length === 255, 'the full entry', 60000);
    assert.equal(entryOf(lines), digits.slice(0, 255));
    await waitFor(async () => (await state()).bells === 1, 'the bell');
    await press('Backspace');
    await waitForLine((shown) => entryOf(shown) === digits.slice(0, 254), 'the answer to a key', 60000);
    assert.equal((await state()).bells, 1);
    await assertNoPageErrors();
  });
});

describe(`the copy control in ${engine}`, () => {
  test('copies the last residue, 255 digits, as one line; from the keyboard too', async () => {
    await load();
    const p = '9'.repeat(255);
    const residue = powMod(2n, 65537n, BigInt(p)).toString();
    assert.equal(residue.length, 255);
    await browser.click('#copy-residue');
    await waitFor(async () => /Nessun residuo/.test(await statusText()), 'the word that there is none');
    await type('2\r65537\r');
    await waitForText('introdurre p');
    await paste(p);
    await waitForLine((lines) => lines.join('').includes('9'.repeat(60)), 'p');
    await press('Enter');
    await waitForText('se vuoi uscire');
    await browser.setClipboard('before');
    // Shift+Tab leads from the terminal to the control; Enter presses it.
    await press('Shift+Tab');
    assert.equal(await browser.evaluate(() => document.activeElement.id), 'copy-residue');
    await press('Enter');
    await waitFor(async () => (await browser.clipboard()) === residue, 'the residue on the clipboard');
    await waitFor(async () => (await statusText()) === 'Residuo copiato: 255 cifre.', 'the confirmation');
    assert.equal(await browser.evaluate(() => document.getElementById('status').getAttribute('role')),
      'status');
    // The keys are the terminal's again.
    assert.equal(await browser.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
    await type('s\r');
    await waitForLine((lines) => lines[3] === kPromptX, 'the next calculation');
  });
});

describe(`errors, the break stop, the end and the transcript in ${engine}`, () => {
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

  test('the end keeps the session in the scrollback; Enter twice starts a second run', async () => {
    await load();
    await type('5\r3\r13\rs\r7\r2\r10\r');
    await waitForText('RESIDUO :       9');
    await type('\r');
    const ended = await waitForEnd();
    assert.equal(ended.status, 0);
    const history = await browser.evaluate(() => {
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
    const fits = await browser.evaluate(() => {
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const bar = document.querySelector('.xterm-scrollable-element .scrollbar.vertical');
      const left = bar ? bar.getBoundingClientRect().left : window.innerWidth;
      return screen.right <= Math.min(left, window.innerWidth);
    });
    assert.ok(fits, 'the 80 columns are cut');
    assert.equal((await cursor()).hidden, true);

    // Enter asks first; another key keeps the session on the page.
    await type('\r');
    await waitFor(async () => /Invio di nuovo/.test(await statusText()), 'the question');
    await type('x');
    await waitFor(async () => /Sessione terminata/.test(await statusText()), 'the session kept');
    assert.equal((await state()).runs, 1);
    await type('\r\r');
    await waitForLine((lines) => lines[3] === kPromptX, 'the second run');
    const now = await state();
    assert.deepEqual([now.running, now.runs], [true, 2]);
    await type('2\r10\r1000\r');
    assert.equal(residueOf(await waitForText('se vuoi uscire')), '24');
  });

  test('the transcript to download is the pipe\'s, during the session and after its end', async () => {
    await load();
    await type('5\r3\r13\r');
    await waitForText('se vuoi uscire');
    const expected = readFileSync(join(transcripts, 'simple.txt'), 'utf8');
    // At the question, the transcript the pipe would hold had the input ended there.
    assert.equal(mask(await browser.download('#download', 'residuo.txt')), expected);
    assert.equal(await browser.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
    // A downloads panel that takes the keyboard away (Firefox's, headful) is told of, and the
    // terminal has the keys once the page has them back.
    await browser.evaluate(() => window.dispatchEvent(new Event('blur')));
    await waitFor(async () => /Esc o un clic sulla pagina/.test(await statusText()), 'the word');
    await browser.evaluate(() => window.dispatchEvent(new Event('focus')));
    await waitFor(async () => (await statusText()) === '', 'the word gone');
    // The keys are the terminal's: Enter answers the question.
    await type('\r');
    await waitForEnd();
    assert.equal(mask(await browser.evaluate(() => window.residuo.transcript())), expected);
    // The status line tells of the end a frame later, and its text moves the buttons: a click
    // aimed before then may land beside the button.
    await waitFor(async () => /Sessione terminata/.test(await statusText()), 'the end told');
    assert.equal(mask(await browser.download('#download', 'residuo.txt')), expected);
  });

  test('Ctrl+L paints the whole screen again', async () => {
    await load();
    await type('12');
    await browser.evaluate(() => window.residuo.terminal.write('\x1b[2J\x1b[H spoiled'));
    await waitForText('spoiled');
    await press('Control+l');
    const lines = await waitForLine((shown) => shown[1] === kTitle, 'the repainted screen');
    assert.equal(lines[3], `${kPromptX} 12`);
    assert.ok(!lines.join('\n').includes('spoiled'));
  });
});
