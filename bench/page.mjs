// Run by a contributor who changed the page or what it costs: how soon it is ready, and what a run
// on a 64 MiB image costs against one on 100 KB, in time and memory, in each way the page writes:
// a download in Chromium and Firefox ESR, and in place in Chromium. Drives Debian's browsers,
// headless, with puppeteer-core, and downloads none. Prints the figures, which are noisy on a busy
// machine; exits 1 only when a run fails or leaves wrong bytes.
// Usage: node bench/page.mjs [PAGE]   (by default the page that the web preset built)
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync}
  from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const built = fileURLToPath(new URL('../build/web/', import.meta.url));
const pagePath = process.argv[2] ?? join(built, (existsSync(built) ? readdirSync(built) : [])
  .find((name) => name.endsWith('-web.html')) ?? 'none: build it with cmake --build --preset web');
const settings = readFileSync(new URL('../example/halmere02.ini', import.meta.url), 'latin1');
const newBlock = [255, 255, 255, 0, 192, 168, 0, 1, 192, 168, 0, 50]; // at 0x16DE0
const rounds = 3; // runs of each case, each in a browser of its own; the median is shown
const work = mkdtempSync(join(tmpdir(), 'netcfg-bench-'));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The image: zeros, with each 4 KiB's number at its start, so that bytes out of place show; made
// whole on disk, or a chunk at a time in the page's private file system.
function image(size, chunk = new Uint8Array(size), start = 0) {
  const view = new DataView(chunk.buffer);
  for (let at = 0; at + 4 <= chunk.length; at += 4096) view.setUint32(at, (start + at) / 4096, true);
  return chunk;
}
async function makePrivateFiles(image, size, settings) {
  const root = await navigator.storage.getDirectory();
  const writable = await (await root.getFileHandle('halmere02a.dol', {create: true})).createWritable();
  for (let start = 0; start < size; start += 1 << 20) {
    await writable.write(image(size, new Uint8Array(Math.min(1 << 20, size - start)), start));
  }
  await writable.close();
  const ini = await (await root.getFileHandle('halmere02.ini', {create: true})).createWritable();
  await ini.write(settings);
  await ini.close();
}

const launch = (name, folder) => name === 'Chromium' ? puppeteer.launch({
  browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true, userDataDir: join(folder, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic'],
  downloadBehavior: {policy: 'allow', downloadPath: join(folder, 'downloads')},
}) : puppeteer.launch({
  browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, extraPrefsFirefox: {
    'browser.download.dir': join(folder, 'downloads'), 'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false},
});

// The browser's peak resident set: the VmHWM of each of its processes, summed, so that the pages
// they share count in each. A process that has already ended counts for nothing.
function peakKiB(root) {
  const read = (pid, file) => {
    try { return readFileSync(`/proc/${pid}/${file}`, 'latin1'); } catch { return ''; } // ended meanwhile
  };
  const parents = readdirSync('/proc').filter((name) => /^\d+$/.test(name))
    .map((pid) => [Number(pid), Number(read(pid, 'stat').split(') ').at(-1).split(' ')[1])]);
  const tree = [root];
  let total = 0;
  for (const pid of tree) {
    total += Number(/VmHWM:\s+(\d+)/.exec(read(pid, 'status'))?.[1] ?? 0);
    tree.push(...parents.filter(([, parent]) => parent === pid).map(([child]) => child));
  }
  return total;
}

// One run, in a browser of its own so that the peak is the run's: from choosing the files to the
// outcome line, and for a download on to the file complete on disk; then its bytes are checked.
async function run(name, inPlace, size, url) {
  const folder = mkdtempSync(join(work, 'run-'));
  mkdirSync(join(folder, 'downloads'));
  writeFileSync(join(folder, 'halmere02.ini'), settings, 'latin1');
  if (inPlace) { // made by a browser before, on the same profile, so that it costs this one nothing
    const browser = await launch(name, folder);
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(`(${makePrivateFiles})(${image}, ${size}, ${JSON.stringify(settings)})`);
    await browser.close();
  } else {
    writeFileSync(join(folder, 'halmere02a.dol'), image(size));
  }
  const browser = await launch(name, folder);
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await page.goto(url);
    await page.waitForSelector('body[data-ready]', {timeout: 30000});
    if (inPlace) await page.evaluate(async () => { // the picker gives the private file system's files
      const root = await navigator.storage.getDirectory();
      const files = [await root.getFileHandle('halmere02a.dol'), await root.getFileHandle('halmere02.ini')];
      window.showOpenFilePicker = async () => files;
    });
    await pause(2000); // Chromium's own interface grows for a second or two after it starts
    const start = performance.now();
    if (inPlace) await page.click('#choose-files');
    else await (await page.$('#files')).uploadFile(join(folder, 'halmere02a.dol'), join(folder, 'halmere02.ini'));
    await page.waitForFunction(() => !document.getElementById('write').disabled, {timeout: 60000});
    await page.click('#write');
    await page.waitForSelector('body[data-status]', {timeout: 120000});
    const result = {outcome: performance.now() - start, done: NaN, heap: NaN};
    const [status, outcome] =
      await page.$eval('#outcome', (line) => [document.body.dataset.status, line.textContent]);
    assert.equal(status, '0', `${name}, ${size} bytes: ${outcome}`);
    const downloaded = join(folder, 'downloads', 'halmere02a.dol');
    for (const deadline = Date.now() + 120000; !inPlace; await pause(20)) {
      const names = readdirSync(join(folder, 'downloads'));
      if (names.length === 1 && names[0] === 'halmere02a.dol' && statSync(downloaded).size === size) break;
      assert.ok(Date.now() < deadline, `${name}: no download of ${size} bytes, only ${names}`);
    }
    if (!inPlace) result.done = performance.now() - start;
    if (name === 'Chromium') result.heap = (await page.metrics()).JSHeapUsedSize / 1024;
    result.peak = peakKiB(browser.process().pid);
    const got = inPlace ? await page.evaluate(async () => { // read whole only now, the peak taken
      const root = await navigator.storage.getDirectory();
      const file = await (await root.getFileHandle('halmere02a.dol')).getFile();
      return [...new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))]
        .map((byte) => byte.toString(16).padStart(2, '0')).join('');
    }) : sha256(readFileSync(downloaded));
    const expected = image(size);
    expected.set(newBlock, 0x16DE0);
    assert.equal(got, sha256(expected), `${name}, ${size} bytes: wrong bytes after "${outcome}"`);
    assert.deepEqual(errors, [], `${name}: the page reported errors`);
    return result;
  } finally {
    await browser.close();
    rmSync(folder, {recursive: true, force: true});
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const [ms, mib] = [(value) => `${Math.round(value)} ms`, (kib) => `${(kib / 1024).toFixed(1)} MiB`];
const spread = (values) => `median ${ms(median(values))}, max ${ms(Math.max(...values))}`;
const rows = [['Figure', 'Value', 'How measured']];
const server = createServer((request, response) => {
  response.setHeader('Content-Type', 'text/html; charset=utf-8');
  response.end(readFileSync(pagePath));
});
try {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const fromFile = pathToFileURL(pagePath).href;
  const browser = await launch('Chromium', mkdtempSync(join(work, 'ready-')));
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
  rows.push(['Chromium, file://: open to ready', spread(own),
    "page's clock: performance.now() as data-ready is set; 10 loads, a new page each"],
  ['', spread(wall), 'wall clock: page.goto() called to body[data-ready] found']);

  for (const [name, way, url] of [['Chromium', 'download', fromFile], ['Firefox ESR', 'download', fromFile],
    ['Chromium', 'in place', `http://127.0.0.1:${server.address().port}/`]]) {
    const results = {small: [], big: []}; // 100 KB, 64 MiB; which goes first alternates
    for (let round = 0; round < rounds; round++) {
      for (const size of round % 2 ? ['big', 'small'] : ['small', 'big']) {
        results[size].push(await run(name, way === 'in place', size === 'big' ? 64 << 20 : 100000, url));
      }
    }
    const [small, big] = [results.small, results.big].map((each) =>
      Object.fromEntries(Object.keys(each[0]).map((key) => [key, median(each.map((one) => one[key]))])));
    const both = (key, show) => `${show(small[key])} / ${show(big[key])}`;
    rows.push([`${name}, ${way}: choose to outcome`, both('outcome', ms),
      `100 KB / 64 MiB, median of ${rounds}; wall clock: files given to body[data-status]; the rest at the end`]);
    if (way === 'download') rows.push(['  ... to download complete', both('done', ms), 'on to the full size on disk']);
    const grown = `${big.peak < small.peak ? '' : '+'}${mib(big.peak - small.peak)}`;
    rows.push(['  peak resident set', `${both('peak', mib)} (${grown})`, "VmHWM summed over the browser's processes"]);
    if (name === 'Chromium') rows.push(['  JS heap used', both('heap', mib), 'page.metrics() JSHeapUsedSize']);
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
