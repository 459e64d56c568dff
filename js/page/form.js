// The page's script: text boxes and files through the worker, which holds
// the package's glue and module, and the search for the second a value
// line was made.
// The script is the parts in js/page/ one after the other, in one scope, in
// the order make_package.mjs lists them; this one holds the page's
// elements, what it says, its worker, the seed box and the refused lines.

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
