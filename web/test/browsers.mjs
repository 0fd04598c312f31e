// The three browser engines behind one small set of actions, so that the page's tests are
// written once: Chromium (Debian's chromium, puppeteer-core over its DevTools protocol),
// Firefox (Debian's firefox-esr, puppeteer-core over WebDriver BiDi) and WebKit (WebKitGTK's
// MiniBrowser, plain WebDriver over HTTP, under an Xvfb display started here). Every key is a
// real key event of the browser's input pipeline; where an engine needs another way to the
// clipboard, a download or the page's zoom, its driver says how.
//
// Environment: CHROMIUM (default /usr/bin/chromium), FIREFOX (default /usr/bin/firefox-esr),
// WEBKIT_WEBDRIVER (default /usr/bin/WebKitWebDriver), MINIBROWSER (default WebKitGTK 4.1's),
// RESIDUO_XVFB_DISPLAYS (the X displays WebKit may take, default 31-39).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const kEngines = ['chromium', 'firefox', 'webkit'];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function waitUntil(condition, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// The page's own report of its errors, installed on every load: a driver without an event for
// them (WebDriver) reads them from here too.
const kErrorWatch = `(() => {
  if (window.__pageErrors) return;
  window.__pageErrors = [];
  window.addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));
  window.addEventListener('unhandledrejection', (event) =>
    window.__pageErrors.push(String(event.reason && event.reason.message || event.reason)));
})();`;

// What a text insertion without a key does to the focused text area: its text changes, then
// an input event says what was inserted.
function insertWithoutKeys(text) {
  const area = document.activeElement;
  area.value += text;
  area.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: text,
                                               bubbles: true }));
}

// What an input method's composition of `text` does to the focused text area, one character at a
// time: the composition's events, the area's text growing with it, then the end.
function composeWithoutKeys(text) {
  const area = document.activeElement;
  const start = area.value.length;
  area.dispatchEvent(new CompositionEvent('compositionstart', { data: '', bubbles: true }));
  for (let length = 1; length <= text.length; ++length) {
    const data = text.slice(0, length);
    area.value = area.value.slice(0, start) + data;
    area.dispatchEvent(new CompositionEvent('compositionupdate', { data, bubbles: true }));
    area.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data,
                                                 isComposing: true, bubbles: true }));
  }
  area.dispatchEvent(new CompositionEvent('compositionend', { data: text, bubbles: true }));
}

// ---- puppeteer-core: Chromium and Firefox ----------------------------------------------------

class PuppeteerDriver {
  constructor(engine, browser, page, folder) {
    this.engine = engine;
    this.browser = browser;
    this.page = page;
    this.folder = folder;  // the downloads'
    this.errors = [];
    this.unloadAsked = 0;
    this.keepPage = false;  // a beforeunload prompt is refused: the page stays
    page.on('pageerror', (error) => this.errors.push(error.message));
    page.on('dialog', async (dialog) => {
      if (dialog.type() !== 'beforeunload') return dialog.dismiss();
      this.unloadAsked += 1;
      return this.keepPage ? dialog.dismiss() : dialog.accept();
    });
  }

  async goto(url) {
    this.errors = [];
    this.keepPage = false;
    if (this.engine === 'chromium' && url.startsWith('http')) {
      await this.browser.defaultBrowserContext().overridePermissions(new URL(url).origin,
        ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    }
    await this.page.goto(url, { waitUntil: 'load' });
    await this.page.evaluate(kErrorWatch);
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async pageErrors() {
    const own = await this.page.evaluate(() => window.__pageErrors ?? []).catch(() => []);
    return [...new Set([...this.errors, ...own])];
  }

  // Keys as a keyboard types them: text, or named keys with modifiers ("Control+ArrowLeft").
  async press(combination) {
    const keys = combination.split('+');
    const main = keys.pop() || '+';
    for (const modifier of keys) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(main);
    for (const modifier of keys.reverse()) await this.page.keyboard.up(modifier);
  }

  type(text) {
    return this.page.keyboard.type(text);
  }

  // A keypad digit with NumLock on: the key event carries its text, as a keyboard's does.
  async keypad(digit) {
    if (this.engine === 'firefox') return this.page.keyboard.press(`Numpad${digit}`);
    const session = await this.page.createCDPSession();
    const event = { key: digit, code: `Numpad${digit}`, windowsVirtualKeyCode: 96 + Number(digit),
                    location: 3 };
    await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: digit, ...event });
    await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
    await session.detach();
  }

  // The window's inner size in CSS pixels; returns the size it got.
  async viewport(width, height) {
    this.size = [width, height];
    await this.page.setViewport({ width, height });
    return this.size;
  }

  // The browser's zoom, as it shows to the page: more device pixels to a CSS pixel, the window
  // as large in device pixels as before.
  async zoom(factor) {
    const [width, height] = this.size;
    await this.page.setViewport({ width: Math.round(width / factor),
                                  height: Math.round(height / factor), deviceScaleFactor: factor });
  }

  click(selector) {
    return this.page.click(selector);
  }

  async clipboard() {
    return this.page.evaluate(() => navigator.clipboard.readText());
  }

  async setClipboard(text) {
    await this.page.evaluate((value) => navigator.clipboard.writeText(value), text);
  }

  // Clicks `selector` and returns the text of the file the browser then downloads.
  async download(selector, name) {
    for (const file of readdirSync(this.folder)) rmSync(join(this.folder, file), { force: true });
    // Chromium's downloads go to the folder while the session that says so is open.
    const session = this.engine === 'chromium' ? await this.page.createCDPSession() : null;
    try {
      await session?.send('Browser.setDownloadBehavior', { behavior: 'allow',
                                                          downloadPath: this.folder });
      await this.page.click(selector);
      const path = join(this.folder, name);
      await waitUntil(() => existsSync(path) && !readdirSync(this.folder).some((file) =>
        file.endsWith('.part') || file.endsWith('.crdownload')), `the download of ${name}`);
      return readFileSync(path, 'utf8');
    } finally {
      await session?.detach();
    }
  }

  // Whether a reload asks first; the page stays either way.
  async reloadAsks() {
    const before = this.unloadAsked;
    this.keepPage = true;
    try {
      await this.page.reload({ timeout: 3000 }).catch(() => {});
      return this.unloadAsked > before;
    } finally {
      this.keepPage = false;
    }
  }

  async screenshot() {
    return Buffer.from(await this.page.screenshot());
  }

  // Text as a soft keyboard or a dictation inserts it, without key events: Chromium's own
  // insertion; elsewhere the input event such an insertion fires.
  async insertText(text) {
    if (this.engine === 'chromium') {
      const session = await this.page.createCDPSession();
      await session.send('Input.insertText', { text });
      await session.detach();
      return;
    }
    await this.page.evaluate(insertWithoutKeys, text);
  }

  // An input method's composition of `text`, committed: Chromium's own input method events;
  // elsewhere the events such a composition fires.
  async compose(text) {
    if (this.engine === 'chromium') {
      const session = await this.page.createCDPSession();
      for (let length = 1; length < text.length; ++length) {
        await session.send('Input.imeSetComposition', { text: text.slice(0, length),
                                                        selectionStart: length, selectionEnd: length });
      }
      await session.send('Input.insertText', { text });
      await session.detach();
      return;
    }
    await this.page.evaluate(composeWithoutKeys, text);
  }

  async close() {
    await this.browser.close();
    rmSync(this.folder, { recursive: true, force: true });
  }
}

async function launchChromium() {
  const executablePath = process.env.CHROMIUM ?? '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no chromium at ${executablePath}: script/bootstrap web`);
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const page = await browser.newPage();
  return new PuppeteerDriver('chromium', browser, page, mkdtempSync(join(tmpdir(), 'residuo-chromium-')));
}

async function launchFirefox() {
  const executablePath = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
  if (!existsSync(executablePath)) throw new Error(`no firefox at ${executablePath}: script/bootstrap web`);
  const folder = mkdtempSync(join(tmpdir(), 'residuo-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath,
    headless: true,
    extraPrefsFirefox: {
      // The asynchronous clipboard without the user's confirmation, for the tests to read it.
      'dom.events.testing.asyncClipboard': true,
      'dom.events.asyncClipboard.readText': true,
      'dom.events.asyncClipboard.clipboardItem': true,
      // Downloads into the test's folder, without a dialog.
      'browser.download.folderList': 2,
      'browser.download.dir': folder,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.helperApps.neverAsk.saveToDisk': 'text/plain',
      'media.autoplay.default': 0,
    },
  });
  const page = await browser.newPage();
  return new PuppeteerDriver('firefox', browser, page, folder);
}

// ---- plain WebDriver: WebKit -----------------------------------------------------------------

// WebDriver's codes for the keys that are not characters.
const kWebDriverKeys = {
  Backspace: '\ue003', Tab: '\ue004', Enter: '\ue007', Shift: '\ue008', Control: '\ue009',
  Alt: '\ue00a', Pause: '\ue00b', Escape: '\ue00c', PageUp: '\ue00e', PageDown: '\ue00f',
  End: '\ue010', Home: '\ue011', ArrowLeft: '\ue012', ArrowUp: '\ue013', ArrowRight: '\ue014',
  ArrowDown: '\ue015', Insert: '\ue016', Delete: '\ue017', Meta: '\ue03d',
  F1: '\ue031', F2: '\ue032', F3: '\ue033', F4: '\ue034', F5: '\ue035', F6: '\ue036',
  F7: '\ue037', F8: '\ue038', F9: '\ue039', F10: '\ue03a', F11: '\ue03b', F12: '\ue03c',
};
const kTypedKeys = { '\r': kWebDriverKeys.Enter, '\n': kWebDriverKeys.Enter, '\t': kWebDriverKeys.Tab };

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// The process that holds display `number`'s lock file, 0 for none.
function lockHolder(number) {
  try {
    return Number(readFileSync(`/tmp/.X${number}-lock`, 'utf8').trim()) || 0;
  } catch {
    return 0;
  }
}

// An X display of our own among the allowed numbers: the first whose lock file is free. Ours
// once our Xvfb holds its lock and listens: a server started for the same number at the same
// time (another test run) takes the lock first and ours gives up, while the socket there is
// the other's.
async function startXvfb() {
  const [low, high] = (process.env.RESIDUO_XVFB_DISPLAYS ?? '31-39').split('-').map(Number);
  for (let number = low; number <= high; ++number) {
    if (existsSync(`/tmp/.X${number}-lock`)) continue;
    const xvfb = spawn('Xvfb', [`:${number}`, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
      { stdio: 'ignore' });
    const started = await waitUntil(() => xvfb.exitCode !== null ||
      (lockHolder(number) === xvfb.pid && existsSync(`/tmp/.X11-unix/X${number}`)), 'Xvfb')
      .then(() => xvfb.exitCode === null, (error) => {
        xvfb.kill();
        throw error;
      });
    if (started) return { xvfb, display: `:${number}` };
  }
  throw new Error(`no free X display among :${low}-${high} for WebKit`);
}

class WebDriverDriver {
  engine = 'webkit';

  constructor(xvfb, display, driver, base, session, folder) {
    this.xvfb = xvfb;
    this.display = display;
    this.driver = driver;
    this.base = base;
    this.session = session;
    this.folder = folder;
    this.chrome = { width: 0, height: 0 };  // the window's size beyond the page's
    this.zoomLevel = 1;  // the browser's zoom, as zoom() left it
    this.unzoomedWidth = 0;  // the page's width at zoom 1
  }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.session}${path}`, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (answer.value?.error) {
      const error = new Error(`${method} ${path}: ${answer.value.error}: ${answer.value.message}`);
      error.webdriver = answer.value.error;
      throw error;
    }
    return answer.value;
  }

  async goto(url) {
    for (;;) {
      try {
        await this.call('POST', '/url', { url });
        break;
      } catch (error) {
        // The page before asks whether to leave it: it may.
        if (error.webdriver !== 'unexpected alert open') throw error;
        await this.call('POST', '/alert/accept', {});
      }
    }
    await this.evaluate(new Function(kErrorWatch));
  }

  evaluate(fn, ...args) {
    return this.call('POST', '/execute/sync', {
      script: `return (${fn.toString()}).apply(null, arguments);`, args,
    });
  }

  async pageErrors() {
    return this.evaluate(() => window.__pageErrors ?? []).catch(() => []);
  }

  #keys(actions) {
    return this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async press(combination) {
    const keys = combination.split('+');
    const main = keys.pop() || '+';
    const code = (name) => kWebDriverKeys[name] ?? (name.length === 1 ? name : null);
    if (code(main) === null) throw new Error(`no WebDriver key for ${main}`);
    const actions = [];
    for (const modifier of keys) actions.push({ type: 'keyDown', value: code(modifier) });
    actions.push({ type: 'keyDown', value: code(main) }, { type: 'keyUp', value: code(main) });
    for (const modifier of keys.reverse()) actions.push({ type: 'keyUp', value: code(modifier) });
    await this.#keys(actions);
  }

  async type(text) {
    const actions = [];
    for (const character of text) {
      const value = kTypedKeys[character] ?? character;
      actions.push({ type: 'keyDown', value }, { type: 'keyUp', value });
    }
    await this.#keys(actions);
  }

  keypad(digit) {
    const value = String.fromCharCode(0xe01a + Number(digit));
    return this.#keys([{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  }

  // WebKit's WebDriver sets the window's size: the page gets it less the browser's own parts.
  // The window is no narrower than MiniBrowser's toolbar; returns the size the page got.
  async viewport(width, height) {
    const inner = () => this.evaluate(() => [window.innerWidth, window.innerHeight]);
    await this.call('POST', '/window/rect', { width: width + this.chrome.width,
                                              height: height + this.chrome.height });
    let shown = await inner();
    if (shown[0] !== width || shown[1] !== height) {
      this.chrome = { width: Math.max(0, this.chrome.width + width - shown[0]),
                      height: Math.max(0, this.chrome.height + height - shown[1]) };
      await this.call('POST', '/window/rect', { width: width + this.chrome.width,
                                                height: height + this.chrome.height });
      shown = await inner();
    }
    return shown;
  }

  // The browser's own zoom, through its keys as X events (WebDriver's keys go to the page, not
  // to the browser's window): Ctrl++ in steps of 1.2, Ctrl+0 back to 1. MiniBrowser zooms in at
  // Ctrl++ at once, but it resets the zoom only once the page's process has had Ctrl+0 and let
  // it pass: a Ctrl++ sent meanwhile is undone when the reset comes, on a busy machine even all
  // of them. So each key waits for its effect on the page's width before the next is sent.
  async zoom(factor) {
    const env = { ...process.env, DISPLAY: this.display };
    const xdotool = (...args) => execFileSync('xdotool', args, { env, stdio: ['ignore', 'pipe', 'ignore'] })
      .toString();
    const width = () => this.evaluate(() => window.innerWidth);
    const window = xdotool('search', '--name', 'residuo').trim().split('\n').pop();
    xdotool('windowfocus', '--sync', window);
    if (this.zoomLevel !== 1) {
      xdotool('key', 'ctrl+0');
      await waitUntil(async () => (await width()) === this.unzoomedWidth, 'the zoom back at 1');
      this.zoomLevel = 1;
    }
    this.unzoomedWidth = await width();
    for (; this.zoomLevel * 1.1 < factor; this.zoomLevel *= 1.2) {
      const before = await width();
      xdotool('key', 'ctrl+plus');
      await waitUntil(async () => (await width()) < before, `the zoom past ${this.zoomLevel}`);
    }
  }

  async click(selector) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: selector });
    await this.call('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  #xsel(args, input) {
    return execFileSync('xsel', args, { env: { ...process.env, DISPLAY: this.display }, input,
                                        timeout: 5000 }).toString();
  }

  async clipboard() {
    return this.#xsel(['--clipboard', '--output']);
  }

  async setClipboard(text) {
    this.#xsel(['--clipboard', '--input'], text);
  }

  async download(selector, name) {
    const path = join(this.folder, name);
    rmSync(path, { force: true });
    await this.click(selector);
    await waitUntil(() => existsSync(path) && readFileSync(path).length > 0, `the download of ${name}`);
    await sleep(100);
    return readFileSync(path, 'utf8');
  }

  // WebDriver has the browser leave a page without its question (it accepts every one of
  // them), so this asks the page's own handler: whether it has the browser ask.
  reloadAsks() {
    return this.evaluate(() => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    });
  }

  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  insertText(text) {
    return this.evaluate(insertWithoutKeys, text);
  }

  compose(text) {
    return this.evaluate(composeWithoutKeys, text);
  }

  async close() {
    await this.call('DELETE', '').catch(() => {});
    this.driver.kill();
    this.xvfb.kill();
    rmSync(this.folder, { recursive: true, force: true });
  }
}

async function launchWebKit() {
  const webdriver = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
  const binary = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  for (const [what, path] of [['WebKitWebDriver', webdriver], ['MiniBrowser', binary]]) {
    if (!existsSync(path)) throw new Error(`no ${what} at ${path}: script/bootstrap web`);
  }
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  const folder = mkdtempSync(join(tmpdir(), 'residuo-webkit-'));
  // MiniBrowser saves a download in the home folder, here the test's own.
  const driver = spawn(webdriver, [`--port=${port}`], {
    env: { ...process.env, DISPLAY: display, HOME: folder }, stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitUntil(() => fetch(`${base}/status`).then((answer) => answer.ok, () => false),
      'WebKitWebDriver');
    const answer = await fetch(`${base}/session`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        unhandledPromptBehavior: 'ignore',
      } } }),
    }).then((response) => response.json());
    if (!answer.value?.sessionId) throw new Error(`no WebKit session: ${JSON.stringify(answer.value)}`);
    return new WebDriverDriver(xvfb, display, driver, base, answer.value.sessionId, folder);
  } catch (error) {
    driver.kill();
    xvfb.kill();
    throw error;
  }
}

export function launch(engine) {
  switch (engine) {
    case 'chromium': return launchChromium();
    case 'firefox': return launchFirefox();
    case 'webkit': return launchWebKit();
    default: throw new Error(`no such browser engine: ${engine} (one of ${kEngines.join(', ')})`);
  }
}
