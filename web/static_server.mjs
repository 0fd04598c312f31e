// A static file server on the loopback, as any host would serve a folder: the right types for
// the page's files (the .wasm one as application/wasm, which streaming compilation needs) and
// no other headers. script/web serves the page with it, the tests and the benchmark too; for
// the tests two more views of the folder stand for hosts that get it wrong: /untyped/ serves
// the .wasm file as application/octet-stream, /no-program/ has none. The server keeps the paths
// it could not find (`server.notFound`).
//
// Usage: node web/static_server.mjs FOLDER PORT (until interrupted).
import { createServer } from 'node:http';
import { readFileSync, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png', '.svg': 'image/svg+xml',
};

// The errors of a path where no file is: none by that name, a file where a folder is named, a
// name too long for one, or a name no file can have (a NUL byte).
const kNotThere = new Set(['ENOENT', 'ENOTDIR', 'ENAMETOOLONG', 'ERR_INVALID_ARG_VALUE']);

// Serves `folder` on 127.0.0.1 at `port` (a free one by default); resolves to the server once
// it listens, rejects when it cannot (the port taken).
// `noStore` tells the browser to keep nothing in its cache (for timing whole loads).
export function serve(folder, port = 0, { views = true, noStore = false } = {}) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      // A percent sign with no UTF-8 behind it: no file has that name.
      response.writeHead(400).end();
      return;
    }
    let view = '';
    for (const name of views ? ['/untyped/', '/no-program/'] : []) {
      if (path.startsWith(name)) {
        view = name;
        path = path.slice(name.length - 1);
      }
    }
    let file = join(root, path);
    // Inside the folder: an encoded slash ("..%2F") survives the URL's own dot-segment rule.
    const inside = file.startsWith(root + sep);
    let body = null;
    if (inside && !(view === '/no-program/' && file.endsWith('.wasm'))) {
      // Read once, without asking first whether it is there: a file may go between the question
      // and the read. What is not there (or is no file) is not found; a file there that cannot
      // be read is the server's failure. Neither ends the server.
      try {
        if (statSync(file).isDirectory()) file = join(file, 'index.html');
        body = readFileSync(file);
      } catch (error) {
        if (!kNotThere.has(error.code)) {
          response.writeHead(500).end();
          return;
        }
      }
    }
    if (body === null) {
      server.notFound.push(request.url);
      response.writeHead(404).end();
      return;
    }
    const type = view === '/untyped/' && file.endsWith('.wasm') ? 'application/octet-stream'
      : kTypes[extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, ...(noStore ? { 'Cache-Control': 'no-store' } : {}) });
    response.end(body);
  });
  server.notFound = [];
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  serve(folder, Number(port), { views: false }).then((server) => {
    const address = `http://127.0.0.1:${server.address().port}/`;
    console.log(`script/web: serving ${folder} on ${address} (Ctrl+C ends)`);
  }, (error) => {
    console.error(error.code === 'EADDRINUSE'
      ? `script/web: port ${port} is taken (another server?); choose another: PORT=${Number(port) + 1} script/web`
      : `script/web: cannot serve on port ${port}: ${error.message}`);
    process.exit(1);
  });
}
