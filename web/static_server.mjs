// A static file server on the loopback, as any host would serve a folder: the right types for
// the page's files (the .wasm one as application/wasm, which streaming compilation needs) and
// no other headers. script/web serves the page with it, the tests and the benchmark too; for
// the tests two more views of the folder stand for hosts that get it wrong: /untyped/ serves
// the .wasm file as application/octet-stream, /no-program/ has none. The server keeps the paths
// it could not find (`server.notFound`).
//
// Usage: node web/static_server.mjs FOLDER PORT (until interrupted).
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png', '.svg': 'image/svg+xml',
};

// Serves `folder` on 127.0.0.1 at `port` (a free one by default); resolves to the server once
// it listens, rejects when it cannot (the port taken).
// `noStore` tells the browser to keep nothing in its cache (for timing whole loads).
export function serve(folder, port = 0, { views = true, noStore = false } = {}) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let view = '';
    for (const name of views ? ['/untyped/', '/no-program/'] : []) {
      if (path.startsWith(name)) {
        view = name;
        path = path.slice(name.length - 1);
      }
    }
    let file = join(root, path);
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    const missing = view === '/no-program/' && file.endsWith('.wasm');
    if (!file.startsWith(root) || !existsSync(file) || missing) {
      server.notFound.push(request.url);
      response.writeHead(404).end();
      return;
    }
    const type = view === '/untyped/' && file.endsWith('.wasm') ? 'application/octet-stream'
      : kTypes[extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, ...(noStore ? { 'Cache-Control': 'no-store' } : {}) });
    response.end(readFileSync(file));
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
