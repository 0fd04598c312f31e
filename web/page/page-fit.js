// The terminal's size on the page: the largest font at which the 80 columns and 25 lines fit
// the room whole, but never below a readable size (a narrow phone then scrolls the screen
// sideways, keeping the cursor's column in view), and larger as the browser's zoom grows (the
// fit alone would undo the zoom: the room shrinks in CSS pixels as the zoom grows).
const kColumns = 80;
const kReadableFont = 10;
const kSmallestMeasured = 6;
// Room kept beside the screen for the scrollbar, which the scrollback brings at the end.
export const kScrollbarRoom = 16;

export class TerminalFit {
  #terminal;
  #room;
  #window = null;  // the window's sizes at the last fit
  #zoom = 1;

  constructor(terminal, room) {
    this.#terminal = terminal;
    this.#room = room;
    new ResizeObserver(() => this.fit()).observe(room);
    // A zoom that leaves the room's size in CSS pixels as it was still changes the ratio.
    this.#watchRatio();
    terminal.onCursorMove(() => this.keepCursorInView());
    terminal.onRender(() => {
      this.keepCursorInView();
      this.#dropStaleSelection();
    });
  }

  // The font size the terminal has now (CSS pixels).
  get fontSize() {
    return this.#terminal.options.fontSize;
  }

  fit() {
    const element = this.#terminal.element?.querySelector('.xterm-screen');
    if (!element) return;
    this.#followZoom();
    const room = this.#room.getBoundingClientRect();
    const width = room.width - kScrollbarRoom;
    const measure = () => element.getBoundingClientRect();
    let box = measure();
    if (box.width === 0 || box.height === 0 || width <= 0 || room.height <= 0) return;
    const overflows = (shown) => shown.width > width || shown.height > room.height;
    const scale = Math.min(width / box.width, room.height / box.height);
    let size = Math.max(kSmallestMeasured, Math.floor(this.fontSize * scale * 10) / 10);
    this.#setFont(size);
    // Cells are whole pixels, so a size that scales right may still come out a little large.
    for (box = measure(); overflows(box) && size > kSmallestMeasured; box = measure()) {
      size = Math.max(kSmallestMeasured, size - 0.5);
      this.#setFont(size);
    }
    const wanted = Math.max(kReadableFont, Math.floor(size * this.#zoom * 10) / 10);
    if (wanted !== size) this.#setFont(wanted);
    this.keepCursorInView();
  }

  // Scrolls the room, when the screen is larger than it, so that the cursor's cell shows.
  keepCursorInView() {
    const room = this.#room;
    if (room.scrollWidth <= room.clientWidth && room.scrollHeight <= room.clientHeight) return;
    const element = this.#terminal.element?.querySelector('.xterm-screen');
    if (!element) return;
    const buffer = this.#terminal.buffer.active;
    const screen = element.getBoundingClientRect();
    const shown = room.getBoundingClientRect();
    const cellWidth = screen.width / kColumns;
    const cellHeight = screen.height / this.#terminal.rows;
    const left = screen.left - shown.left + room.scrollLeft + buffer.cursorX * cellWidth;
    const top = screen.top - shown.top + room.scrollTop + buffer.cursorY * cellHeight;
    // A few cells of context on the side the cursor moves to.
    const margin = Math.min(4 * cellWidth, room.clientWidth / 4);
    if (left < room.scrollLeft + cellWidth) {
      room.scrollLeft = Math.max(0, left - margin);
    } else if (left + cellWidth > room.scrollLeft + room.clientWidth) {
      room.scrollLeft = left + cellWidth + margin - room.clientWidth;
    }
    if (top < room.scrollTop) {
      room.scrollTop = top;
    } else if (top + cellHeight > room.scrollTop + room.clientHeight) {
      room.scrollTop = top + cellHeight - room.clientHeight;
    }
  }

  // xterm.js draws its last selection again when it redraws at a new size, even when a key has
  // dropped it since: a residue would show selected while Ctrl+C, with nothing selected, is the
  // break rather than a copy. Drawing no selection once more takes the stale one off the screen.
  #dropStaleSelection() {
    const drawn = this.#terminal.element?.querySelector('.xterm-selection');
    if (drawn?.childElementCount && !this.#terminal.hasSelection()) this.#terminal.clearSelection();
  }

  #setFont(size) {
    if (this.#terminal.options.fontSize !== size) this.#terminal.options.fontSize = size;
  }

  // The zoom, from how the window changed since the last fit: a browser that zooms by the
  // device pixel ratio (Chromium, Firefox) changes it while the window keeps its width in device
  // pixels; one that keeps the ratio (WebKit) shrinks the page's width and height alike while the
  // window keeps its outer size. Anything else (a resize, a move to another screen) is no zoom.
  #followZoom() {
    const now = { ratio: window.devicePixelRatio || 1, width: window.innerWidth,
                  height: window.innerHeight, outerWidth: window.outerWidth,
                  outerHeight: window.outerHeight };
    const last = this.#window;
    this.#window = now;
    if (!last || now.width === 0 || now.height === 0) return;
    if (now.ratio !== last.ratio) {
      const deviceWidth = now.width * now.ratio;
      const lastDeviceWidth = last.width * last.ratio;
      if (Math.abs(deviceWidth - lastDeviceWidth) <= 0.02 * lastDeviceWidth) {
        this.#zoom *= now.ratio / last.ratio;
      }
      return;
    }
    const sameWindow = now.outerWidth > 0 && now.outerWidth === last.outerWidth &&
      now.outerHeight === last.outerHeight;
    if (!sameWindow || now.width === last.width) return;
    const across = last.width / now.width;
    const down = last.height / now.height;
    if (Math.abs(across - down) <= 0.01 * across) this.#zoom *= across;
  }

  #watchRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      this.fit();
      this.#watchRatio();
    }, { once: true });
  }
}
