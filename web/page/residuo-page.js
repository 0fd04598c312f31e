// The page of residuo: xterm.js is the 80 x 25 screen, and the program (WebAssembly) draws on
// it and reads its keys through the functions below (Module.page). Each run is a fresh
// instance of the program; the compiled module is fetched and compiled once.
import { Terminal } from './xterm.js';
import createResiduo from './residuo.js';
import { InputQueue } from './page-input.js';
import { TerminalFit } from './page-fit.js';

const kColumns = 80;
const kLines = 25;

// The 16 colours of the classic text screen, in the terminal's ANSI order (the program sends
// its colours as SGR 30-37 and 90-97). Black is the page's background, so a cell painted
// black shows no strip.
const kTheme = {
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

// The page's own words.
const kTexts = {
  ended: 'Sessione terminata. Invio o il pulsante per un\'altra.',
  confirm: 'Invio di nuovo per una nuova sessione: questa lascia la pagina, trascrizione ' +
    'compresa. Un altro tasto la tiene.',
  copied: (count) => `Residuo copiato: ${count} cifre.`,
  copiedOne: 'Residuo copiato: 1 cifra.',
  noResidue: 'Nessun residuo da copiare, per ora.',
  selectionCopied: 'Copiato.',
  copyRefused: 'Il browser non ha lasciato copiare.',
  keyboardAway: 'La tastiera è passata ai download del browser: Esc o un clic sulla pagina la ' +
    'riporta qui.',
  notLoaded: (why) => `Il programma non si carica (${why}): la pagina va servita da un server ` +
    'web, con residuo.wasm accanto.',
};

const screen = document.getElementById('screen');
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const downloadButton = document.getElementById('download');
const copyButton = document.getElementById('copy-residue');
const asFile = document.getElementById('as-file');

const terminal = new Terminal({
  cols: kColumns,
  rows: kLines,
  theme: kTheme,
  fontFamily: 'DejaVu Sans Mono, Liberation Mono, Consolas, Menlo, monospace',
  fontSize: 16,
  cursorBlink: false,
  // The session's history after the end, as the program keeps it.
  scrollback: 10100,
  // An accessibility tree of the rows in the DOM, which screen readers (and tests) read.
  screenReaderMode: true,
  allowProposedApi: false,
});
terminal.open(screen);
const textarea = terminal.textarea;

const fit = new TerminalFit(terminal, screen);

// ---- the bell --------------------------------------------------------------------------------

// A paste past what the entry takes rings once, not once for every key refused: from its
// arrival until the program has taken all of it, one ring stands for the paste.
const bell = { inPaste: false, rungInPaste: false, rings: 0 };
let audio = null;

// Returns whether no other bell is wanted for now (the paste has had its ring).
function ringBell() {
  if (bell.inPaste) {
    if (bell.rungInPaste) return true;
    bell.rungInPaste = true;
  }
  bell.rings += 1;
  screen.classList.add('bell');
  setTimeout(() => screen.classList.remove('bell'), 120);
  try {
    if (!audio || audio.state !== 'running') throw new Error('no sound yet');
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.frequency.value = 800;
    volume.gain.value = 0.05;
    tone.connect(volume).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.1);
  } catch {
    // No sound where the page may not play any: the flash stays.
  }
  return bell.inPaste;
}

// Browsers let a page's sound start only within the user's own key or click (Firefox and Safari
// keep a sound started later, as the bell is, silent): the sound is readied there.
function readySound() {
  try {
    audio = audio || new AudioContext();
    if (audio.state === 'suspended') audio.resume();
  } catch {
    // A page that may play no sound at all.
  }
}
window.addEventListener('keydown', readySound, true);
window.addEventListener('pointerdown', readySound, true);

// ---- the clipboard ---------------------------------------------------------------------------

// Puts `text` on the clipboard, from within the user's key or click. The copy command works on
// any page, also one served over plain http, where the asynchronous clipboard is missing.
async function copyToClipboard(text) {
  let copied = false;
  const onCopy = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    // Not the terminal's own handler, which would put its selection there instead.
    event.stopImmediatePropagation();
    copied = true;
  };
  document.addEventListener('copy', onCopy, true);
  try {
    document.execCommand('copy');
  } catch {
    // Refused: the asynchronous clipboard below may still take it.
  } finally {
    document.removeEventListener('copy', onCopy, true);
  }
  if (copied) return true;
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

// A short message in the status line, which the screen reader reads out; the same words again
// are read out again, as the line is emptied first.
function tell(text) {
  statusLine.textContent = '';
  requestAnimationFrame(() => { statusLine.textContent = text; });
}

// ---- the keyboard ----------------------------------------------------------------------------

const input = new InputQueue();
input.onIdle = () => {
  bell.inPaste = false;
};
const encoder = new TextEncoder();
let running = false;
let promptShown = false;
let module = null;
// Whether the terminal sent bytes during the key event now being handled, and whether a paste
// is on its way into the terminal.
let sentForKey = false;
let pasteArriving = false;
// Whether the textarea has seen a key since its last input event (text that arrives without
// one comes from a soft keyboard or a dictation).
let keySeen = false;
// Whether the key event now being handled is Esc alone, whose byte is a whole key by itself.
let loneEscape = false;

const kPasteStart = '\x1b[200~';

// Copying and pasting take the keys terminals in browsers give them: Ctrl+C copies while text
// is selected (and is the program's Ctrl+C otherwise), Ctrl+Shift+C copies, Ctrl+V and
// Ctrl+Shift+V paste, and so do the older Ctrl+Insert and Shift+Insert. The browser's own copy
// and paste do the work, through the terminal's handlers of its copy and paste events.
const kC = 67;
const kV = 86;
const kInsert = 45;
terminal.attachCustomKeyEventHandler((event) => {
  if (event.type !== 'keydown') return true;
  keySeen = true;
  sentForKey = false;
  loneEscape = event.key === 'Escape' && !event.ctrlKey && !event.altKey && !event.metaKey &&
    !event.shiftKey;
  const control = event.ctrlKey && !event.altKey && !event.metaKey;
  const shiftOnly = event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  if (control && !event.shiftKey && event.keyCode === kC && terminal.hasSelection()) return false;
  if ((control && event.keyCode === kV) || (shiftOnly && event.keyCode === kInsert)) return false;
  const copies = control && ((event.shiftKey && event.keyCode === kC) ||
    (!event.shiftKey && event.keyCode === kInsert));
  if (copies) {
    // The browser keeps Ctrl+Shift+C for its inspector, and WebKit has no Ctrl+Insert: the page
    // copies itself.
    event.preventDefault();
    if (terminal.hasSelection()) {
      copyToClipboard(terminal.getSelection()).then((done) => {
        tell(done ? kTexts.selectionCopied : kTexts.copyRefused);
      });
    }
    return false;
  }
  // (WebKitGTK names Shift+Tab's key "Unidentified": its code and key code say Tab.)
  if (shiftOnly && event.keyCode === 9) {
    // The program only refuses Shift+Tab: it leads from the terminal to the page's controls.
    event.preventDefault();
    copyButton.focus();
    return false;
  }
  return true;
});

// A key the program gets is kept from the browser, which would otherwise act on it too (F5
// reloads, F1 opens help, F7 caret browsing, F3 the find bar, F10 the menu, the arrows
// scroll): with the screen reader mode on the terminal leaves most keys to their default
// action, so that the screen reader hears the text area change. A key that only types its
// character keeps that, for the same reason; nothing else of the browser's acts on it.
screen.addEventListener('keydown', (event) => {
  const typesCharacter = event.key.length === 1 && !event.ctrlKey && !event.altKey &&
    !event.metaKey;
  if (sentForKey && !typesCharacter) event.preventDefault();
});
textarea.addEventListener('keyup', () => {
  keySeen = false;
});

// The terminal does not pass on text inserted without a key event while its screen reader
// mode is on (a soft keyboard's word, a dictation): the page does.
textarea.addEventListener('input', (event) => {
  const inserted = event.inputType === 'insertText' && event.data && !event.isComposing;
  if (inserted && !keySeen) terminal.input(event.data, true);
  keySeen = false;
});

// The terminal takes a paste from its event; the browser's own insertion of it into the text
// area (a MiB, for a large one) is not wanted.
screen.addEventListener('paste', (event) => {
  event.preventDefault();
  pasteArriving = true;
  setTimeout(() => { pasteArriving = false; }, 0);
}, true);

terminal.onData((data) => {
  sentForKey = true;
  if (!running) {
    afterEnd(data);
    return;
  }
  if (pasteArriving || data.startsWith(kPasteStart)) {
    pasteArriving = false;
    bell.inPaste = true;
    bell.rungInPaste = false;
  }
  input.push(encoder.encode(data));
  // A lone Esc needs no wait for the rest of a sequence: the program is told its byte ends the
  // key, and the entry is cleared at once, even when the next key follows within the wait.
  if (loneEscape && data === '\x1b') module?._residuo_key_ends();
  loneEscape = false;
});

// ---- the transcript --------------------------------------------------------------------------

// The session's plain transcript as the program has written it so far (its standard output),
// and the text its current screen would end it with.
class Bytes {
  bytes = new Uint8Array(1 << 16);
  length = 0;

  push(byte) {
    if (this.length === this.bytes.length) {
      const larger = new Uint8Array(this.bytes.length * 2);
      larger.set(this.bytes);
      this.bytes = larger;
    }
    this.bytes[this.length++] = byte;
  }

  view() {
    return this.bytes.subarray(0, this.length);
  }
}
let transcript = new Bytes();
let screenText = new Uint8Array(0);

// The transcript a pipe would hold had the session ended now.
function transcriptParts() {
  return running ? [transcript.view(), screenText] : [transcript.view()];
}

function transcriptText() {
  const decoder = new TextDecoder();
  return transcriptParts().map((part) => decoder.decode(part)).join('');
}

// The digits of the last residue in a transcript: after "RESIDUO :", on as many lines as it
// takes, up to the empty line before its digit count.
function lastResidue(text) {
  const lines = text.split('\n');
  let start = lines.length - 1;
  while (start >= 0 && !lines[start].startsWith('RESIDUO :')) --start;
  if (start < 0) return null;
  let digits = lines[start].slice('RESIDUO :'.length).trim();
  for (let row = start + 1; row < lines.length && lines[row].trim() !== ''; ++row) {
    digits += lines[row].trim();
  }
  return /^[0-9]+$/.test(digits) ? digits : null;
}

// ---- the program's side ----------------------------------------------------------------------

const page = {
  write(bytes) {
    terminal.write(bytes);
  },
  bell() {
    return ringBell();
  },
  screenText(bytes) {
    screenText = bytes;
  },
  // Copies what is waiting into `target` (the program's buffer); returns how many bytes.
  takeInput(target) {
    return input.take(target);
  },
  discardInput() {
    input.clear();
  },
  // The session ends once the terminal has taken everything written before the end.
  ended(status) {
    terminal.write('', () => ended(status));
  },
  waitInput(timeoutMs) {
    if (!promptShown) {
      // The first wait comes with the first prompt: marked once the terminal has it, for
      // whoever times the page (script/web --bench).
      promptShown = true;
      terminal.write('', () => performance.mark('residuo-first-prompt'));
    }
    return input.wait(timeoutMs);
  },
};

// ---- the runs --------------------------------------------------------------------------------

// Streaming compilation needs the host to serve .wasm as application/wasm; where it does not,
// the bytes are compiled once they are all there.
async function compileProgram() {
  const url = new URL('residuo.wasm', import.meta.url);
  try {
    return await WebAssembly.compileStreaming(fetch(url));
  } catch {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}
const compiled = compileProgram();

// What the tests (and the curious) can look at.
window.residuo = {
  terminal,
  runs: 0,
  status: null,
  running: false,
  get bells() { return bell.rings; },
  get fontSize() { return fit.fontSize; },
  transcript: () => transcriptText(),
};

// After the end, Enter starts the next session, once it is asked for again: the finished one
// leaves the page with its transcript.
let confirming = false;
function afterEnd(data) {
  if (data !== '\r') {
    if (confirming) {
      confirming = false;
      tell(kTexts.ended);
    }
    return;
  }
  if (confirming) {
    startRun();
  } else {
    confirming = true;
    tell(kTexts.confirm);
  }
}

function ended(status) {
  running = false;
  module = null;
  input.clear();
  window.residuo.running = false;
  window.residuo.status = status;
  confirming = false;
  tell(kTexts.ended);
  againButton.hidden = false;
  terminal.focus();
}

// A session in progress is not left without asking (a reload, the tab closed, another address).
window.addEventListener('beforeunload', (event) => {
  if (!running) return;
  event.preventDefault();
  event.returnValue = '';
});

async function startRun() {
  running = true;
  confirming = false;
  input.clear();
  transcript = new Bytes();
  screenText = new Uint8Array(0);
  bell.inPaste = false;
  window.residuo.running = true;
  window.residuo.status = null;
  window.residuo.runs += 1;
  statusLine.textContent = '';
  againButton.hidden = true;
  terminal.reset();
  terminal.focus();
  let program;
  try {
    program = await compiled;
  } catch (error) {
    // Opened as a file, or the folder published without residuo.wasm: there is no program.
    running = false;
    window.residuo.running = false;
    statusLine.textContent = location.protocol === 'file:' ? asFile.content.textContent
      : kTexts.notLoaded(error.message);
    return;
  }
  module = await createResiduo({
    page,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program, imports).then((instance) => receive(instance));
      return {};
    },
    stdout(byte) {
      if (byte !== null) transcript.push(byte);
    },
  });
}

// ---- the page's controls ---------------------------------------------------------------------

// Every control gives the keys back to the terminal once it has done its work.
function control(button, action) {
  button.addEventListener('click', async () => {
    await action();
    terminal.focus();
  });
}

control(againButton, () => startRun());

// A browser that shows its downloads in a panel of its own (Firefox) gives that panel the
// keyboard, and a page cannot take it back: the status line says how to, and once the page has
// the keyboard again, so has the terminal.
let downloadStarted = -Infinity;
let keyboardAway = false;
window.addEventListener('blur', () => {
  if (performance.now() - downloadStarted > 3000) return;
  keyboardAway = true;
  tell(kTexts.keyboardAway);
});
window.addEventListener('focus', () => {
  if (!keyboardAway) return;
  keyboardAway = false;
  terminal.focus();
  tell(running ? '' : kTexts.ended);
});

control(downloadButton, () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(transcriptParts(), { type: 'text/plain' }));
  link.download = 'residuo.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  downloadStarted = performance.now();
});

control(copyButton, async () => {
  const digits = lastResidue(transcriptText());
  if (digits === null) {
    tell(kTexts.noResidue);
    return;
  }
  const done = await copyToClipboard(digits);
  tell(!done ? kTexts.copyRefused : digits.length === 1 ? kTexts.copiedOne
    : kTexts.copied(digits.length));
});

screen.addEventListener('click', () => terminal.focus());

fit.fit();
startRun();
