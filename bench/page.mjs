// Run by a contributor who changed the page or what it costs: how soon the page is ready, and what
// a run on a 64 MiB image costs against one on 100 KB, in time and memory, in each way the page
// writes: the download in Chromium and Firefox ESR, and the write in place in Chromium. Debian's
// browsers, headless, driven by puppeteer-core; no browser is downloaded. Prints the figures; exits
// 1 only when a run fails or its bytes come out wrong. Timings are noisy on a busy machine.
// Usage: node bench/page.mjs [PAGE]   (by default the page that the web preset built)
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const built = fileURLToPath(new URL('../build/web/', import.meta.url));
const pagePath = process.argv[2] ??
  join(built, readdirSync(built).find((name) => name.endsWith('-web.html')) ?? 'no page built');
const settings = readFileSync(new URL('../example/halmere02.ini', import.meta.url));
const blockOffset = 0x16DE0;
const newBlock = [0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x32];
const sizes = {'100 KB': 100000, '64 MiB': 64 << 20};
const rounds = 3; // runs of each case, in a browser of its own; the median is shown
const work = mkdtempSync(join(tmpdir(), 'netcfg-bench-'));

// Zeros, with each 4 KiB's number at its start, so that a slice out of place shows. The page
// makes the same bytes in its private file system.
function makeImage(size) {
  const image = Buffer.alloc(size);
  for (let at = 0; at + 4 <= size; at += 4096) image.writeUInt32LE(at / 4096, at);
  return image;
}

const launch = (name, folder) => name === 'chromium' ? puppeteer.launch({
  browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true, userDataDir: join(folder, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic'],
  downloadBehavior: {policy: 'allow', downloadPath: join(folder, 'downloads')},
}) : puppeteer.launch({
  browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
  extraPrefsFirefox: {'browser.download.dir': join(folder, 'downloads'), 'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false},
});

// The peak resident set of the browser's processes, each one's VmHWM summed: the pages they share
// count once in each.
function peakKiB(root) {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(pid)]);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    try { total += Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]); } catch { }
    todo.push(...(children.get(pid) ?? []));
  }
  return total;
}

async function open(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && page.errors.push(message.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', {timeout: 30000});
  return page;
}

// One run in a browser of its own, so that its peak is the run's: from choosing the files to the
// outcome line, and for a download to the file complete on disk, its bytes checked.
async function run(name, inPlace, size, url) {
  const folder = mkdtempSync(join(work, 'run-'));
  mkdirSync(join(folder, 'downloads'));
  const image = makeImage(size);
  if (inPlace) { // the image is put in the private file system by a browser before, on the same profile
    const browser = await launch(name, folder);
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(async (size, settings) => {
      const root = await navigator.storage.getDirectory();
      const writable = await (await root.getFileHandle('halmere02a.dol', {create: true})).createWritable();
      for (let start = 0; start < size; start += 1 << 20) {
        const chunk = new Uint8Array(Math.min(1 << 20, size - start));
        const view = new DataView(chunk.buffer);
        for (let at = 0; at + 4 <= chunk.length; at += 4096) view.setUint32(at, (start + at) / 4096, true);
        await writable.write(chunk);
      }
      await writable.close();
      const ini = await (await root.getFileHandle('halmere02.ini', {create: true})).createWritable();
      await ini.write(settings);
      await ini.close();
    }, size, settings.toString('latin1'));
    await browser.close();
  } else {
    writeFileSync(join(folder, 'halmere02a.dol'), image);
    writeFileSync(join(folder, 'halmere02.ini'), settings);
  }
  const browser = await launch(name, folder);
  try {
    const page = await open(browser, url);
    const start = performance.now();
    if (inPlace) {
      await page.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        const files = [await root.getFileHandle('halmere02a.dol'), await root.getFileHandle('halmere02.ini')];
        window.showOpenFilePicker = async () => files;
      });
      await page.click('#choose-files');
    } else {
      await (await page.$('#files')).uploadFile(join(folder, 'halmere02a.dol'), join(folder, 'halmere02.ini'));
    }
    await page.waitForFunction(() => !document.getElementById('write').disabled, {timeout: 60000});
    await page.click('#write');
    await page.waitForSelector('body[data-status]', {timeout: 120000});
    const outcomeMs = performance.now() - start;
    const shown = await page.evaluate(() => [document.body.dataset.status, document.getElementById('outcome').textContent]);
    assert.equal(shown[0], '0', `${name}, ${size} bytes: ${shown[1]}`);
    image.set(newBlock, blockOffset);
    let doneMs = outcomeMs;
    if (inPlace) {
      const [length, around] = await page.evaluate(async (from, to) => {
        const file = await (await (await navigator.storage.getDirectory()).getFileHandle('halmere02a.dol')).getFile();
        return [file.size, [...new Uint8Array(await file.slice(from, to).arrayBuffer())]];
      }, 0x16000, 0x18000);
      assert.equal(length, size, `${name}: the image written in place changed size`);
      assert.deepEqual(Buffer.from(around), image.subarray(0x16000, 0x18000), `${name}: wrong block written in place`);
    } else {
      const downloaded = join(folder, 'downloads', 'halmere02a.dol');
      for (const deadline = Date.now() + 120000; ; await new Promise((resolve) => setTimeout(resolve, 20))) {
        const names = readdirSync(join(folder, 'downloads'), {withFileTypes: true}).map((entry) => entry.name);
        if (names.includes('halmere02a.dol') && !names.some((file) => /\.(crdownload|part)$/.test(file)) &&
            statSync(downloaded).size === size) break;
        assert.ok(Date.now() < deadline, `${name}: no complete download of ${size} bytes, only ${names}`);
      }
      doneMs = performance.now() - start;
      assert.ok(readFileSync(downloaded).equals(image), `${name}: the download's bytes are wrong`);
    }
    const heap = name === 'chromium' ? (await page.metrics()).JSHeapUsedSize : NaN;
    const peak = peakKiB(browser.process().pid);
    assert.deepEqual(page.errors, [], `${name}: the page reported errors`);
    return {outcomeMs, doneMs, peak, heap};
  } finally {
    await browser.close();
    rmSync(folder, {recursive: true, force: true});
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const ms = (value) => `${Math.round(value)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const rows = [];
const server = createServer((request, response) => {
  response.setHeader('Content-Type', 'text/html; charset=utf-8');
  response.end(readFileSync(pagePath));
});
try {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const served = `http://127.0.0.1:${server.address().port}/`;

  // 1. Ready: ten loads from file://, each in a new page of one browser.
  const folder = mkdtempSync(join(work, 'ready-'));
  const browser = await launch('chromium', folder);
  const own = [];
  const wall = [];
  for (let load = 0; load < 10; load++) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => new MutationObserver((_, observer) => {
      window.readyAt = performance.now();
      observer.disconnect();
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-ready']}));
    const start = performance.now();
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForSelector('body[data-ready]', {timeout: 30000});
    wall.push(performance.now() - start);
    own.push(await page.evaluate(() => window.readyAt));
    await page.close();
  }
  await browser.close();
  rows.push(['Ready, Chromium, file://', `median ${ms(median(own))}, max ${ms(Math.max(...own))}`,
    "page's clock: performance.now() when data-ready is set, from navigation start; 10 loads"]);
  rows.push(['', `median ${ms(median(wall))}, max ${ms(Math.max(...wall))}`,
    'wall clock in Node, page.goto start to body[data-ready] found']);

  // 2. A run on each image, in each way.
  for (const [way, name, inPlace, url] of [['download', 'chromium', false, pathToFileURL(pagePath).href],
    ['download', 'firefox', false, pathToFileURL(pagePath).href], ['in place', 'chromium', true, served]]) {
    const results = {};
    for (let round = 0; round < rounds; round++) {
      for (const label of round % 2 ? ['64 MiB', '100 KB'] : ['100 KB', '64 MiB']) {
        (results[label] ??= []).push(await run(name, inPlace, sizes[label], url));
      }
    }
    const figure = (key) => Object.values(results).map((each) => median(each.map((result) => result[key])));
    const [small, big] = figure('peak');
    const label = `${name === 'chromium' ? 'Chromium' : 'Firefox ESR'}, ${way}`;
    rows.push([`${label}: choose to outcome`, figure('outcomeMs').map(ms).join(' / '),
      'wall clock in Node, upload or picker click to body[data-status]; 100 KB / 64 MiB']);
    if (!inPlace) rows.push(['  ... to download complete', figure('doneMs').map(ms).join(' / '), 'until the file on disk has its full size']);
    rows.push(['  peak resident set', `${mib(small)} / ${mib(big)} (+${mib(big - small)})`,
      `VmHWM summed over the browser's process tree, at the end; median of ${rounds}`]);
    if (name === 'chromium') rows.push(['  JS heap used', figure('heap').map((b) => mib(b / 1024)).join(' / '), 'page.metrics() JSHeapUsedSize, at the end']);
  }
  const widths = [0, 1].map((column) => Math.max(...rows.map((row) => row[column].length)));
  for (const row of [['Figure', 'Value', 'How measured'], ...rows]) {
    console.log(`${row[0].padEnd(widths[0])}  ${row[1].padEnd(widths[1])}  ${row[2]}`);
  }
} catch (error) {
  console.error(`bench/page.mjs: ${error.message}`);
  process.exitCode = 1;
} finally {
  server.close();
  rmSync(work, {recursive: true, force: true});
}
