// Run by a contributor who changed the page or what it costs: how soon it is ready, and what a run
// on a 64 MiB image costs against one on 100 KB, in time and memory, in each way the page writes:
// a download in Chromium and Firefox ESR, and in place in Chromium. Drives Debian's browsers,
// headless, with puppeteer-core, and downloads none. Prints the figures, which are noisy on a busy
// machine; exits 1 only when a run fails or leaves wrong bytes.
// Usage: node bench/page.mjs [PAGE]   (by default the page that the web preset built)
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const built = fileURLToPath(new URL('../build/web/', import.meta.url));
const pagePath = process.argv[2] ?? join(built, readdirSync(built).find((name) => name.endsWith('-web.html')) ?? '-');
const settings = readFileSync(new URL('../example/halmere02.ini', import.meta.url), 'latin1');
const [blockOffset, newBlock] = [0x16DE0, [255, 255, 255, 0, 192, 168, 0, 1, 192, 168, 0, 50]];
const sizes = {'100 KB': 100000, '64 MiB': 64 << 20};
const rounds = 3; // runs of each case, each in a browser of its own; the median is shown
const work = mkdtempSync(join(tmpdir(), 'netcfg-bench-'));

// Zeros, with each 4 KiB's number at its start, so that bytes out of place show; with `block`, the
// block written. In the page's private file system the same is written, or checked: the first
// offset that differs, or -1.
const image = (size, block) => {
  const bytes = Buffer.alloc(size);
  for (let at = 0; at + 4 <= size; at += 4096) bytes.writeUInt32LE(at / 4096, at);
  return block ? (bytes.set(newBlock, blockOffset), bytes) : bytes;
};
async function privateImage(check, size, offset, block, settings) {
  const root = await navigator.storage.getDirectory();
  const handle = await root.getFileHandle('halmere02a.dol', {create: !check});
  const [file, writable] = check ? [await handle.getFile(), null] : [null, await handle.createWritable()];
  if (check && file.size !== size) return size;
  for (let start = 0; start < size; start += 1 << 20) {
    const chunk = new Uint8Array(Math.min(1 << 20, size - start));
    for (let at = 0; at + 4 <= chunk.length; at += 4096) new DataView(chunk.buffer).setUint32(at, (start + at) / 4096, true);
    if (!check) { await writable.write(chunk); continue; }
    if (offset >= start && offset < start + chunk.length) chunk.set(block, offset - start);
    const read = new Uint8Array(await file.slice(start, start + chunk.length).arrayBuffer());
    const wrong = chunk.findIndex((byte, i) => read[i] !== byte);
    if (wrong >= 0) return start + wrong;
  }
  if (check) return -1;
  await writable.close();
  const ini = await (await root.getFileHandle('halmere02.ini', {create: true})).createWritable();
  await ini.write(settings);
  await ini.close();
}

const launch = (name, folder) => name === 'chromium' ? puppeteer.launch({
  browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true, userDataDir: join(folder, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic'],
  downloadBehavior: {policy: 'allow', downloadPath: join(folder, 'downloads')},
}) : puppeteer.launch({
  browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, extraPrefsFirefox: {
    'browser.download.dir': join(folder, 'downloads'), 'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false},
});

// The browser's peak resident set: the VmHWM of each of its processes, summed, so that pages they
// share count in each. A process that has already ended counts for nothing.
function peakKiB(root) {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(pid)]);
    } catch { /* ended meanwhile */ }
  }
  let total = 0;
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    try { total += Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]); } catch { }
    todo.push(...(children.get(pid) ?? []));
  }
  return total;
}

// One run, in a browser of its own so that the peak is the run's: from choosing the files to the
// outcome line, and for a download on to the file complete on disk; then its bytes are checked.
async function run(name, inPlace, size, url) {
  const folder = mkdtempSync(join(work, 'run-'));
  mkdirSync(join(folder, 'downloads'));
  if (inPlace) { // made by a browser before, on the same profile, so that it costs this one nothing
    const browser = await launch(name, folder);
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(privateImage, false, size, 0, [], settings);
    await browser.close();
  } else {
    writeFileSync(join(folder, 'halmere02a.dol'), image(size));
    writeFileSync(join(folder, 'halmere02.ini'), settings, 'latin1');
  }
  const browser = await launch(name, folder);
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await page.goto(url);
    await page.waitForSelector('body[data-ready]', {timeout: 30000});
    if (inPlace) await page.evaluate(async () => { // the picker gives those of the private file system
      const root = await navigator.storage.getDirectory();
      const files = [await root.getFileHandle('halmere02a.dol'), await root.getFileHandle('halmere02.ini')];
      window.showOpenFilePicker = async () => files;
    });
    const start = performance.now();
    if (inPlace) await page.click('#choose-files');
    else await (await page.$('#files')).uploadFile(join(folder, 'halmere02a.dol'), join(folder, 'halmere02.ini'));
    await page.waitForFunction(() => !document.getElementById('write').disabled, {timeout: 60000});
    await page.click('#write');
    await page.waitForSelector('body[data-status]', {timeout: 120000});
    const result = {outcomeMs: performance.now() - start, doneMs: NaN, heap: NaN};
    const [status, outcome] = await page.evaluate(() => [document.body.dataset.status, document.getElementById('outcome').textContent]);
    assert.equal(status, '0', `${name}, ${size} bytes: ${outcome}`);
    const downloaded = join(folder, 'downloads', 'halmere02a.dol');
    for (const deadline = Date.now() + 120000; !inPlace; await new Promise((resolve) => setTimeout(resolve, 20))) {
      const names = readdirSync(join(folder, 'downloads'));
      if (names.length === 1 && names[0] === 'halmere02a.dol' && statSync(downloaded).size === size) break;
      assert.ok(Date.now() < deadline, `${name}: no download of ${size} bytes, only ${names}`);
    }
    result.doneMs = inPlace ? NaN : performance.now() - start;
    if (name === 'chromium') result.heap = (await page.metrics()).JSHeapUsedSize / 1024;
    result.peak = peakKiB(browser.process().pid);
    const [got, expected] = [inPlace ? null : readFileSync(downloaded), image(size, true)];
    const wrong = inPlace ? await page.evaluate(privateImage, true, size, blockOffset, newBlock, '')
      : got.equals(expected) ? -1 : got.findIndex((byte, i) => byte !== expected[i]);
    assert.equal(wrong, -1, `${name}, ${size} bytes: wrong bytes after "${outcome}", the first at ${wrong}`);
    assert.deepEqual(errors, [], `${name}: the page reported errors`);
    return result;
  } finally {
    await browser.close();
    rmSync(folder, {recursive: true, force: true});
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const [ms, mib] = [(value) => `${Math.round(value)} ms`, (kib) => `${(kib / 1024).toFixed(1)} MiB`];
const rows = [['Figure', 'Value', 'How measured']];
const server = createServer((request, response) => {
  response.setHeader('Content-Type', 'text/html; charset=utf-8');
  response.end(readFileSync(pagePath));
});
try {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const fromFile = pathToFileURL(pagePath).href;
  // Ten loads from file://, each in a new page of one browser.
  const browser = await launch('chromium', mkdtempSync(join(work, 'ready-')));
  const [own, wall] = [[], []];
  for (let load = 0; load < 10; load++) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => new MutationObserver((_, observer) => {
      window.readyAt = performance.now();
      observer.disconnect();
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-ready']}));
    const start = performance.now();
    await page.goto(fromFile);
    await page.waitForSelector('body[data-ready]', {timeout: 30000});
    wall.push(performance.now() - start);
    own.push(await page.evaluate(() => window.readyAt));
    await page.close();
  }
  await browser.close();
  const spread = (values) => `median ${ms(median(values))}, max ${ms(Math.max(...values))}`;
  rows.push(['Chromium, file://: open to ready', spread(own), "page's clock: performance.now() as data-ready is set; 10 loads"],
    ['', spread(wall), 'wall clock: page.goto() called to body[data-ready] found']);

  for (const [name, way, inPlace, url] of [['Chromium', 'download', false, fromFile],
    ['Firefox ESR', 'download', false, fromFile], ['Chromium', 'in place', true, `http://127.0.0.1:${server.address().port}/`]]) {
    const results = {'100 KB': [], '64 MiB': []};
    for (let round = 0; round < rounds; round++) {
      for (const label of round % 2 ? ['64 MiB', '100 KB'] : ['100 KB', '64 MiB']) {
        results[label].push(await run(name === 'Chromium' ? 'chromium' : 'firefox', inPlace, sizes[label], url));
      }
    }
    const [small, big] = Object.values(results).map((each) => Object.fromEntries(Object.keys(each[0])
      .map((key) => [key, median(each.map((result) => result[key]))])));
    const both = (key, show) => `${show(small[key])} / ${show(big[key])}`;
    rows.push([`${name}, ${way}: choose to outcome`, both('outcomeMs', ms), `wall clock: files given to body[data-status]; 100 KB / 64 MiB, median of ${rounds}`]);
    if (!inPlace) rows.push(['  ... to download complete', both('doneMs', ms), 'on to the download at full size on disk']);
    rows.push(['  peak resident set', `${both('peak', mib)} (+${mib(big.peak - small.peak)})`, "VmHWM summed over the browser's processes, at the end"]);
    if (name === 'Chromium') rows.push(['  JS heap used', both('heap', mib), 'page.metrics() JSHeapUsedSize, at the end']);
  }
  const widths = [0, 1].map((column) => Math.max(...rows.map((row) => row[column].length)));
  for (const row of rows) console.log(`${row[0].padEnd(widths[0])}  ${row[1].padEnd(widths[1])}  ${row[2]}`);
} catch (error) {
  console.error(`bench/page.mjs: ${error.message}`);
  process.exitCode = 1;
} finally {
  server.close();
  rmSync(work, {recursive: true, force: true});
}
