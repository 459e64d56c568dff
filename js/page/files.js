// A file encoded or decoded through the worker, its result saved or kept
// for download.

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
