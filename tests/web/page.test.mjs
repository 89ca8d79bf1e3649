// The page in real browsers, Debian's Chromium and Firefox ESR, headless, driven by puppeteer-core
// as a user drives it: files chosen, the button pressed, the lines read, the files compared byte
// for byte. Run by ctest --preset web; NETCFG_PAGE is the page, NETCFG_VERSION the version, and
// NETCFG_SCREENSHOT where the picture of a good run goes.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const pagePath = process.env.NETCFG_PAGE;
const settingsText = readFileSync(new URL('../../example/halmere02.ini', import.meta.url), 'latin1');
const banner = `halmere Network Configuration Utility\nVersion ${process.env.NETCFG_VERSION}\n\n`;
const blockOffset = 0x16DE0;
const newBlock = [0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x32];

// An image in which every byte differs from its neighbours, so a write in the wrong place shows.
const image = Buffer.from(Array.from({length: 100000}, (_, i) => (i * 7 + (i >> 8)) & 0xFF));
const patched = Buffer.from(image);
patched.set(newBlock, blockOffset);

const launchers = {
  chromium: (downloads) => puppeteer.launch({
    browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true,
    // As root Chromium runs only without its sandbox; the rest keeps it from reaching out.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic'],
    downloadBehavior: {policy: 'allow', downloadPath: downloads},
  }),
  firefox: (downloads) => puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    extraPrefsFirefox: {
      'browser.download.dir': downloads, 'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
    },
  }),
};

// A browser, its downloads folder, and a folder of files to choose, for the cases of a group.
function withBrowser(name) {
  const session = {};
  before(() => {
    session.folder = mkdtempSync(join(tmpdir(), 'netcfg-page-'));
    session.downloads = join(session.folder, 'downloads');
  });
  // Started by the first case that runs, so that a group whose cases are left out starts none.
  session.launch = () => (session.browser ??= launchers[name](session.downloads));
  after(async () => {
    await (await session.browser)?.close();
    rmSync(session.folder, {recursive: true, force: true});
  });
  return session;
}

// Opens the page, and keeps the requests it makes, which must be none but its own, and its
// errors, of which there must be none, a request that its policy blocks among them.
async function open(session, url) {
  const page = await (await session.launch()).newPage();
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && page.errors.push(message.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', {timeout: 10000});
  return page;
}

// Chooses files as a browser without file system access gives them to a page, or drops them on
// it, and writes.
async function chooseAndWrite(page, files, {drop = false} = {}) {
  if (drop) {
    const contents = files.map((file) => [file.split('/').pop(), [...readFileSync(file)]]);
    await page.evaluate((dropped) => {
      const data = new DataTransfer();
      for (const [name, bytes] of dropped) {
        data.items.add(new File([new Uint8Array(bytes)], name));
      }
      const target = document.getElementById('drop');
      target.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    }, contents);
  } else {
    await (await page.$('#files')).uploadFile(...files);
  }
  await page.waitForFunction(() => document.getElementById('write').disabled === false);
  await page.click('#write');
  await page.waitForSelector('body[data-status]', {timeout: 20000});
  return page.evaluate(() => ({
    status: Number(document.body.dataset.status),
    console: document.getElementById('console').textContent,
    outcome: document.getElementById('outcome').textContent,
    image: document.getElementById('image').textContent,
    before: document.getElementById('block-before').textContent,
    after: document.getElementById('block-after').textContent,
  }));
}

async function downloaded(folder, name) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const files = readdirSync(folder, {withFileTypes: true}).map((entry) => entry.name);
    if (files.includes(name) && !files.some((file) => /\.(crdownload|part)$/.test(file))) {
      return readFileSync(join(folder, name));
    }
    assert.ok(Date.now() < deadline, `no download of ${name}, only ${files}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function writeChoice(session, settings) {
  const dir = mkdtempSync(join(session.folder, 'chosen-'));
  // A browser's second download of the image is named so; it is taken as the image all the same.
  const imagePath = join(dir, 'halmere02a (1).dol');
  writeFileSync(imagePath, image);
  writeFileSync(join(dir, 'halmere02.ini'), settings);
  return [imagePath, join(dir, 'halmere02.ini')];
}

for (const name of Object.keys(launchers)) {
  describe(`the page opened from file:// in ${name}`, () => {
    const session = withBrowser(name);

    test('a good run downloads the image with the new block, and changes nothing else', async () => {
      const page = await open(session, pathToFileURL(pagePath).href);
      const files = writeChoice(session, settingsText);
      const shown = await chooseAndWrite(page, files);
      assert.equal(shown.console, `${banner}${shown.outcome}`);
      assert.equal(shown.outcome, 'Network information written to a downloaded copy of ' +
                   'halmere02a.dol; the file chosen was not changed');
      assert.equal(shown.status, 0);
      assert.match(shown.image, /^halmere02a \(1\)\.dol, 100,000 bytes$/);
      assert.equal(shown.after, 'FF FF FF 00 C0 A8 00 01 C0 A8 00 32\n' +
                   'mask 255.255.255.0, gateway 192.168.0.1, own address 192.168.0.50');
      assert.deepEqual(await downloaded(session.downloads, 'halmere02a (1).dol'), patched);
      assert.deepEqual(readFileSync(files[0]), image);
      assert.deepEqual(page.requests.filter((url) => !/^(file|blob|data):/.test(url)), []);
      if (name === 'chromium' && process.env.NETCFG_SCREENSHOT) {
        await page.setViewport({width: 800, height: 900});
        await page.screenshot({path: process.env.NETCFG_SCREENSHOT, fullPage: true});
        // Nothing is cut off or scrolls sideways on a phone.
        await page.setViewport({width: 360, height: 800});
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a settings file without GCIP, dropped, is refused, and nothing is written', async () => {
      rmSync(session.downloads, {recursive: true, force: true});
      const page = await open(session, pathToFileURL(pagePath).href);
      const files = writeChoice(session, settingsText.replace(/^GCIP=.*$/m, ''));
      const shown = await chooseAndWrite(page, files, {drop: true});
      assert.equal(shown.console, `${banner}Unable to locate GCIP in ./halmere02.ini`);
      assert.equal(shown.outcome, 'Unable to locate GCIP in ./halmere02.ini');
      assert.equal(shown.status, 1);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(readdirSync(session.folder).includes('downloads') ?
        readdirSync(session.downloads) : [], []);
      assert.deepEqual(readFileSync(files[0]), image);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  });
}

// Chromium writes to a file that the user chose in its picker. No driver can answer that picker,
// so the page's picker is given files of the origin's private file system, handles of the same
// kind, which a page served over http has.
describe('the page in Chromium, writing the image in place', () => {
  const session = withBrowser('chromium');
  let server;
  let url;
  const served = [];
  before(async () => {
    server = createServer((request, response) => {
      served.push(request.url);
      response.setHeader('Content-Type', 'text/html; charset=utf-8');
      response.end(readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    url = `http://127.0.0.1:${server.address().port}/`;
  });
  after(() => server.close());

  // Puts the image and the settings in the private file system, and has the picker give them.
  async function chooseInPicker(page) {
    await page.evaluate(async (bytes, settings) => {
      const root = await navigator.storage.getDirectory();
      const files = [];
      for (const [name, data] of [['halmere02a.dol', new Uint8Array(bytes)], ['halmere02.ini', settings]]) {
        const handle = await root.getFileHandle(name, {create: true});
        const writable = await handle.createWritable();
        await writable.write(data);
        await writable.close();
        files.push(handle);
      }
      window.showOpenFilePicker = async () => files;
    }, [...image], settingsText);
    await page.click('#choose-files');
    await page.waitForFunction(() => document.getElementById('write').disabled === false);
  }
  const readImage = (page) => page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const file = await (await root.getFileHandle('halmere02a.dol')).getFile();
    return [...new Uint8Array(await file.arrayBuffer())];
  });
  async function write(page) {
    await page.click('#write');
    await page.waitForSelector('body[data-status]', {timeout: 20000});
    return page.evaluate(() => document.getElementById('outcome').textContent);
  }

  test('the block is written into the image itself, every other byte kept', async () => {
    const page = await open(session, url);
    await chooseInPicker(page);
    assert.equal(await write(page), 'Network information updated successfully');
    assert.deepEqual(Buffer.from(await readImage(page)), patched);
    assert.deepEqual(served, ['/']);
    assert.deepEqual(page.requests, [url]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an image changed after it was chosen is refused, and keeps its bytes', async () => {
    const page = await open(session, url);
    await chooseInPicker(page);
    // Another program writes the image meanwhile, as a sync client would.
    await page.evaluate(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      const root = await navigator.storage.getDirectory();
      const writable = await (await root.getFileHandle('halmere02a.dol')).createWritable({keepExistingData: true});
      await writable.write({type: 'write', position: 0, data: new Uint8Array([1, 2, 3])});
      await writable.close();
    });
    assert.equal(await write(page), 'Unable to open halmere02a.dol for update: it changed on ' +
                 'disk after it was chosen; choose it again');
    const expected = Buffer.from(image);
    expected.set([1, 2, 3], 0);
    assert.deepEqual(Buffer.from(await readImage(page)), expected);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
