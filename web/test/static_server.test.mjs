// The static server on requests a browser or anyone on the machine may send: it serves the
// folder's files and nothing outside it, and a request it cannot serve is answered with an
// error, never ends the server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve } from '../static_server.mjs';

// The status and body of a GET of `path`, sent as it stands (no normalising of dot segments).
function get(port, path) {
  return new Promise((done, fail) => {
    const sent = request({ host: '127.0.0.1', port, path }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => done({ status: response.statusCode, body }));
    });
    sent.on('error', fail);
    // A server that never answers fails the case rather than holding up the test.
    sent.setTimeout(5000, () => sent.destroy(new Error(`no answer to ${path}`)));
    sent.end();
  });
}

test('the static server serves its folder only, and outlives what it cannot serve', async (t) => {
  // The folder served, "page", beside one whose name begins with the same letters.
  const parent = mkdtempSync(join(tmpdir(), 'residuo-server-'));
  t.after(() => rmSync(parent, { recursive: true, force: true }));
  mkdirSync(join(parent, 'page'));
  mkdirSync(join(parent, 'page-private'));
  writeFileSync(join(parent, 'page', 'index.html'), 'the page');
  writeFileSync(join(parent, 'page-private', 'secret.txt'), 'secret');
  writeFileSync(join(parent, 'outside.txt'), 'outside');
  // A folder whose index cannot be read (it is a folder too), one without an index, and a link
  // to a file that has gone, as a file looks that goes while it is asked for.
  mkdirSync(join(parent, 'page', 'unreadable', 'index.html'), { recursive: true });
  mkdirSync(join(parent, 'page', 'empty'));
  writeFileSync(join(parent, 'page', 'gone.txt'), 'gone');
  symlinkSync(join(parent, 'page', 'gone.txt'), join(parent, 'page', 'link.txt'));
  rmSync(join(parent, 'page', 'gone.txt'));

  const server = await serve(join(parent, 'page'), 0, { views: false });
  t.after(() => server.close());
  const { port } = server.address();

  const cases = [
    { path: '/', status: 200, body: 'the page' },
    { path: '/index.html', status: 200, body: 'the page' },
    { path: '/missing.html', status: 404 },
    // Out of the folder by an encoded slash, which no dot segment rule removes.
    { path: '/..%2Fpage-private%2Fsecret.txt', status: 404 },
    { path: '/..%2Foutside.txt', status: 404 },
    { path: '/../page-private/secret.txt', status: 404 },
    // No UTF-8 behind the percent signs, and a percent sign alone.
    { path: '/%E0%A4%A', status: 400 },
    { path: '/%', status: 400 },
    { path: '/unreadable/', status: 500 },
    { path: '/unreadable', status: 500 },
    { path: '/empty/', status: 404 },
    { path: '/link.txt', status: 404 },
    { path: '/index.html/more', status: 404 },
    { path: '/a%00b', status: 404 },
    { path: `/${'a'.repeat(300)}`, status: 404 },
  ];
  for (const { path, status, body } of cases) {
    const answer = await get(port, path);
    assert.equal(answer.status, status, path);
    if (body !== undefined) assert.equal(answer.body, body, path);
    assert.notEqual(answer.body, 'secret', path);
    assert.notEqual(answer.body, 'outside', path);
  }
  // Still serving after all of them.
  assert.equal((await get(port, '/')).status, 200);
});
