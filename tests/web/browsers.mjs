// The three engines the page's cases run in, each behind the same few operations: Debian's
// Chromium and Firefox ESR, headless, with puppeteer-core; WebKitGTK, the engine of Safari and of
// every browser on an iPhone or iPad, with Debian's WebKitWebDriver and selenium-webdriver, its
// MiniBrowser on a display of xvfb-run's. None downloads a browser.
//   const browser = await engines[name](downloads);   // downloads: the folder they go to
//   const page = await browser.open(url);             // waits for body[data-ready]
//   page.choose('#files', paths); page.drop([[name, bytes]]); page.click('#write');
//     (a folder, page.choose('#folder', [dir]), in the engines of choosesFolder only: Firefox's
//     driver refuses a folder, and WebKit's gives the page the folder as one file)
//   page.evaluate(fn, ...args)       // fn runs in the page, sync or async; args and result JSON
//   page.waitFor(fn, ...args)        // until fn in the page gives a true value
//   page.text('#outcome'); page.raw (the driver's own page or session); page.close()
//   await page.errors, await page.requests   // the page's errors, and the URLs it asked for
//   browser.close()
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, readdirSync} from 'node:fs';
import {createServer} from 'node:net';
import puppeteer from 'puppeteer-core';
import {Builder, By} from 'selenium-webdriver';

export const choosesFolder = ['chromium'];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What every engine does the same way, through its evaluate.
class Page {
  async waitFor(fn, ...args) {
    const deadline = Date.now() + 20000;
    while (!(await this.evaluate(fn, ...args))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
      await sleep(50);
    }
  }
  text(selector) {
    return this.evaluate((s) => document.querySelector(s).textContent, selector);
  }
  // A drop of files made in the page from their bytes, as the user's drop gives them.
  drop(files) {
    return this.evaluate((dropped) => {
      const data = new DataTransfer();
      for (const [name, bytes] of dropped) data.items.add(new File([new Uint8Array(bytes)], name));
      document.getElementById('drop').dispatchEvent(
        new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    }, files.map(([name, bytes]) => [name, [...bytes]]));
  }
}

// Keeps the requests the page makes, which must be none but its own, and its errors, of which
// there must be none, a request that its policy blocks among them.
class PuppeteerPage extends Page {
  constructor(raw) {
    super();
    Object.assign(this, {raw, requests: [], errors: []});
    raw.on('request', (request) => this.requests.push(request.url()));
    raw.on('pageerror', (error) => this.errors.push(error.message));
    raw.on('console', (message) => message.type() === 'error' && this.errors.push(message.text()));
  }
  evaluate(fn, ...args) { return this.raw.evaluate(fn, ...args); }
  async choose(selector, paths) { await (await this.raw.$(selector)).uploadFile(...paths); }
  click(selector) { return this.raw.click(selector); }
  close() { return this.raw.close(); }
}

function puppeteerEngine(options) {
  return async (downloads) => {
    const browser = await puppeteer.launch({headless: true, ...options(downloads)});
    return {
      async open(url) {
        const page = new PuppeteerPage(await browser.newPage());
        await page.raw.goto(url);
        await page.raw.waitForSelector('body[data-ready]', {timeout: 10000});
        return page;
      },
      close: () => browser.close(),
    };
  };
}

// WebDriver gives neither the page's requests nor its console: the page's own resource timing
// stands for the first, and a listener put in once the page is ready for the second, which so
// misses what happens while it loads (body[data-ready] shows that the program started).
class WebDriverPage extends Page {
  constructor(driver) {
    super();
    this.raw = driver;
  }
  async evaluate(fn, ...args) {
    // Run as async script, so that a promise is awaited; a throw is thrown here.
    const [ok, value] = await this.raw.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${fn}).apply(null, [].slice.call(arguments, 0, -1)))
         .then((value) => done([true, value === undefined ? null : value]),
               (error) => done([false, String(error && error.stack || error)]));`, ...args);
    if (!ok) throw new Error(value);
    return value;
  }
  // A file input takes its paths by typing, one a line.
  async choose(selector, paths) {
    await this.raw.findElement(By.css(selector)).sendKeys(paths.join('\n'));
  }
  click(selector) { return this.raw.findElement(By.css(selector)).click(); }
  get errors() { return this.evaluate(() => window.netcfgErrors); }
  get requests() {
    return this.evaluate(() => [location.href,
      ...performance.getEntriesByType('resource').map((entry) => entry.name)]);
  }
  close() { return this.raw.get('about:blank'); }
}

const freePort = () => new Promise((resolve) => {
  const server = createServer().listen(0, '127.0.0.1', () => {
    const {port} = server.address();
    server.close(() => resolve(port));
  });
});

// WebKitWebDriver on a display of its own. WebKit saves downloads in HOME, so that is the
// downloads folder; its caches, and xvfb-run's files, which a stop by signal leaves, go beside it.
async function webkit(downloads) {
  const triplet = readdirSync('/usr/lib').find((dir) =>
    existsSync(`/usr/lib/${dir}/webkit2gtk-4.1/MiniBrowser`));
  const state = `${downloads}-state`;
  mkdirSync(downloads, {recursive: true});
  mkdirSync(state, {recursive: true});
  const port = await freePort();
  const server = spawn('xvfb-run', ['-a', 'WebKitWebDriver', `--port=${port}`], {
    env: {...process.env, HOME: downloads, XDG_CACHE_HOME: state, TMPDIR: state},
    detached: true, stdio: 'ignore'});
  const stop = () => { try { process.kill(-server.pid); } catch { /* gone already */ } };
  let driver;
  try {
    // The server answers once it is up; MiniBrowser is started for the session.
    for (let tries = 0; !(await fetch(`http://127.0.0.1:${port}/status`).catch(() => {}))?.ok;
         tries++) {
      if (tries > 100) throw new Error(`WebKitWebDriver did not start on port ${port}`);
      await sleep(100);
    }
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {binary: `/usr/lib/${triplet}/webkit2gtk-4.1/MiniBrowser`,
                                   args: ['--automation']},
    }).build();
  } catch (error) {
    stop();
    throw error;
  }
  return {
    async open(url) {
      const page = new WebDriverPage(driver);
      await driver.get(url);
      await page.waitFor(() => document.body.hasAttribute('data-ready'));
      await page.evaluate(() => {
        window.netcfgErrors = [];
        const keep = (text) => window.netcfgErrors.push(String(text));
        addEventListener('error', (event) => keep(event.message));
        addEventListener('unhandledrejection', (event) => keep(event.reason));
        addEventListener('securitypolicyviolation', (event) => keep(`blocked ${event.blockedURI}`));
        const error = console.error;
        console.error = (...args) => { keep(args.join(' ')); error(...args); };
      });
      return page;
    },
    async close() {
      try { await driver.quit(); } finally { stop(); }
    },
  };
}

export const engines = {
  chromium: puppeteerEngine((downloads) => ({
    browser: 'chrome', executablePath: '/usr/bin/chromium',
    // As root Chromium runs only without its sandbox; the rest keeps it from reaching out.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic'],
    downloadBehavior: {policy: 'allow', downloadPath: downloads},
  })),
  firefox: puppeteerEngine((downloads) => ({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'browser.download.dir': downloads, 'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
    },
  })),
  webkit,
};
