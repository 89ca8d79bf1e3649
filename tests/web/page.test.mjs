// The page in real browsers, Debian's Chromium, Firefox ESR and WebKitGTK (browsers.mjs), driven
// as a user drives it: files chosen, the button pressed, the lines read, the files compared byte
// for byte; and checked by axe-core. Run by ctest --preset web; NETCFG_PAGE is the page,
// NETCFG_VERSION the version, and NETCFG_SCREENSHOT where the picture of a good run goes.
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync}
  from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import {choosesFolder, engines} from './browsers.mjs';

const pagePath = process.env.NETCFG_PAGE;
const settingsText = readFileSync(new URL('../../example/halmere02.ini', import.meta.url), 'latin1');
const banner = `halmere Network Configuration Utility\nVersion ${process.env.NETCFG_VERSION}\n\n`;
const blockOffset = 0x16DE0;
const newBlock = [0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x32];

// An image in which every byte differs from its neighbours, so a write in the wrong place shows.
const image = Buffer.from(Array.from({length: 100000}, (_, i) => (i * 7 + (i >> 8)) & 0xFF));
const patched = Buffer.from(image);
patched.set(newBlock, blockOffset);

// A browser, its downloads folder, and a folder of files to choose, for the cases of a group.
function withBrowser(name) {
  const session = {};
  before(() => {
    session.folder = mkdtempSync(join(tmpdir(), 'netcfg-page-'));
    session.downloads = join(session.folder, 'downloads');
  });
  // Started by the first case that runs, so that a group whose cases are left out starts none.
  session.open = async (url) =>
    (await (session.browser ??= engines[name](session.downloads))).open(url);
  after(async () => {
    await (await session.browser)?.close();
    rmSync(session.folder, {recursive: true, force: true});
  });
  return session;
}

// Chooses files as a browser without file system access gives them to a page, or drops them on
// it, and writes.
async function chooseAndWrite(page, files, {drop = false} = {}) {
  if (drop) {
    await page.drop(files.map((file) => [basename(file), readFileSync(file)]));
  } else {
    await page.choose('#files', files);
  }
  await page.waitFor(() => document.getElementById('write').disabled === false);
  await page.click('#write');
  await page.waitFor(() => document.body.hasAttribute('data-status'));
  return page.evaluate(() => ({
    status: Number(document.body.dataset.status),
    console: document.getElementById('console').textContent,
    outcome: document.getElementById('outcome').textContent,
    image: document.getElementById('image').textContent,
    before: document.getElementById('block-before').textContent,
    after: document.getElementById('block-after').textContent,
  }));
}

const listed = (folder) => (existsSync(folder) ? readdirSync(folder) : []);

async function downloaded(folder, name) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const files = listed(folder);
    // Chromium, Firefox and WebKit each write a download under a name of its own until it is whole.
    const partial = files.some((file) => /\.(crdownload|part|wkdownload)$/.test(file));
    if (files.includes(name) && !partial) {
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

// What the page shows of the files chosen and of the last run, once the choice made by `choose`
// has been taken or refused.
async function shownAfter(page, choose) {
  const choices = () => Number(document.body.dataset.choices || 0);
  const before = await page.evaluate(choices);
  await choose();
  await page.waitFor((count) => Number(document.body.dataset.choices || 0) > count, before);
  return page.evaluate(() => Object.fromEntries(['image', 'settings', 'will-use', 'outcome']
    .map((id) => [id.replace('will-use', 'willUse'), document.getElementById(id).textContent])));
}
async function runShown(page) {
  await page.click('#write');
  await page.waitFor(() => document.body.hasAttribute('data-status'));
  return page.evaluate(() => [Number(document.body.dataset.status),
                              document.getElementById('outcome').textContent]);
}
const willWrite = 'Writes mask 255.255.255.0, gateway 192.168.0.1, own address 192.168.0.50 ' +
  '(NETMASK=255.255.255.0, GATEWAY=192.168.0.1, GCIP=192.168.0.50)';
const changed = (line) => `${line}: it changed on disk after it was chosen; choose it again`;

// The address texts that every program reads alike, and what each gives: four octets or none.
const addressTexts = readFileSync(new URL('../address-texts.tsv', import.meta.url), 'latin1')
  .split('\n').filter((line) => line && !line.startsWith('#')).map((line) => {
    const [text, octets] = line.split('\t');
    return [text.replace(/\\(t|f|x..)/g, (_, code) => code === 't' ? '\t' : code === 'f' ? '\f' :
      String.fromCharCode(parseInt(code.slice(1), 16))), octets];
  });

// axe-core's rules at a desktop's width and a phone's, light and dark. Its script is given to the
// page through the driver, which the page's policy does not cover.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                               'utf8');
async function accessibilityViolations(page) {
  const found = [];
  await page.evaluate(axeSource);
  for (const width of [1024, 360]) {
    for (const scheme of ['light', 'dark']) {
      await page.raw.setViewport({width, height: 800});
      await page.raw.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
      assert.ok(await page.evaluate((s) => matchMedia(`(prefers-color-scheme: ${s})`).matches,
                                    scheme));
      const result = await page.evaluate(() => axe.run(document));
      assert.ok(result.passes.length > 20, 'axe-core ran no rule');
      found.push(...result.violations.map((violation) => `${width} px, ${scheme}: ` +
        `${violation.id} at ${violation.nodes.map((node) => node.target).join(', ')}`));
    }
  }
  return found;
}

for (const name of Object.keys(engines)) {
  describe(`the page opened from file:// in ${name}`, () => {
    const session = withBrowser(name);

    test('a good run downloads the image with the new block, and changes nothing else', async () => {
      const page = await session.open(pathToFileURL(pagePath).href);
      const files = writeChoice(session, settingsText);
      const shown = await chooseAndWrite(page, files);
      assert.equal(shown.console, `${banner}${shown.outcome}`);
      assert.equal(shown.outcome, 'Network information written to a copy of halmere02a (1).dol, ' +
                   'handed to the browser to download; the file chosen was not changed');
      assert.equal(shown.status, 0);
      assert.match(shown.image, /^halmere02a \(1\)\.dol, 100,000 bytes$/);
      assert.equal(shown.after, 'FF FF FF 00 C0 A8 00 01 C0 A8 00 32\n' +
                   'mask 255.255.255.0, gateway 192.168.0.1, own address 192.168.0.50');
      assert.deepEqual(await downloaded(session.downloads, 'halmere02a (1).dol'), patched);
      assert.deepEqual(readFileSync(files[0]), image);
      assert.deepEqual((await page.requests).filter((url) => !/^(file|blob|data):/.test(url)), []);
      if (name === 'chromium' && process.env.NETCFG_SCREENSHOT) {
        await page.raw.setViewport({width: 800, height: 900});
        await page.raw.screenshot({path: process.env.NETCFG_SCREENSHOT, fullPage: true});
        // Nothing is cut off or scrolls sideways on a phone.
        await page.raw.setViewport({width: 360, height: 800});
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
      }
      assert.deepEqual(await page.errors, []);
      await page.close();
    });

    test('a settings file without GCIP, dropped, is refused, and nothing is written', async () => {
      const downloadsBefore = listed(session.downloads);
      const page = await session.open(pathToFileURL(pagePath).href);
      const files = writeChoice(session, settingsText.replace(/^GCIP=.*$/m, ''));
      const shown = await chooseAndWrite(page, files, {drop: true});
      assert.equal(shown.console, `${banner}Unable to locate GCIP in ./halmere02.ini`);
      assert.equal(shown.outcome, 'Unable to locate GCIP in ./halmere02.ini');
      assert.equal(shown.status, 1);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(listed(session.downloads), downloadsBefore);
      assert.deepEqual(readFileSync(files[0]), image);
      assert.deepEqual(await page.errors, []);
      await page.close();
    });

    // Each step chooses files one by one, changes one on disk, or runs; then the page must show
    // what it took, what a run would end with, and a run's line.
    test('each choice is whole, and a run uses each file only as it was chosen', async () => {
      const page = await session.open(pathToFileURL(pagePath).href);
      const dir = mkdtempSync(join(session.folder, 'steps-'));
      for (const name of ['halmere02a.dol', 'halmere02a (1).dol', 'halmere02a (2).dol']) {
        writeFileSync(join(dir, name), image);
      }
      writeFileSync(join(dir, 'halmere02.ini'), settingsText);
      const chosen = (image, settings, willUse) => ({image: `${image}, 100,000 bytes`, settings, willUse});
      const steps = [
        [['halmere02a (1).dol'], chosen('halmere02a (1).dol', 'none chosen',
                                        'Unable to locate GCIP in ./halmere02.ini')],
        ['run', 1, 'Unable to locate GCIP in ./halmere02.ini'],
        // The image chosen before stays: the second choice holds none.
        [['halmere02.ini'], chosen('halmere02a (1).dol', 'halmere02.ini', willWrite)],
        // The program's own name before one that only fits by its ending.
        [['halmere02a (1).dol', 'halmere02a.dol'], chosen('halmere02a.dol', 'halmere02.ini', willWrite)],
        [['halmere02a (1).dol', 'halmere02a (2).dol'], {image: 'halmere02a.dol, 100,000 bytes',
          outcome: 'Nothing was taken: "halmere02a (1).dol" and "halmere02a (2).dol" could ' +
                   'each be the image; choose one of them'}],
        ['halmere02.ini', settingsText.replace('255.255.255.0', '255.255.255.128')],
        ['run', 1, changed('Unable to read ./halmere02.ini')],
        ['halmere02.ini', settingsText],
        [['halmere02.ini'], {willUse: willWrite}],
        ['halmere02a.dol', Buffer.concat([patched, Buffer.alloc(10)])],
        ['run', 1, changed('Unable to open halmere02a.dol for update')],
        ['halmere02a.dol', patched],
        [['halmere02a.dol'], {willUse: willWrite}],
        // The image holds the block already: the download is there all the same.
        ['run', 0, 'Network information written to a copy of halmere02a.dol, handed to the ' +
                   'browser to download; the file chosen was not changed'],
      ];
      for (const [action, ...expected] of steps) {
        if (Array.isArray(action)) {
          const shown = await shownAfter(page, () =>
            page.choose('#files', action.map((name) => join(dir, name))));
          for (const [key, value] of Object.entries(expected[0])) {
            assert.equal(shown[key], value, `${key} after choosing ${action}`);
          }
        } else if (action === 'run') {
          assert.deepEqual(await runShown(page), expected);
        } else {
          await new Promise((resolve) => setTimeout(resolve, 20));
          writeFileSync(join(dir, action), expected[0]);
        }
      }
      assert.deepEqual(await downloaded(session.downloads, 'halmere02a.dol'), patched);
      assert.deepEqual(readFileSync(join(dir, 'halmere02a (1).dol')), image);
      assert.deepEqual(await page.errors, []);
      await page.close();
    });

    // A folder gives the files of the program's own names in it, or nothing for a role.
    if (choosesFolder.includes(name)) {
      test('a folder gives its own two files or nothing, and none from a folder within it',
           async () => {
        const page = await session.open(pathToFileURL(pagePath).href);
        const [withImage, withSettings] = ['a-', 'b-'].map((prefix) =>
          mkdtempSync(join(session.folder, prefix)));
        writeFileSync(join(withImage, 'halmere02a.dol'), image);
        for (const other of ['boot.dol', 'backup.ini', 'desktop.ini']) {
          writeFileSync(join(withImage, other), settingsText);
        }
        mkdirSync(join(withImage, 'sub'));
        writeFileSync(join(withImage, 'sub', 'halmere02.ini'), settingsText);
        writeFileSync(join(withSettings, 'halmere02.ini'), settingsText);
        const folderName = (dir) => basename(dir);
        assert.deepEqual(await shownAfter(page, () => page.choose('#folder', [withImage])), {
          image: `halmere02a.dol, 100,000 bytes, in the folder ${folderName(withImage)}`,
          settings: 'none chosen', outcome: '',
          willUse: `Unable to locate GCIP in ${folderName(withImage)}/halmere02.ini`});
        assert.deepEqual(await shownAfter(page, () => page.choose('#folder', [withSettings])), {
          image: 'none chosen', outcome: '', willUse: 'Unable to open halmere02a.dol for update',
          settings: `halmere02.ini, in the folder ${folderName(withSettings)}`});
        await page.close();
      });
    }

    // One engine is enough for axe-core; Chromium's driver sets the width and the colour scheme.
    if (name === 'chromium') {
      test('axe-core finds nothing at 1024 and 360 px, light and dark, before and after a run',
           async () => {
        const page = await session.open(pathToFileURL(pagePath).href);
        assert.deepEqual(await accessibilityViolations(page), []);
        assert.equal((await chooseAndWrite(page, writeChoice(session, settingsText))).status, 0);
        assert.deepEqual(await accessibilityViolations(page), []);
        await page.close();
      });
    }
  });
}

// The page's program reads each address text as the console programs do (their table is the
// same), and shows the bytes of a value that are not UTF-8 escaped, on one line.
describe('the page opened from file:// in chromium, reading address texts', () => {
  const session = withBrowser('chromium');
  test('every address text of the table gives the same octets, or is refused', async () => {
    const page = await session.open(pathToFileURL(pagePath).href);
    await shownAfter(page, () => page.drop([['halmere02a.dol', image]]));
    for (const [text, octets] of addressTexts) {
      const settings = Buffer.from(`[NETWORK]\nGCIP=${text}\nGATEWAY=1.1.1.1\nNETMASK=0.0.0.0\n`,
                                   'latin1');
      const {willUse} = await shownAfter(page, () => page.drop([['halmere02.ini', settings]]));
      if (octets === 'refused') {
        assert.match(willUse, /^Invalid address "[^\n]*" for GCIP in \.\/halmere02\.ini$/, text);
      } else {
        const own = octets.match(/../g).map((byte) => parseInt(byte, 16)).join('.');
        assert.ok(willUse.includes(`own address ${own} (`), `${text}: ${willUse}`);
      }
    }
    assert.ok(addressTexts.length > 50);
    await page.close();
  });
});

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
    await page.waitFor(() => document.getElementById('write').disabled === false);
  }
  const readImage = (page) => page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const file = await (await root.getFileHandle('halmere02a.dol')).getFile();
    return [...new Uint8Array(await file.arrayBuffer())];
  });
  async function write(page) {
    await page.click('#write');
    await page.waitFor(() => document.body.hasAttribute('data-status'));
    return page.text('#outcome');
  }

  test('the block is written into the image itself, every other byte kept', async () => {
    const page = await session.open(url);
    await chooseInPicker(page);
    assert.equal(await write(page), 'Network information updated successfully');
    assert.deepEqual(Buffer.from(await readImage(page)), patched);
    // The page holds the file written: it shows its block, and a second run takes it as chosen.
    assert.equal(await page.text('#block-after'), 'FF FF FF 00 C0 A8 00 01 C0 A8 00 32\n' +
                 'mask 255.255.255.0, gateway 192.168.0.1, own address 192.168.0.50');
    assert.equal(await write(page), 'Network information updated successfully');
    assert.deepEqual(served, ['/']);
    assert.deepEqual(page.requests, [url]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Each case has the browser answer otherwise than a plain run needs, before Write is pressed:
  // the run must say why it wrote nothing, and the image keep its bytes, or those of another
  // program that wrote it meanwhile.
  test('what the browser refuses or drops is said so, and nothing is written', async () => {
    const unchanged = Buffer.from(image);
    const theirs = Buffer.from(image);
    theirs.set([1, 2, 3], 0);
    const cases = [
      ['the user does not let the page write', () => {
        FileSystemHandle.prototype.queryPermission = async () => 'prompt';
        FileSystemHandle.prototype.requestPermission = async () => {
          window.askedWhileClicked = navigator.userActivation.isActive;
          return 'denied';
        };
      }, 'Unable to open halmere02a.dol for update: the browser was not allowed to write it',
       unchanged],
      // The second look, once the browser's copy is taken.
      ['another program writes the image while the browser copies it', () => {
        const create = FileSystemFileHandle.prototype.createWritable;
        FileSystemFileHandle.prototype.createWritable = async function (options) {
          FileSystemFileHandle.prototype.createWritable = create;
          await new Promise((resolve) => setTimeout(resolve, 10));
          const other = await create.call(this, {keepExistingData: true});
          await other.write({type: 'write', position: 0, data: new Uint8Array([1, 2, 3])});
          await other.close();
          return create.call(this, options);
        };
      }, 'Unable to write network information to halmere02a.dol', theirs],
      ['the browser cannot put the copy in the image\u2019s place', () => {
        FileSystemWritableFileStream.prototype.close = async () => {
          throw new DOMException('The disk is full', 'QuotaExceededError');
        };
      }, 'Unable to write network information to halmere02a.dol', unchanged],
      // A choice of which one file cannot be read changes nothing.
      ['a second choice holds a file that cannot be read', async () => {
        const [imageHandle] = await window.showOpenFilePicker();
        const unreadable = {kind: 'file', name: 'halmere02.ini', getFile: async () => {
          throw new DOMException('A symbolic link', 'NotReadableError');
        }};
        window.showOpenFilePicker = async () => [imageHandle, unreadable];
        document.getElementById('choose-files').click();
        await new Promise((resolve) => setTimeout(resolve, 200));
      }, 'Network information updated successfully', patched],
    ];
    for (const [what, prepare, outcome, bytes] of cases) {
      const page = await session.open(url);
      await chooseInPicker(page);
      await page.evaluate(prepare);
      assert.equal(await write(page), outcome, what);
      assert.deepEqual(Buffer.from(await readImage(page)), bytes, what);
      assert.notEqual(await page.evaluate(() => window.askedWhileClicked), false, what);
      assert.deepEqual(page.errors, [], what);
      await page.close();
    }
  });

  test('an image changed after it was chosen is refused, and keeps its bytes', async () => {
    const page = await session.open(url);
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
