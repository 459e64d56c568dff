// The JavaScript package and the page against the native programs, on the
// same payload, in one run: wall times, medians of paired runs that
// alternate which goes first; the programs on one thread (-T1), but for
// the search.
//   Node:     encode 50 MB of text lines, and decode their value lines, with
//             EncoderStream and DecoderStream from a file stream, and the
//             50 MB at once with encodeBytes(), the
//             first 16 MB of them to one string with encode(), against
//             primepairs-encode and primepairs-decode on the same files;
//   browser:  the page's streamed encode of the 50 MB file and decode of a
//             100 MB value file, chosen as files, from the click to the
//             download link or the saved file (timed in the page), against the programs on
//             them; and the longest task of the page's own thread meanwhile;
//   the search: findSeeds() and the page's "When was it made?" over the
//             last ten years, for a line made a day ago, against
//             primepairs-decode --when on that window.
//   node bench/js.mjs PACKAGE_DIR PAGE NATIVE_BIN [RUNS]
// (playwright-core comes from js/browser: npm ci --prefix js/browser.)
import { spawnSync } from 'node:child_process';
import { createReadStream, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Readable } from 'node:stream';
import { pathToFileURL } from 'node:url';

const [packageDir, pagePath, nativeBin, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument ?? 5);
const { encode, encodeBytes, EncoderStream, DecoderStream, Random, findSeeds, moduleMemory } = await import(
  pathToFileURL(resolve(packageDir, 'index.js')).href
);
const require = createRequire(pathToFileURL(resolve('js/browser/package.json')).href);
const { chromium } = require('playwright-core');
const work = mkdtempSync(join(tmpdir(), 'primepairs-bench-'));

// 50 MB of text lines, 0 to 160 bytes of anything but NUL and LF.
function textLines(size) {
  const random = new Random(2026);
  const bytes = Buffer.alloc(size);
  for (let at = 0; at < size; ) {
    const length = random.next() % 161;
    for (let i = 0; i < length && at < size - 1; ++i) {
      const byte = 1 + (random.next() % 255);
      bytes[at++] = byte === 10 ? 11 : byte;
    }
    bytes[at++] = 10;
  }
  return bytes;
}

const text = join(work, 'text');
const lines = textLines(50_000_000);
writeFileSync(text, lines);
const someText = join(work, 'some-text');
const someLines = lines.subarray(0, 16_000_000);
writeFileSync(someText, someLines);
const values = join(work, 'values');
writeFileSync(values, spawnSync(join(nativeBin, 'primepairs-encode'), ['--seed=1', text], { maxBuffer: 2 ** 31 }).stdout);
// 100 MB of value lines, whole lines.
const big = join(work, 'big.pp');
const bigText = spawnSync('head', ['-c', '100000000', values], { maxBuffer: 2 ** 30 }).stdout;
writeFileSync(big, bigText.subarray(0, bigText.lastIndexOf(10) + 1));

function timeNative(program, args) {
  const start = performance.now();
  const run = spawnSync(join(nativeBin, program), args, { stdio: ['ignore', 'ignore', 'ignore'] });
  if (run.status !== 0) {
    throw new Error(`${program} failed`);
  }
  return performance.now() - start;
}

async function timeStream(file, stream) {
  const start = performance.now();
  let size = 0;
  const input = Readable.toWeb(createReadStream(file, { highWaterMark: 1 << 20 }));
  for await (const chunk of input.pipeThrough(stream)) {
    size += chunk.length;
  }
  return [performance.now() - start, size];
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function paired(ours, theirs) {
  const times = [[], []];
  for (let i = 0; i < runs; ++i) {
    const order = i % 2 === 0 ? [0, 1] : [1, 0];
    for (const which of order) {
      times[which].push(await [ours, theirs][which]());
    }
  }
  return times.map(median);
}

function row(what, [ours, theirs]) {
  console.log(`${what.padEnd(58)}${ours.toFixed(0).padStart(10)}${theirs.toFixed(0).padStart(10)}${(ours / theirs).toFixed(2).padStart(8)}`);
}

console.log(`${'wall time, median (ms)'.padEnd(58)}${'package'.padStart(10)}${'native'.padStart(10)}${'ratio'.padStart(8)}`);
row(
  `Node: encode ${(statSync(text).size / 1e6).toFixed(0)} MB of text lines`,
  await paired(async () => (await timeStream(text, new EncoderStream({ seed: 1 })))[0], () =>
    timeNative('primepairs-encode', ['-T1', '--seed=1', text]),
  ),
);
row(
  `Node: decode their ${(statSync(values).size / 1e6).toFixed(0)} MB of value lines`,
  await paired(async () => (await timeStream(values, new DecoderStream()))[0], () =>
    timeNative('primepairs-decode', ['-T1', values]),
  ),
);
row(
  `Node: encodeBytes() the ${(statSync(text).size / 1e6).toFixed(0)} MB of text lines, read whole`,
  await paired(
    () => {
      const lines = readFileSync(text);
      const start = performance.now();
      encodeBytes(lines, { seed: 1 });
      return performance.now() - start;
    },
    () => timeNative('primepairs-encode', ['-T1', '--seed=1', text]),
  ),
);
row(
  `Node: encode() ${(someLines.length / 1e6).toFixed(0)} MB of them to one string`,
  await paired(
    () => {
      const start = performance.now();
      encode(someLines, { seed: 1 });
      return performance.now() - start;
    },
    () => timeNative('primepairs-encode', ['-T1', '--seed=1', someText]),
  ),
);
const memory = moduleMemory();

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'],
});
// The page's own thread's tasks of 50 ms or more, as the browser tells them.
const longTasks = [];
let page = null;
// Each run in a new tab of a new context, with the file chosen: the
// results of runs before, held until their tab's heap is collected, would
// fill the browser's room for Blobs (2 GB) after a few of 400 MB.
const pageRun = (button, file) => async () => {
  await page?.context().close();
  const context = await browser.newContext({ acceptDownloads: true });
  // The save picker, which a large result goes to, answered as a user
  // would, with a new file (of the page's own file system, which the flag
  // above lets a page from file:// keep).
  await context.addInitScript(() => {
    window.showSaveFilePicker = async ({ suggestedName }) =>
      (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
  });
  page = await context.newPage();
  await page.goto(pathToFileURL(resolve(pagePath)).href);
  await page.getByRole('status').filter({ hasText: 'Ready.' }).waitFor();
  await page.getByLabel('File', { exact: true }).setInputFiles(file);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((entry) => entry.duration))).observe({
      type: 'longtask',
    });
  });
  // Timed in the page, from the click's event to the link's showing, or
  // the status's saying the result was saved: what the user waits for,
  // without the driver's own round trips to the browser.
  await page.evaluate((id) => {
    const link = document.getElementById('file-download');
    const status = document.getElementById('status');
    window.timed = new Promise((resolve) => {
      const started = (event) => {
        const observer = new MutationObserver(() => {
          if (!link.hidden || / into .*\(/.test(status.textContent)) {
            observer.disconnect();
            resolve(performance.now() - event.timeStamp);
          }
        });
        observer.observe(link, { attributes: true });
        observer.observe(status, { childList: true, characterData: true, subtree: true });
      };
      document.getElementById(id).addEventListener('click', started, { once: true, capture: true });
    });
  }, button);
  await page.getByRole('button', { name: button === 'encode' ? 'Encode' : 'Decode' }).click();
  const elapsed = await page.evaluate(() => window.timed);
  longTasks.push(...(await page.evaluate(() => window.longTasks)));
  return elapsed;
};
row(
  `browser: the page encodes the ${(statSync(text).size / 1e6).toFixed(0)} MB file`,
  await paired(pageRun('encode', text), () => timeNative('primepairs-encode', ['-T1', '--seed=1', text])),
);
row(
  `browser: the page decodes a ${(statSync(big).size / 1e6).toFixed(0)} MB value file`,
  await paired(pageRun('decode', big), () => timeNative('primepairs-decode', ['-T1', big])),
);
const pageMemory = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);

// A line of 'Hello, world' made a day ago, searched over the last ten
// years as the page's empty window takes them.
const now = Math.floor(Date.now() / 1000);
const made = now - 86400;
const line = encode('Hello, world', { seed: made });
const lineFile = join(work, 'line.pp');
writeFileSync(lineFile, line);
const since = Math.max(0, now - Math.round(10 * 365.2425 * 86400));
const nativeSearch = () => timeNative('primepairs-decode', ['--when', `--since=@${since}`, `--until=@${now}`, lineFile]);
row(
  'Node: findSeeds() over the last ten years',
  await paired(async () => {
    const start = performance.now();
    const found = await findSeeds(line, { since, until: now });
    if (found.seeds[0]?.seed !== made) {
      throw new Error('findSeeds did not find the second');
    }
    return performance.now() - start;
  }, nativeSearch),
);
const searchRun = async () => {
  await page?.context().close();
  page = await (await browser.newContext()).newPage();
  await page.goto(pathToFileURL(resolve(pagePath)).href);
  await page.getByRole('status').filter({ hasText: 'Ready.' }).waitFor();
  await page.getByLabel('Value lines').fill(line);
  await page.evaluate(() => {
    const result = document.getElementById('when-result');
    window.timed = new Promise((resolve) => {
      const started = (event) => {
        const observer = new MutationObserver(() => {
          if (!result.hidden) {
            observer.disconnect();
            resolve(performance.now() - event.timeStamp);
          }
        });
        observer.observe(result, { attributes: true });
      };
      document.getElementById('when').addEventListener('click', started, { once: true, capture: true });
    });
  });
  await page.getByRole('button', { name: 'When was it made?' }).click();
  const elapsed = await page.evaluate(() => window.timed);
  const said = await page.getByRole('status').textContent();
  if (!said.endsWith(`seed ${made}.`)) {
    throw new Error(`the page said: ${said}`);
  }
  return elapsed;
};
row('browser: the page searches the last ten years', await paired(searchRun, nativeSearch));
await browser.close();
console.log(`\n(${runs} paired runs each; the module's memory after the Node runs: ${memory} bytes;` +
  ` the page's JavaScript heap after its last run: ${(pageMemory / 1e6).toFixed(0)} MB;` +
  ` the page's own thread, over all its runs: ${longTasks.length} tasks of 50 ms or more,` +
  ` the longest ${Math.max(0, ...longTasks).toFixed(0)} ms)`);
rmSync(work, { recursive: true, force: true });
