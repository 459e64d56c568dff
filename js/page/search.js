// The search for the second a value line was made, over a window of dates.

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
