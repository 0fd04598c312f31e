// The bytes the page's terminal sends, on their way to the program: kept as the blocks they
// came in, handed over in order, each byte copied once, so that a paste of any length takes
// time in proportion to it. The program takes them while it runs and waits here when there
// are none; after a slice of work it is made to wait a moment even when there are more, so
// that a long paste leaves the page free to paint and to take the next key.
const kSliceMs = 40;

export class InputQueue {
  #blocks = [];
  #first = 0;  // the block the next byte comes from
  #offset = 0;  // and where in it
  #waiter = null;
  #sliceStart = performance.now();
  #mustYield = false;
  // Called when the program has taken everything and waits for more.
  onIdle = null;

  get empty() {
    return this.#first === this.#blocks.length;
  }

  push(bytes) {
    if (bytes.length === 0) return;
    this.#blocks.push(bytes);
    this.#wake();
  }

  clear() {
    this.#blocks = [];
    this.#first = 0;
    this.#offset = 0;
  }

  // Copies what is waiting into `target` (the program's buffer); returns how many bytes. None
  // once the current slice of work is over: the program then waits, and the wait lets the
  // page's events in before it resolves.
  take(target) {
    if (performance.now() - this.#sliceStart > kSliceMs) {
      this.#mustYield = true;
      return 0;
    }
    let count = 0;
    while (count < target.length && this.#first < this.#blocks.length) {
      const block = this.#blocks[this.#first];
      const length = Math.min(target.length - count, block.length - this.#offset);
      target.set(block.subarray(this.#offset, this.#offset + length), count);
      count += length;
      this.#offset += length;
      if (this.#offset === block.length) {
        this.#blocks[this.#first] = null;
        this.#first += 1;
        this.#offset = 0;
      }
    }
    if (this.#first === this.#blocks.length) this.clear();
    return count;
  }

  // Resolves once there is input, or after timeoutMs (never when it is negative); at once, but
  // for a pause of the current slice of work, when there is input already.
  wait(timeoutMs) {
    if (this.#mustYield) {
      this.#mustYield = false;
      return new Promise((resolve) => {
        setTimeout(() => {
          this.#sliceStart = performance.now();
          resolve();
        }, 0);
      });
    }
    if (!this.empty) return Promise.resolve();
    this.onIdle?.();
    return new Promise((resolve) => {
      let timer = null;
      this.#waiter = () => {
        this.#waiter = null;
        if (timer !== null) clearTimeout(timer);
        this.#sliceStart = performance.now();
        resolve();
      };
      if (timeoutMs >= 0) timer = setTimeout(this.#waiter, timeoutMs);
    });
  }

  #wake() {
    if (this.#waiter) this.#waiter();
  }
}
