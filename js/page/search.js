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
    const name = box.id === 'since' ? 'From' : 'To';
    throw new RangeError(Number.isNaN(second)
      ? `${name}: ${given} is no date: write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.`
      : `${name}: ${given} is outside the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC.`);
  }
  return second;
}

// "2026-12-15 08:49:30 UTC".
const utc = (date) => `${date.toISOString().slice(0, 19).replace('T', ' ')} UTC`;

const whenButton = $('when');
const whenCancel = $('when-cancel');
const whenProgress = $('when-progress');
// The lines whose answers are listed, at most.
const SHOWN_ANSWERS = 300;

// The seeds of a line that many seconds make, each an item of a list.
function seedList(seeds) {
  const list = document.createElement('ul');
  list.className = 'seeds';
  list.append(...seeds.map(({ seed, date }) => {
    const item = document.createElement('li');
    item.textContent = `${utc(date)}, seed ${seed}`;
    return item;
  }));
  return list;
}

// The answers: a line's alone, its seconds listed where many make it; or
// many lines', the first of them listed, each with its sentence and its
// seconds, which summary says all of.
function showFound(summary, seeds, shown) {
  $('when-answer').textContent = summary;
  $('when-seeds').replaceChildren(...seedList(seeds).children);
  $('when-lines').replaceChildren(
    ...shown.map(({ sentence, seeds }) => {
      const item = document.createElement('li');
      const said = document.createElement('p');
      said.textContent = sentence;
      item.append(said);
      if (seeds.length > 0) {
        item.append(seedList(seeds));
      }
      return item;
    }),
  );
  $('when-result').hidden = false;
}

function hideFound() {
  $('when-result').hidden = true;
  $('when-answer').textContent = '';
  $('when-seeds').replaceChildren();
  $('when-lines').replaceChildren();
}

// "The first 8 are listed." of count seeds, seeds of them kept.
const listed = (count, seeds) => (count > seeds.length ? `The first ${seeds.length} are listed.` : 'They are listed.');

// What the search found for a line, as a sentence, and the seeds to list:
// as primepairs-decode --when answers it, the chains of the lines before
// it that it continues and the seconds that make it afresh.
function foundSentence(result, text, since, until) {
  const { line } = result;
  const which = `Line ${line}`;
  switch (result.status) {
    case 'refused':
      return { sentence: `${which} is no value line: ${result.reason}.`, seeds: [] };
    case 'any':
      return {
        sentence: `Every second makes line ${line}: it shows no primes, as it holds ${/\d/.test(text) ? 'only bytes 0' : 'no bytes'}.`,
        seeds: [],
      };
    case 'none':
      return {
        sentence: `No second from ${utc(new Date(since * 1000))} to ${utc(new Date(until * 1000))} makes line ${line}` +
          `${line > 1 ? ', alone or after the lines before it' : ''}.`,
        seeds: [],
      };
    case 'made': {
      if (result.count === 1) {
        const [{ seed, date }] = result.seeds;
        return { sentence: `${which} was made at ${utc(date)}: seed ${seed}.`, seeds: [] };
      }
      return {
        sentence: `${which} was made by any of ${count(result.count, 'second')} of the window: too few of its bytes show ` +
          `primes to single one out. ${listed(result.count, result.seeds)}`,
        seeds: result.seeds,
      };
    }
    default: {
      const { continues } = result;
      let sentence = `${which} continues the lines before it, `;
      if (continues.count === 1) {
        const [{ seed, date }] = continues.seeds;
        sentence += `which were made with it at ${utc(date)}: seed ${seed}.`;
      } else {
        sentence += `which any of ${count(continues.count, 'second')} of the window made with it.`;
      }
      if (result.count === 1) {
        const [{ seed, date }] = result.seeds;
        return { sentence: `${sentence} It was made afresh at ${utc(date)} too: seed ${seed}.`, seeds: [] };
      }
      if (result.count > 1) {
        return {
          sentence: `${sentence} Any of ${count(result.count, 'second')} of the window make it afresh too. ` +
            listed(result.count, result.seeds),
          seeds: result.seeds,
        };
      }
      return continues.count > 1
        ? { sentence: `${sentence} ${listed(continues.count, continues.seeds)}`, seeds: continues.seeds }
        : { sentence, seeds: [] };
    }
  }
}

// "3 lines answered: 2 made, 1 refused." of the answers.
function answersSummary(results) {
  const of = (status) => results.filter((result) => result.status === status).length;
  const parts = [
    [of('made'), 'made', 'made'],
    [of('continues'), 'continues the lines before it', 'continue the lines before them'],
    [of('none'), 'made by no second of the window', 'made by no second of the window'],
    [of('any'), 'shows no primes', 'show no primes'],
    [of('refused'), 'refused', 'refused'],
  ].filter(([number]) => number > 0).map(([number, one, many]) => `${number.toLocaleString('en')} ${number === 1 ? one : many}`);
  const shown = results.length > SHOWN_ANSWERS ? ` The first ${SHOWN_ANSWERS} are listed.` : '';
  return `${count(results.length, 'line')} answered: ${parts.join(', ')}.${shown}`;
}

// Searches every line of the value lines' box in the worker, in one pass
// over the window a part at a time, with progress and a cancel: each line
// as a run of its own, or as one that goes on with the lines before it, as
// primepairs-decode --when answers it.  A cancel stops the worker, which a
// new one replaces.
async function searchLines() {
  hideFound();
  const until = windowDate($('until'), true);
  const since = windowDate($('since'), false, until);
  if (until < since) {
    $('until').setAttribute('aria-invalid', 'true');
    throw new RangeError('The window ends before it starts: To is before From.');
  }
  if (values.value.trim() === '') {
    throw new RangeError('There is no value line to search: type or paste one in the value lines\' box.');
  }
  const text = values.value;
  const worker = helper;
  running = new AbortController();
  running.signal.addEventListener('abort', () => worker.close());
  whenCancel.disabled = false;
  whenProgress.value = 0;
  worker.onProgress = ({ done, total }) => {
    whenProgress.value = done / total;
  };
  try {
    const lines = text.split('\n');
    say(`Searching ${count(lines.length - (lines.at(-1) === '' ? 1 : 0), 'line')}…`);
    const { result } = await worker.ask({ type: 'when', text, since, until });
    whenProgress.value = 1;
    const shown = result.slice(0, SHOWN_ANSWERS).map((answer) => foundSentence(answer, lines[answer.line - 1], since, until));
    const summary = result.length === 1 ? shown[0].sentence : answersSummary(result);
    if (result.length === 1) {
      showFound(summary, shown[0].seeds, []);
    } else {
      showFound(summary, [], shown);
    }
    say(summary, result.length === 1 && result[0].status === 'refused');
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

async function startSearch() {
  if (busy) {
    return;
  }
  busy = true;
  try {
    await searchLines();
  } catch (error) {
    say(error.message, true);
  } finally {
    busy = false;
  }
}

whenButton.addEventListener('click', startSearch);
// Enter in From or To searches, as the button does.
for (const box of [$('since'), $('until')]) {
  box.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      startSearch();
    }
  });
}
whenCancel.addEventListener('click', () => running?.abort());
