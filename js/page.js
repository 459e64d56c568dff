// The page's script: text boxes and files through the worker, which holds
// the package's glue and module.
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
let busy = false;
const urls = new Map(); // each download link's way to give up its URL

function say(message, fault = false) {
  status.textContent = message;
  status.className = fault ? 'fault' : '';
}

// "1 line", "2 lines".
const count = (number, noun) => `${number.toLocaleString('en')} ${noun}${number === 1 ? '' : 's'}`;

// A link to a download at url, which revoke gives up when the link offers
// the next one.
function offer(link, url, name, label, revoke) {
  urls.get(link)?.();
  urls.set(link, revoke);
  link.href = url;
  link.download = name;
  link.textContent = label;
  link.hidden = false;
}

const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));

const cancelled = { type: 'fault', name: 'AbortError', message: 'Cancelled.' };

// A worker, whose answers come one by one, in order, as promises; a fault
// rejects.  How far a file's reading got goes to onProgress as it comes.
class Helper {
  #worker = new Worker(workerUrl);
  #waiting = []; // the promises' ends, for answers not yet in
  #answers = []; // answers not yet asked for
  #closed = false;
  onProgress = null;
  constructor() {
    this.#worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        this.onProgress?.(data.done);
      } else {
        this.#deliver(data);
      }
    };
    this.#worker.onerror = (event) => {
      event.preventDefault();
      this.#deliver({ type: 'fault', name: 'Error', message: event.message || 'the page\'s worker stopped' });
    };
  }
  #deliver(answer) {
    if (this.#waiting.length > 0) {
      this.#waiting.shift()(answer);
    } else {
      this.#answers.push(answer);
    }
  }
  send(message, transfer = []) {
    this.#worker.postMessage(message, transfer);
  }
  async answer() {
    const answer =
      this.#answers.length > 0
        ? this.#answers.shift()
        : this.#closed
          ? cancelled
          : await new Promise((resolve) => this.#waiting.push(resolve));
    if (answer.type === 'fault') {
      throw answer.name === 'RangeError' ? new RangeError(answer.message) : new Error(answer.message);
    }
    return answer;
  }
  async ask(message) {
    this.send(message);
    return this.answer();
  }
  // Stops the worker; whatever waits for it hears that it was cancelled.
  close() {
    this.#worker.terminate();
    this.#closed = true;
    for (const resolve of this.#waiting.splice(0)) {
      resolve(cancelled);
    }
  }
}

// The page's worker, made when the page loads so that its module is ready
// when asked; a new one replaces it after a cancel or a fault in a file.
let helper = new Helper();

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

// Selects line number `line` of the value lines' box, and shows it.
function selectLine(line) {
  const lines = values.value.split('\n');
  const start = lines.slice(0, line - 1).reduce((sum, text) => sum + text.length + 1, 0);
  values.focus();
  values.setSelectionRange(start, start + (lines[line - 1]?.length ?? 0));
  // Its place in the box, scrolled to the middle.
  const lineHeight = values.scrollHeight / Math.max(lines.length, 1);
  values.scrollTop = Math.max(0, (line - 1) * lineHeight - values.clientHeight / 2);
}

// The refused lines, the first of them listed: those of the value lines'
// box with a button each that selects the line there.
function showRefusals(shown, total, inBox) {
  const section = $('refusals');
  const list = $('refusals-list');
  list.replaceChildren(
    ...shown.map(({ line, reason }) => {
      const item = document.createElement('li');
      if (inBox) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'line';
        button.textContent = `Line ${line}`;
        button.title = `Select line ${line} in the value lines`;
        button.addEventListener('click', () => selectLine(line));
        item.append(button, `: ${reason}`);
      } else {
        item.textContent = `Line ${line}: ${reason}`;
      }
      return item;
    }),
  );
  $('refusals-count').textContent =
    total === 0
      ? ''
      : `${count(total, 'line')} refused` +
        (total > shown.length
        ? `; the first ${shown.length.toLocaleString('en')} ${shown.length === 1 ? 'is' : 'are'} listed.`
        : '.');
  section.hidden = total === 0;
}

// The length of the UTF-8 character that starts at bytes[at], or 0 if
// none does there: each lead byte's range for the byte after it, and how
// many bytes follow it.
function utf8Length(bytes, at) {
  const lead = bytes[at];
  if (lead < 0x80) {
    return 1;
  }
  const [low, high, more] =
    lead >= 0xc2 && lead <= 0xdf ? [0x80, 0xbf, 1]
    : lead === 0xe0 ? [0xa0, 0xbf, 2]
    : lead === 0xed ? [0x80, 0x9f, 2]
    : lead >= 0xe1 && lead <= 0xef ? [0x80, 0xbf, 2]
    : lead === 0xf0 ? [0x90, 0xbf, 3]
    : lead >= 0xf1 && lead <= 0xf3 ? [0x80, 0xbf, 3]
    : lead === 0xf4 ? [0x80, 0x8f, 3]
    : [1, 0, 0];
  if (!(bytes[at + 1] >= low && bytes[at + 1] <= high)) {
    return 0;
  }
  for (let i = 2; i <= more; ++i) {
    if (!(bytes[at + i] >= 0x80 && bytes[at + i] <= 0xbf)) {
      return 0;
    }
  }
  return more + 1;
}

// Bytes as the text box can hold them: the text itself when it is UTF-8
// with no CR and no NUL (a text box turns CR into LF, and NUL is no
// text); else each byte it cannot hold as \xNN, and what they were.
function shownText(bytes) {
  if (!bytes.includes(0x0d) && !bytes.includes(0)) {
    try {
      return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), lost: [] };
    } catch {
      // Some are not UTF-8: shown byte by byte below.
    }
  }
  const utf8 = new TextDecoder();
  const parts = [];
  const lost = new Set();
  let from = 0;
  for (let at = 0; at < bytes.length; ) {
    const length = bytes[at] === 0x0d || bytes[at] === 0 ? 0 : utf8Length(bytes, at);
    if (length !== 0) {
      at += length;
      continue;
    }
    parts.push(utf8.decode(bytes.subarray(from, at)), `\\x${bytes[at].toString(16).padStart(2, '0')}`);
    lost.add(bytes[at] === 0x0d ? 'carriage returns' : bytes[at] === 0 ? 'NUL bytes' : 'bytes that are not UTF-8');
    from = ++at;
  }
  parts.push(utf8.decode(bytes.subarray(from)));
  return { text: parts.join(''), lost: [...lost] };
}

// The decoded bytes the text box shows only in part, while it still shows
// them: Encode codes these, not the \xNN it shows.
let exactBytes = null;

async function encodeText() {
  say('Encoding…');
  const data = exactBytes !== null && exactBytes.shown === text.value ? exactBytes.bytes : text.value;
  const request = { type: 'encode', text: data, seed: seed() };
  let answer;
  try {
    answer = await helper.ask(request);
  } catch (error) {
    // Past what one string holds: a file has no such bound.
    throw error instanceof RangeError
      ? new RangeError('The text is too long for the value lines\' box: save it as a file and choose it below.')
      : error;
  }
  values.value = answer.values;
  showRefusals([], 0);
  $('bytes-download').hidden = true;
  say(data === text.value ? 'Encoded.' : 'Encoded the exact decoded bytes.');
}

async function decodeText() {
  say('Decoding…');
  const { bytes, refusals } = await helper.ask({ type: 'decode', text: values.value });
  const { text: shown, lost } = shownText(bytes);
  text.value = shown;
  exactBytes = lost.length === 0 ? null : { shown: text.value, bytes };
  showRefusals(refusals.slice(0, SHOWN_REFUSALS), refusals.length, true);
  const link = $('bytes-download');
  if (lost.length === 0) {
    link.hidden = true;
  } else {
    const url = URL.createObjectURL(new Blob([bytes]));
    offer(link, url, 'decoded.bin', 'Download the decoded bytes', () => URL.revokeObjectURL(url));
  }
  const refused = refusals.length === 0 ? '' : ` ${count(refusals.length, 'line')} refused.`;
  const held =
    lost.length === 0
      ? 'Decoded.'
      : `Decoded. The text holds ${lost.join(' and ').replace(/ and (?=.* and )/, ', ')}, which a text box cannot ` +
        'hold: they are shown as \\xNN, and the download has the exact bytes.';
  say(held + refused, refusals.length > 0);
}

// A file through the worker, which reads it, codes it as a stream and
// gives the result as a Blob; with progress and a cancel.
async function workOnFile(direction) {
  const request = { type: 'file', file, direction, seed: direction === 'encode' ? seed() : undefined, shown: SHOWN_REFUSALS };
  const worker = helper;
  worker.onProgress = (done) => {
    progress.value = file.size === 0 ? 1 : done / file.size;
  };
  running = new AbortController();
  running.signal.addEventListener('abort', () => worker.close());
  cancelButton.disabled = false;
  // The last result gives its room to this one.
  const link = $('file-download');
  link.hidden = true;
  urls.get(link)?.();
  urls.delete(link);
  progress.value = 0;
  say(`${direction === 'encode' ? 'Encoding' : 'Decoding'} ${file.name}…`);
  let result;
  try {
    result = await worker.ask(request);
  } catch (error) {
    // The worker may be anywhere in the file: a new one takes its place.
    worker.close();
    helper = new Helper();
    progress.value = 0;
    say(running.signal.aborted ? 'Cancelled.' : `${file.name}: ${error.message}`, !running.signal.aborted);
    return;
  } finally {
    worker.onProgress = null;
    running = null;
    cancelButton.disabled = true;
  }
  // The worker's handles on the result's pieces would hold them in the
  // browser's room for Blobs until the worker is next collected, which an
  // idle one may never be: a new worker takes its place, and the result
  // goes once its URL is revoked and the page lets go of it.
  worker.close();
  helper = new Helper();
  progress.value = 1;
  const { blob, refusals, refused } = result;
  const name =
    direction === 'encode' ? `${file.name}.pp` : file.name.endsWith('.pp') ? file.name.slice(0, -3) : `${file.name}.out`;
  const url = URL.createObjectURL(blob);
  offer(link, url, name, `Download ${name} (${count(blob.size, 'byte')})`, () => URL.revokeObjectURL(url));
  showRefusals(refusals, refused, false);
  say(`${direction === 'encode' ? 'Encoded' : 'Decoded'} ${file.name}.${refused ? ` ${count(refused, 'line')} refused.` : ''}`, refused > 0);
}

// The file Encode and Decode work on, or none for the text boxes.
function useFile(chosen) {
  file = chosen ?? null;
  if (file === null) {
    fileInput.value = '';
  }
  $('forget').hidden = file === null;
  $('file-chosen').textContent = file === null ? '' : `${file.name}, ${count(file.size, 'byte')}`;
  $('file-download').hidden = true;
  progress.value = 0;
  say(file === null ? 'Encode and Decode work on the text boxes.' : `Encode and Decode now work on ${file.name}.`);
}

async function act(direction) {
  if (busy) {
    return;
  }
  busy = true;
  try {
    if (file !== null) {
      await workOnFile(direction);
    } else if (direction === 'encode') {
      await encodeText();
    } else {
      await decodeText();
    }
  } catch (error) {
    say(error.message, true);
  } finally {
    busy = false;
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
$('forget').addEventListener('click', () => useFile(null));
// Enter in the seed box encodes, as the page's first button; nothing
// submits the form, which would load the page again, empty.
$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  act('encode');
});
// Typing in a text box is working on the text boxes again.
for (const box of [text, values]) {
  box.addEventListener('input', () => {
    if (file !== null && !busy) {
      useFile(null);
    }
  });
}
$('clear').addEventListener('click', () => {
  if (busy) {
    return;
  }
  text.value = '';
  values.value = '';
  exactBytes = null;
  showRefusals([], 0);
  // The results go too, and the room they took.
  for (const link of [$('bytes-download'), $('file-download')]) {
    link.hidden = true;
    urls.get(link)?.();
    urls.delete(link);
  }
  useFile(null);
  say('Cleared.');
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
  const dropped = event.dataTransfer.files;
  if (dropped.length > 0) {
    // The file box shows it too, as if chosen there.
    const one = new DataTransfer();
    one.items.add(dropped[0]);
    fileInput.files = one.files;
    useFile(dropped[0]);
  }
});
// Ready once the worker has its module.
if (typeof WebAssembly !== 'object') {
  say('This page needs WebAssembly, which this browser does not offer or has turned off.', true);
} else {
  helper.ask({ type: 'hello' }).then(
    () => say('Ready.'),
    (error) => say(`The page could not start: ${error.message}`, true),
  );
}
