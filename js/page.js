// The page's script: text boxes and files through the worker, which holds
// the package's glue and module, and the search for the second a value
// line was made.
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
// rejects.  How far a file's reading or a search got goes to onProgress, the
// worker's message, as it comes.
class Helper {
  #worker = new Worker(workerUrl);
  #waiting = []; // the promises' ends, for answers not yet in
  #answers = []; // answers not yet asked for
  #closed = false;
  onProgress = null;
  constructor() {
    this.#worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        this.onProgress?.(data);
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
      const error = answer.name === 'RangeError' ? new RangeError(answer.message) : new Error(answer.message);
      error.name = answer.name;
      throw error;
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
  // In view, beside the result they belong to.
  if (total > 0) {
    section.scrollIntoView({ block: 'nearest' });
  }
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

// A result that may pass this many bytes goes straight to a file the user
// chooses, where the browser offers the save picker; up to it, or where
// there is none, it is kept in the browser as a Blob till downloaded.
const KEPT_MOST = 64 * 1024 * 1024;
// What the page says a browser keeps as a Blob without trouble.
const BLOB_SAID = 500e6;
const canSave = typeof window.showSaveFilePicker === 'function';
// "1.9 GB".
const size = (bytes) =>
  bytes < 1e6 ? count(bytes, 'byte') : `${(bytes / (bytes < 1e9 ? 1e6 : 1e9)).toLocaleString('en', { maximumFractionDigits: 1 })} ${bytes < 1e9 ? 'MB' : 'GB'}`;

// The most bytes a file's result may be: value text takes at most 12 bytes
// a byte, and decoding gives at most a byte a byte.
const resultMost = (direction, bytes) => (direction === 'encode' ? 12 * bytes + 4 : bytes);
const resultName = (direction, name) =>
  direction === 'encode' ? `${name}.pp` : name.endsWith('.pp') ? name.slice(0, -3) : `${name}.out`;

// What the page says of where a file's results go, once it is chosen.
function whereResultsGo(chosen) {
  const most = Math.max(resultMost('encode', chosen.size), resultMost('decode', chosen.size));
  if (most <= KEPT_MOST) {
    return 'The result is offered as a download.';
  }
  if (canSave) {
    return 'Encode and Decode ask where to save the result, and write it there as it is made.';
  }
  return `This browser keeps the result until it is downloaded, and it keeps about ${size(BLOB_SAID)} ` +
    `without trouble: encoding may make up to ${size(resultMost('encode', chosen.size))}. For larger results, ` +
    'open this page in a browser that can save as it goes (Chromium, Chrome or Edge).';
}

// A file through the worker, which reads it, codes it as a stream and
// writes the result to a file the user chose or gives it as a Blob; with
// progress and a cancel.
async function workOnFile(direction) {
  const name = resultName(direction, file.name);
  const saving = canSave && resultMost(direction, file.size) > KEPT_MOST;
  const request = { type: 'file', file, direction, seed: direction === 'encode' ? seed() : undefined, shown: SHOWN_REFUSALS,
    handle: null };
  const link = $('file-download');
  if (saving) {
    // Asked before anything starts, while the click still counts.
    try {
      request.handle = await window.showSaveFilePicker({ suggestedName: name, id: 'primepairs-result' });
    } catch (error) {
      say(error.name === 'AbortError' ? 'Not started: no place to save the result was chosen.' : `${file.name}: ${error.message}`,
        error.name !== 'AbortError');
      return;
    }
  }
  const worker = helper;
  worker.onProgress = ({ done }) => {
    progress.value = file.size === 0 ? 1 : done / file.size;
  };
  running = new AbortController();
  running.signal.addEventListener('abort', () => worker.send({ type: 'cancel' }));
  cancelButton.disabled = false;
  // The last result gives its room to this one.
  link.hidden = true;
  urls.get(link)?.();
  urls.delete(link);
  showRefusals([], 0);
  progress.value = 0;
  progress.scrollIntoView({ block: 'nearest' });
  const doing = direction === 'encode' ? 'Encoding' : 'Decoding';
  say(saving ? `${doing} ${file.name} into ${request.handle.name}…` : `${doing} ${file.name}…`);
  let result;
  try {
    result = await worker.ask(request);
  } catch (error) {
    // The worker may be anywhere in the file: a new one takes its place.
    worker.close();
    helper = new Helper();
    progress.value = 0;
    const cancelled = error.name === 'AbortError';
    say(cancelled ? (saving ? error.message : 'Cancelled.') : `${file.name}: ${error.message}`, !cancelled);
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
  const made = direction === 'encode' ? 'Encoded' : 'Decoded';
  const refusedSaid = refused ? ` ${count(refused, 'line')} refused.` : '';
  showRefusals(refusals, refused, false);
  if (blob === null) {
    say(`${made} ${file.name} into ${request.handle.name} (${count(result.size, 'byte')}).${refusedSaid}`, refused > 0);
    return;
  }
  const url = URL.createObjectURL(blob);
  offer(link, url, name, `Download ${name} (${count(blob.size, 'byte')})`, () => URL.revokeObjectURL(url));
  link.scrollIntoView({ block: 'nearest' });
  say(`${made} ${file.name}.${refusedSaid}`, refused > 0);
}

// The file Encode and Decode work on, or none for the text boxes.
function useFile(chosen) {
  file = chosen ?? null;
  if (file === null) {
    fileInput.value = '';
  }
  $('forget').hidden = file === null;
  $('file-work').hidden = file === null;
  $('file-chosen').textContent = file === null ? '' : `${file.name}, ${count(file.size, 'byte')}. ${whereResultsGo(file)}`;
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

// The window's dates: YYYY-MM-DD, then optionally hh:mm or hh:mm:ss after a
// space or a T, and Z or UTC; @SECONDS since 1970; or now.  A day alone is
// its first second, or its last at the window's end.  Empty, the end is
// now, and the start ten years before the end.
const SECOND_MOST = 0xffffffff;
const TEN_YEARS = Math.round(10 * 365.2425 * 86400);
function windowDate(box, end, until = 0) {
  const given = box.value.trim();
  box.removeAttribute('aria-invalid');
  const now = Math.floor(Date.now() / 1000);
  if (given === '') {
    return end ? now : Math.max(0, until - TEN_YEARS);
  }
  let second = NaN;
  const date = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?(?: ?(?:Z|UTC))?$/i.exec(given);
  const seconds = /^@(\d{1,10})$/.exec(given);
  if (/^now$/i.test(given)) {
    second = now;
  } else if (seconds !== null) {
    second = Number(seconds[1]);
  } else if (date !== null) {
    const [year, month, day, hour, minute, sec] = date.slice(1).map((field) => (field === undefined ? undefined : Number(field)));
    const whole = hour === undefined;
    const time = Date.UTC(year, month - 1, day, whole ? (end ? 23 : 0) : hour, whole ? (end ? 59 : 0) : minute,
      sec ?? (whole && end ? 59 : 0));
    const back = new Date(time);
    // No such day or time: Date.UTC would roll it over into the next.
    if (back.getUTCFullYear() === year && back.getUTCMonth() === month - 1 && back.getUTCDate() === day &&
        (whole || (back.getUTCHours() === hour && back.getUTCMinutes() === minute))) {
      second = time / 1000;
    }
  }
  if (!(second >= 0 && second <= SECOND_MOST)) {
    box.setAttribute('aria-invalid', 'true');
    box.focus();
    throw new RangeError(`${box.id === 'since' ? 'From' : 'To'}: ${Number.isNaN(second) ? 'no date' : 'a date outside'} ` +
      'the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC' +
      (Number.isNaN(second) ? ': write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.' : '.'));
  }
  return second;
}

// "2026-12-15 08:49:30 UTC".
const utc = (date) => `${date.toISOString().slice(0, 19).replace('T', ' ')} UTC`;

// The line of the value lines' box the cursor is on, from 1, or the last
// before it that is not blank (the cursor after the last line's LF, say),
// and the box's lines up to it, without the CR of a CR LF.
function chosenLine() {
  const lines = values.value.split('\n').map((text) => text.replace(/\r$/, ''));
  let line = values.value.slice(0, values.selectionStart).split('\n').length;
  while (line > 1 && lines[line - 1].trim() === '') {
    --line;
  }
  return { line, lines: lines.slice(0, line) };
}

const whenButton = $('when');
const whenCancel = $('when-cancel');
const whenProgress = $('when-progress');

function showFound(sentence, seeds = []) {
  $('when-answer').textContent = sentence;
  $('when-seeds').replaceChildren(
    ...seeds.map(({ seed, date }) => {
      const item = document.createElement('li');
      item.textContent = `${utc(date)}, seed ${seed}`;
      return item;
    }),
  );
  $('when-result').hidden = false;
}

// What a search found, said of line `line`; `before` when the lines before
// it were searched with it.
function foundSentence(result, line, before, since, until) {
  const which = `Line ${line}`;
  switch (result.status) {
    case 'refused':
      return `${which} is no value line: ${result.reason}.`;
    case 'any':
      return `Every second makes line ${line}: it shows no primes, as it holds ${
        /\d/.test(values.value.split('\n')[line - 1]) ? 'only bytes 0' : 'no bytes'}.`;
    case 'none':
      return `No second from ${utc(new Date(since * 1000))} to ${utc(new Date(until * 1000))} makes line ${line}` +
        `${line > 1 ? ', alone or after the lines before it' : ''}.`;
    default: {
      const what = before ? `${which} continues the lines before it, which were made with it` : `${which} was made`;
      if (result.count === 1) {
        const [{ seed, date }] = result.seeds;
        return `${what} at ${utc(date)}: seed ${seed}.`;
      }
      return `${what} by any of ${count(result.count, 'second')} of the window: too few of its bytes show primes to ` +
        `single one out. ${result.count > result.seeds.length ? `The first ${result.seeds.length} are listed.` : 'They are listed.'}`;
    }
  }
}

// Searches the chosen line in the worker, a part at a time, with progress
// and a cancel; a line after the first that no second makes alone is
// searched again with the lines before it, as one file of
// primepairs-encode.  A cancel stops the worker, which a new one replaces.
async function searchLine() {
  const until = windowDate($('until'), true);
  const since = windowDate($('since'), false, until);
  if (until < since) {
    $('until').setAttribute('aria-invalid', 'true');
    throw new RangeError('The window ends before it starts: To is before From.');
  }
  const { line, lines } = chosenLine();
  if (values.value.trim() === '') {
    throw new RangeError('There is no value line to search: type or paste one in the value lines\' box.');
  }
  $('when-result').hidden = true;
  const worker = helper;
  running = new AbortController();
  running.signal.addEventListener('abort', () => worker.close());
  whenCancel.disabled = false;
  whenProgress.value = 0;
  const passes = line > 1 ? 2 : 1;
  let pass = 0;
  worker.onProgress = ({ done, total }) => {
    whenProgress.value = (pass + done / total) / passes;
  };
  try {
    say(`Searching line ${line}…`);
    let { result } = await worker.ask({ type: 'when', text: lines[line - 1], since, until });
    let before = false;
    if (result.status === 'none' && line > 1) {
      pass = 1;
      say(`Searching line ${line} with the lines before it…`);
      const all = await worker.ask({ type: 'when', text: lines.join('\n'), since, until });
      // A refused line before it says nothing of this one.
      if (all.result.status === 'made') {
        ({ result } = all);
        before = true;
      }
    }
    whenProgress.value = 1;
    const sentence = foundSentence(result, line, before, since, until);
    showFound(sentence, result.status === 'made' && result.count > 1 ? result.seeds : []);
    say(sentence, result.status === 'refused');
  } catch (error) {
    worker.close();
    helper = new Helper();
    whenProgress.value = 0;
    say(running.signal.aborted ? 'Search cancelled.' : error.message, !running.signal.aborted);
  } finally {
    worker.onProgress = null;
    running = null;
    whenCancel.disabled = true;
  }
}

whenButton.addEventListener('click', async () => {
  if (busy) {
    return;
  }
  busy = true;
  try {
    await searchLine();
  } catch (error) {
    say(error.message, true);
  } finally {
    busy = false;
  }
});
whenCancel.addEventListener('click', () => running?.abort());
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
