// The page's script, after the package's glue in the same module: text
// boxes and files through encode, decode and their streams.
const $ = (id) => document.getElementById(id);
const status = $('status');
const text = $('text');
const seedBox = $('seed');
const values = $('values');
const fileInput = $('file');
const progress = $('progress');
const cancelButton = $('cancel');
const SHOWN_REFUSALS = 300;
let file = null;
let running = null; // the AbortController of the file being worked on
const urls = new Map(); // each download link's object URL

function say(message, fault = false) {
  status.textContent = message;
  status.className = fault ? 'fault' : '';
}

function offer(link, blob, name, label) {
  if (urls.has(link)) {
    URL.revokeObjectURL(urls.get(link));
  }
  const url = URL.createObjectURL(blob);
  urls.set(link, url);
  link.href = url;
  link.download = name;
  link.textContent = label;
  link.hidden = false;
}

// The seed box: empty for the clock, or a whole number the programs take.
function seed() {
  const given = seedBox.value.trim();
  seedBox.removeAttribute('aria-invalid');
  if (given === '') {
    return undefined;
  }
  const number = /^\d{1,10}$/.test(given) ? Number(given) : NaN;
  if (!(number <= 0xffffffff)) {
    seedBox.setAttribute('aria-invalid', 'true');
    seedBox.focus();
    throw new RangeError('The seed must be a whole number from 0 to 4294967295, or empty for the clock.');
  }
  return number;
}

function showRefusals(shown, total) {
  const section = $('refusals');
  const list = $('refusals-list');
  list.replaceChildren(
    ...shown.map(({ line, reason }) => {
      const item = document.createElement('li');
      item.textContent = `Line ${line}: ${reason}`;
      return item;
    }),
  );
  $('refusals-count').textContent =
    total === 0
      ? ''
      : `${total} line${total === 1 ? '' : 's'} refused` +
        (total > shown.length ? `; the first ${shown.length} are listed.` : '.');
  section.hidden = total === 0;
}

// Bytes as text: UTF-8 where they are, each other byte escaped as \xNN.
function shownText(bytes) {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), exact: true };
  } catch {
    let shown = '';
    for (const byte of bytes) {
      shown +=
        byte === 0x0a || byte === 0x09 || (byte >= 0x20 && byte < 0x7f)
          ? String.fromCharCode(byte)
          : `\\x${byte.toString(16).padStart(2, '0')}`;
    }
    return { text: shown, exact: false };
  }
}

function encodeText() {
  values.value = encode(text.value, { seed: seed() });
  showRefusals([], 0);
  $('bytes-download').hidden = true;
  say('Encoded.');
}

function decodeText() {
  const { bytes, refusals } = decode(values.value);
  const { text: shown, exact } = shownText(bytes);
  text.value = shown;
  showRefusals(refusals.slice(0, SHOWN_REFUSALS), refusals.length);
  const link = $('bytes-download');
  if (exact) {
    link.hidden = true;
  } else {
    offer(link, new Blob([bytes]), 'decoded.bin', 'Download the decoded bytes');
  }
  const refused = refusals.length === 0 ? '' : ` ${refusals.length} line${refusals.length === 1 ? '' : 's'} refused.`;
  say((exact ? 'Decoded.' : 'Decoded; bytes that are not UTF-8 are shown as \\xNN.') + refused, refusals.length > 0);
}

// A file through a stream, with progress, a cancel and a download.
async function workOnFile(direction) {
  const options = direction === 'encode' ? { seed: seed() } : {};
  const refusals = [];
  let refused = 0;
  if (direction === 'decode') {
    options.onRefusal = (line, reason) => {
      refused += 1;
      if (refusals.length < SHOWN_REFUSALS) {
        refusals.push({ line, reason });
      }
    };
  }
  const stream = direction === 'encode' ? new EncoderStream(options) : new DecoderStream(options);
  // The result goes into Blobs as it comes, 16 MB at a time, which the
  // browser may keep on disk: the page's own memory stays small.
  const parts = [];
  let chunks = [];
  let held = 0;
  const keep = (chunk) => {
    chunks.push(chunk);
    held += chunk.byteLength;
    if (held >= 16 * 1024 * 1024) {
      parts.push(new Blob(chunks));
      chunks = [];
      held = 0;
    }
  };
  let done = 0;
  let yielded = performance.now();
  const counted = new TransformStream({
    async transform(chunk, controller) {
      done += chunk.byteLength;
      progress.value = file.size === 0 ? 1 : done / file.size;
      controller.enqueue(chunk);
      // Reads that are ready at once would keep the page busy to the end:
      // now and then it lets the progress bar show and Cancel be pressed.
      if (performance.now() - yielded > 50) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        yielded = performance.now();
      }
    },
  });
  running = new AbortController();
  cancelButton.disabled = false;
  $('file-download').hidden = true;
  progress.value = 0;
  say(`${direction === 'encode' ? 'Encoding' : 'Decoding'} ${file.name}…`);
  try {
    await file
      .stream()
      .pipeThrough(counted)
      .pipeThrough(stream)
      .pipeTo(new WritableStream({ write: keep }), { signal: running.signal });
  } catch (error) {
    if (running.signal.aborted) {
      say('Cancelled.');
    } else {
      say(`${file.name} could not be read: ${error.message}`, true);
    }
    return;
  } finally {
    running = null;
    cancelButton.disabled = true;
  }
  progress.value = 1;
  const name =
    direction === 'encode' ? `${file.name}.pp` : file.name.endsWith('.pp') ? file.name.slice(0, -3) : `${file.name}.out`;
  const blob = new Blob([...parts, ...chunks], { type: direction === 'encode' ? 'text/plain' : 'application/octet-stream' });
  offer($('file-download'), blob, name, `Download ${name} (${blob.size.toLocaleString('en')} bytes)`);
  showRefusals(refusals, refused);
  say(`${direction === 'encode' ? 'Encoded' : 'Decoded'} ${file.name}.${refused ? ` ${refused} lines refused.` : ''}`, refused > 0);
}

function useFile(chosen) {
  file = chosen ?? null;
  $('forget').hidden = file === null;
  $('file-download').hidden = true;
  progress.value = 0;
  say(file === null ? 'Encode and Decode work on the text boxes.' : `Encode and Decode now work on ${file.name}.`);
}

async function act(direction) {
  if (running !== null) {
    return;
  }
  try {
    if (file !== null) {
      await workOnFile(direction);
    } else if (direction === 'encode') {
      encodeText();
    } else {
      decodeText();
    }
  } catch (error) {
    say(error.message, true);
  }
}

$('encode').addEventListener('click', () => act('encode'));
$('decode').addEventListener('click', () => act('decode'));
cancelButton.addEventListener('click', () => running?.abort());
$('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(values.value);
    say('Value lines copied.');
  } catch {
    values.select();
    say('Copying was refused here: the value lines are selected, to copy by hand.', true);
  }
});
fileInput.addEventListener('change', () => useFile(fileInput.files[0]));
$('forget').addEventListener('click', () => {
  fileInput.value = '';
  useFile(null);
});
const drop = $('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', () => drop.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files.length > 0) {
    useFile(event.dataTransfer.files[0]);
  }
});
say('Ready.');
