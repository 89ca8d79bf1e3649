'use strict';
// The page around the program: it takes the files that the user chooses or drops, hands them to
// the program, and shows what the program prints. What is done with them is the program's to
// decide: which file is the image and which the settings, what a run would use, what the block
// holds, and each run.
(async () => {
  const element = (id) => document.getElementById(id);
  // The files a run works on: each a File, the browser's snapshot of it, with a handle where the
  // browser lets the page write to the file itself, and the folder it was chosen in, if any.
  const chosen = {image: null, settings: null};
  // What a run would end with, or use, as the program tells it for the files chosen.
  let willUse = '';
  // No file is chosen while a run lasts, nor while the program looks at a choice.
  let busy = false;
  // One instance of the program answers the page's questions; each run, and each look at a
  // choice, has an instance of its own, as each console run is a process of its own.
  // The WebAssembly is compiled once, and each instance made of it at once.
  const code = Uint8Array.from(atob(element('program-code').textContent), (c) => c.charCodeAt(0));
  const compiled = await WebAssembly.compile(code);
  const instantiateWasm = (imports, receive) => {
    WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
    return {};
  };
  const asked = await Netcfg({instantiateWasm});
  const call = (name, type, types, values) => asked.ccall(name, type, types, values);
  const blockOffset = call('network_block_offset', 'number', [], []);
  const blockSize = call('network_block_size', 'number', [], []);

  async function describeBlock(file) {
    try {
      const bytes = await file.slice(blockOffset, blockOffset + blockSize).arrayBuffer();
      return call('describe_network_block', 'string', ['number', 'array'],
                  [file.size, new Uint8Array(bytes)]);
    } catch (error) {
      return `unknown: the browser could not read the image (${error.message})`;
    }
  }

  // Calls one of the program's entry points in an instance of its own, on the files chosen: its
  // status and every line it printed, however it ended.
  async function runInstance(entry) {
    const lines = [];
    const waiting = (text) => {
      element('waiting').textContent = text;
    };
    try {
      const program = await Netcfg({
        instantiateWasm, image: chosen.image, settings: chosen.settings, waiting,
        print: (line) => lines.push(line),
      });
      // A run that ends through exit(), as one that stops at a missing key does, ends the call
      // with the exit status: thrown at once where it ends before awaiting the browser.
      const status = await program.ccall(entry, 'number', [], [], {async: true});
      return {status, lines};
    } catch (error) {
      if (error.name === 'ExitStatus') {
        return {status: error.status, lines};
      }
      return {status: 'failed', lines, failure: `The page failed: ${error.message}`};
    } finally {
      waiting('');
    }
  }

  async function lookAtChoice() {
    willUse = '';
    if (chosen.image || chosen.settings) {
      const {lines, failure} = await runInstance('preview_run');
      willUse = failure || lines[lines.length - 1] || '';
    }
  }

  const describeFile = (each, size) => !each ? 'none chosen' :
    [each.file.name, size ? `${each.file.size.toLocaleString('en')} bytes` : '',
     each.folder ? `in the folder ${each.folder}` : ''].filter(Boolean).join(', ');
  async function show() {
    const {image, settings} = chosen;
    element('image').textContent = describeFile(image, true);
    element('settings').textContent = describeFile(settings, false);
    element('block-before').textContent = image ? await describeBlock(image.file) : '\u2014';
    element('will-use').textContent = willUse || '\u2014';
    const inPlace = Boolean(image && image.handle && image.handle.createWritable);
    element('mode').textContent = !image ? '' : inPlace ?
      'The block is written into the image itself, every other byte kept. The browser writes ' +
        'a whole copy of the image, which needs as much free disk space as the image, and puts ' +
        'it in the image\u2019s place: a hard link to the image keeps the old bytes.' :
      'This browser cannot write to a file it was given: the image with its new block is ' +
        'handed to the browser as a download under its own name, and the file chosen stays as ' +
        'it was.';
    element('write').textContent =
      inPlace || !image ? 'Write the network block' : 'Download the image with the new block';
    showControls();
  }
  function showControls() {
    element('write').disabled = busy || (!chosen.image && !chosen.settings);
    element('choose-files').disabled = element('choose-folder').disabled = busy;
  }

  // Takes the files of one choice, whole or not at all, as the program decides: `folder` is the
  // name of a folder chosen whole, null for files chosen one by one.
  async function take(entries, folder) {
    const names = new TextEncoder().encode(entries.map((entry) => `${entry.name}\0`).join(''));
    const refusal = call('choose_files', 'string', ['array', 'number', 'number'],
                         [names, entries.length, folder === null ? 0 : 1]);
    if (refusal) {
      element('outcome').textContent = refusal;
      return;
    }
    const next = {...chosen};
    for (const [role, key] of [[0, 'image'], [1, 'settings']]) {
      const index = call('chosen_file_index', 'number', ['number'], [role]);
      if (index >= 0) {
        const entry = entries[index];
        next[key] = {file: await entry.file(), handle: entry.handle, folder: folder || ''};
      } else if (index === -2) {
        next[key] = null;
      }
    }
    Object.assign(chosen, next);
    element('outcome').textContent = '';
    element('after').hidden = true;
    await lookAtChoice();
  }

  // The entries of a choice: a name, and how to get its File and handle.
  const fromFile = (file, name = file.name) => ({name, file: async () => file});
  const fromHandle = (handle) => ({name: handle.name, file: () => handle.getFile(), handle});
  async function fromFolderHandle(folder) {
    const entries = [];
    for await (const handle of folder.values()) {
      if (handle.kind === 'file') {
        entries.push(fromHandle(handle));
      }
    }
    return entries;
  }
  const fromFolderEntry = (folder) => new Promise((resolve, reject) => {
    const entries = [];
    const reader = folder.createReader();
    const readMore = () => reader.readEntries((more) => {
      if (more.length === 0) {
        resolve(entries);
        return;
      }
      for (const entry of more.filter((each) => each.isFile)) {
        entries.push({name: entry.name, file: () => new Promise((got, failed) => entry.file(got, failed))});
      }
      readMore();
    }, reject);
    readMore();
  });

  async function choose(pick) {
    if (busy) {
      element('outcome').textContent = 'Nothing was taken: a run is under way';
      return;
    }
    busy = true;
    showControls();
    try {
      await pick();
    } catch (error) {
      if (error.name !== 'AbortError') {
        element('outcome').textContent = `The files could not be taken: ${error.message}`;
      }
    }
    busy = false;
    await show();
    document.body.dataset.choices = Number(document.body.dataset.choices || 0) + 1;
  }
  element('choose-files').addEventListener('click', () => {
    if (!window.showOpenFilePicker) {
      element('files').click();
      return;
    }
    choose(async () => take((await window.showOpenFilePicker({multiple: true})).map(fromHandle), null));
  });
  element('choose-folder').addEventListener('click', () => {
    if (!window.showDirectoryPicker) {
      element('folder').click();
      return;
    }
    choose(async () => {
      const folder = await window.showDirectoryPicker();
      await take(await fromFolderHandle(folder), folder.name);
    });
  });
  element('files').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    choose(() => take(files.map((file) => fromFile(file)), null));
  });
  // Each file is named by its path within the folder, so that the program can tell the files
  // in the folder itself from those in folders within it.
  element('folder').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    const folder = files.length ? files[0].webkitRelativePath.split('/')[0] : '';
    choose(() => take(files.map((file) =>
      fromFile(file, file.webkitRelativePath.slice(folder.length + 1))), folder));
  });

  // A drop anywhere on the page is a drop on it: the browser would otherwise open or save the
  // file dropped beside the box.
  const drop = element('drop');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) {
      drop.classList.remove('over');
    }
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    // The items are only there while the event is handled: each gives its File, and is asked
    // for its handle or entry, at once; the answers are awaited after.
    const items = [...event.dataTransfer.items].filter((item) => item.kind === 'file');
    const files = items.map((item) => item.getAsFile());
    const asks = items.map((item) =>
      item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : item.webkitGetAsEntry());
    choose(async () => {
      const dropped = await Promise.all(asks);
      const folder = dropped.find((each) => each && (each.kind === 'directory' || each.isDirectory));
      if (folder) {
        await take(await (folder.kind ? fromFolderHandle(folder) : fromFolderEntry(folder)), folder.name);
        return;
      }
      await take(dropped.map((each, i) => each && each.kind === 'file' ? fromHandle(each) :
        fromFile(files[i])), null);
    });
  });

  // Leaving the page while a run lasts would leave the image half handled: the browser asks.
  window.addEventListener('beforeunload', (event) => {
    if (busy) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  // Runs the program on the files chosen, as the console runs it, and shows its lines. Nothing
  // is awaited before the run starts: it asks for leave to write while the click is recent.
  async function run() {
    busy = true;
    delete document.body.dataset.status;
    element('after').hidden = true;
    element('console').textContent = element('outcome').textContent = '';
    showControls();
    const {status, lines, failure} = await runInstance('main');
    element('console').textContent = lines.join('\n');
    element('outcome').textContent = failure || lines[lines.length - 1] || '';
    const image = chosen.image;
    if (status === 0 && image) {
      element('block-after').textContent = await describeBlock(image.download || image.file);
      element('after').hidden = false;
      image.download = null;
    }
    await lookAtChoice();
    busy = false;
    await show();
    document.body.dataset.status = status;
  }
  element('write').addEventListener('click', run);

  await show();
  document.body.dataset.ready = 'yes';
})();
