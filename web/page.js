'use strict';
// The page around the program: it takes the files that the user chooses or drops, hands them to
// the program, and shows what the program prints. What is done with them is the program's to
// decide: which file is the image and which the settings, what the block holds, and each run.
(async () => {
  const element = (id) => document.getElementById(id);
  // The files a run works on: each a File, the browser's snapshot of it, with a handle where the
  // browser lets the page write to the file itself.
  const chosen = {image: null, settings: null, folder: ''};
  // One instance of the program answers the page's questions; each run has an instance of its
  // own, as each console run is a process of its own.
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

  // Takes the files of one choice: the best fit for each role, by the program's ranking; a role
  // that no file fits keeps the file chosen before.
  async function take(entries, folder) {
    for (const [role, key] of [[0, 'image'], [1, 'settings']]) {
      let best = null;
      let bestRank = 0;
      for (const entry of entries) {
        const rank = call('rank_chosen_file', 'number', ['string', 'number'], [entry.name, role]);
        if (rank > bestRank) {
          [best, bestRank] = [entry, rank];
        }
      }
      if (best) {
        chosen[key] = {file: await best.file(), handle: best.handle};
        chosen.folder = folder;
      }
    }
    await show();
  }

  async function show() {
    const {image, settings} = chosen;
    element('image').textContent =
      image ? `${image.file.name}, ${image.file.size.toLocaleString('en')} bytes` : 'none chosen';
    element('settings').textContent = settings ? settings.file.name : 'none chosen';
    element('block-before').textContent = image ? await describeBlock(image.file) : '\u2014';
    const inPlace = Boolean(image && image.handle && image.handle.createWritable);
    element('mode').textContent = !image ? '' : inPlace ?
      'The block is written into the image itself; every other byte stays as it is.' :
      'This browser cannot write to a file it was given: the image with its new block is ' +
        'downloaded under its own name, and the file chosen stays as it was.';
    element('write').textContent =
      inPlace || !image ? 'Write the network block' : 'Download the image with the new block';
    element('write').disabled = !image && !settings;
  }

  // The entries of a choice: a name, and how to get its File and handle.
  const fromFile = (file) => ({name: file.name, file: async () => file});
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
    try {
      await pick();
    } catch (error) {
      if (error.name !== 'AbortError') {
        element('outcome').textContent = `The files could not be taken: ${error.message}`;
      }
    }
  }
  element('choose-files').addEventListener('click', () => choose(async () => {
    if (!window.showOpenFilePicker) {
      element('files').click();
      return;
    }
    const handles = await window.showOpenFilePicker({multiple: true});
    await take(handles.map(fromHandle), '');
  }));
  element('choose-folder').addEventListener('click', () => choose(async () => {
    if (!window.showDirectoryPicker) {
      element('folder').click();
      return;
    }
    const folder = await window.showDirectoryPicker();
    await take(await fromFolderHandle(folder), folder.name);
  }));
  element('files').addEventListener('change', (event) => choose(() =>
    take([...event.target.files].map(fromFile), '')));
  // Only the files in the folder itself, not in folders within it.
  element('folder').addEventListener('change', (event) => choose(() => {
    const files = [...event.target.files].filter((file) =>
      file.webkitRelativePath.split('/').length === 2);
    return take(files.map(fromFile), files.length ? files[0].webkitRelativePath.split('/')[0] : '');
  }));

  const drop = element('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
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
        fromFile(files[i])), '');
    });
  });

  // Runs the program on the files chosen, as the console runs it, and shows its lines.
  async function run() {
    try {
      document.body.dataset.status = await runProgram();
    } catch (error) {
      element('outcome').textContent = `The page failed: ${error.message}`;
      document.body.dataset.status = 'failed';
    }
    await show();
  }
  async function runProgram() {
    element('write').disabled = true;
    element('after').hidden = true;
    const lines = [];
    const program = await Netcfg({
      instantiateWasm, image: chosen.image, settings: chosen.settings, folder: chosen.folder,
      print: (line) => lines.push(line),
    });
    // A run that ends through exit(), as one that stops at a missing key does, ends the call
    // with the exit status.
    const status = await program.ccall('main', 'number', [], [], {async: true}).catch((error) => {
      if (error.name !== 'ExitStatus') {
        throw error;
      }
      return error.status;
    });
    element('console').textContent = lines.join('\n');
    element('outcome').textContent = lines[lines.length - 1];
    if (status === 0) {
      const image = chosen.image;
      element('block-after').textContent = await describeBlock(image.download || image.file);
      element('after').hidden = false;
      image.download = null;
    }
    return status;
  }
  element('write').addEventListener('click', run);

  element('choose-files').disabled = element('choose-folder').disabled = false;
  document.body.dataset.ready = 'yes';
})();
