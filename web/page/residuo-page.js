// The page of residuo: xterm.js is the 80 x 25 screen, and the program (WebAssembly) draws on
// it and reads its keys through the functions below (Module.page). Each run is a fresh
// instance of the program; the compiled module is fetched and compiled once.
import { Terminal } from './xterm.js';
import createResiduo from './residuo.js';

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

const screen = document.getElementById('screen');
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const downloadButton = document.getElementById('download');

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

// ---- fitting the window ----------------------------------------------------------------------

// Room kept beside the screen for the scrollbar, which the scrollback brings at the end.
const kScrollbarRoom = 16;

// The largest font size at which 80 columns and 25 lines fit the space (the 80 columns always
// whole), measured from the size the terminal takes at the current one.
function fit() {
  const element = terminal.element.querySelector('.xterm-screen');
  if (!element) return;
  const room = screen.getBoundingClientRect();
  const measure = () => element.getBoundingClientRect();
  const overflows = (box) => box.width > room.width - kScrollbarRoom || box.height > room.height;
  let box = measure();
  if (box.width === 0 || box.height === 0) return;
  const scale = Math.min((room.width - kScrollbarRoom) / box.width, room.height / box.height);
  let size = Math.max(6, Math.floor(terminal.options.fontSize * scale * 10) / 10);
  terminal.options.fontSize = size;
  // Cells are whole pixels, so a size that scales right may still come out a little large.
  for (box = measure(); overflows(box) && size > 6; box = measure()) {
    size = Math.max(6, size - 0.5);
    terminal.options.fontSize = size;
  }
}
new ResizeObserver(() => fit()).observe(screen);

// ---- the bell --------------------------------------------------------------------------------

let audio = null;
terminal.onBell(() => {
  window.residuo.bells += 1;
  screen.classList.add('bell');
  setTimeout(() => screen.classList.remove('bell'), 120);
  try {
    audio = audio || new AudioContext();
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
});

// ---- the keyboard ----------------------------------------------------------------------------

// The bytes the terminal sent that the program has not taken yet, and the wait that takes them.
let input = [];
let inputWaiter = null;
const encoder = new TextEncoder();
let running = false;

terminal.onData((data) => {
  if (!running) {
    // After the end, Enter starts the next session.
    if (data === '\r') startRun();
    return;
  }
  input.push(...encoder.encode(data));
  if (inputWaiter) inputWaiter();
});

const page = {
  write(bytes) {
    terminal.write(bytes);
  },
  // Copies what is waiting into `target` (the program's buffer); returns how many bytes.
  takeInput(target) {
    const count = Math.min(target.length, input.length);
    for (let i = 0; i < count; ++i) target[i] = input[i];
    input = input.slice(count);
    return count;
  },
  discardInput() {
    input = [];
  },
  // The session ends once the terminal has taken everything written before the end.
  ended(status) {
    terminal.write('', () => ended(status));
  },
  waitInput(timeoutMs) {
    if (input.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      inputWaiter = () => {
        inputWaiter = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      if (timeoutMs >= 0) timer = setTimeout(inputWaiter, timeoutMs);
    });
  },
};

// ---- the runs --------------------------------------------------------------------------------

// The plain transcript of the current session, as bytes of standard output.
let transcript = [];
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
  terminal, runs: 0, status: null, running: false, bells: 0, transcript: () => transcriptText(),
};

function transcriptText() {
  return new TextDecoder().decode(new Uint8Array(transcript));
}

function ended(status) {
  running = false;
  input = [];
  window.residuo.running = false;
  window.residuo.status = status;
  statusLine.textContent = 'Sessione terminata. Invio o il pulsante per un\'altra.';
  againButton.hidden = false;
  terminal.focus();
}

async function startRun() {
  running = true;
  input = [];
  transcript = [];
  window.residuo.running = true;
  window.residuo.status = null;
  window.residuo.runs += 1;
  statusLine.textContent = '';
  againButton.hidden = true;
  terminal.reset();
  terminal.focus();
  let module;
  try {
    module = await compiled;
  } catch (error) {
    // Opened as a file, or the folder published without residuo.wasm: there is no program.
    running = false;
    window.residuo.running = false;
    statusLine.textContent = `Il programma non si carica (${error.message}): la pagina va ` +
      'servita da un server web, con residuo.wasm accanto.';
    return;
  }
  await createResiduo({
    page,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
      return {};
    },
    stdout(byte) {
      if (byte !== null) transcript.push(byte);
    },
  });
}

againButton.addEventListener('click', () => startRun());
screen.addEventListener('click', () => terminal.focus());
downloadButton.addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([new Uint8Array(transcript)], { type: 'text/plain' }));
  link.download = 'residuo.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  terminal.focus();
});

fit();
startRun();
