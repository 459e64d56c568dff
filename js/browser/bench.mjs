// The page's speed on a file against the native programs' on one thread,
// in Debian's Chromium, headless: encoding a text file of MB megabytes and
// decoding its value text, through the browser's download (the result kept
// as a Blob) and through a file the save picker gives, RUNS times each;
// prints the median of each.
//   PRIMEPAIRS_PAGE=build/wasm/js/page/primepairs.html PRIMEPAIRS_NATIVE_BIN=build/release \
//   node js/browser/bench.mjs [MB] [RUNS]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const megabytes = Number(process.argv[2] ?? 50);
const runs = Number(process.argv[3] ?? 3);
const pageUrl = pathToFileURL(resolve(process.env.PRIMEPAIRS_PAGE ?? '')).href;
const nativeBin = process.env.PRIMEPAIRS_NATIVE_BIN;
const scratch = mkdtempSync(join(tmpdir(), 'primepairs-bench-'));
const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];

const text = join(scratch, 'text.txt');
writeFileSync(text, Buffer.alloc(megabytes * 1e6, 'The quick brown fox jumps over the lazy dog, again and again.\n'));
const encoded = join(scratch, 'text.txt.pp');
function native(program, args) {
  const started = process.hrtime.bigint();
  const run = spawnSync('sh', ['-c', `exec "${join(nativeBin, program)}" ${args} > /dev/null`]);
  if (run.status !== 0) {
    throw new Error(`${program} failed: ${run.stderr}`);
  }
  return Number(process.hrtime.bigint() - started) / 1e6;
}
spawnSync('sh', ['-c', `"${join(nativeBin, 'primepairs-encode')}" --seed=1 "${text}" > "${encoded}"`]);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'],
});
async function pageTimes(saving) {
  const context = await browser.newContext({ acceptDownloads: true });
  await context.addInitScript((save) => {
    if (save) {
      window.showSaveFilePicker = async ({ suggestedName }) =>
        (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
    } else {
      delete window.showSaveFilePicker;
    }
  }, saving);
  const page = await context.newPage();
  await page.goto(pageUrl);
  await page.getByRole('status').filter({ hasText: 'Ready.' }).waitFor();
  const times = {};
  for (const [direction, file, done] of [['Encode', text, 'Encoded'], ['Decode', encoded, 'Decoded']]) {
    await page.getByLabel('File', { exact: true }).setInputFiles(file);
    await page.getByLabel('Seed').fill('1');
    times[direction] = [];
    for (let run = 0; run < runs; ++run) {
      const status = page.getByRole('status');
      await status.evaluate((element) => {
        element.textContent = '';
      });
      const started = Date.now();
      await page.getByRole('button', { name: direction, exact: true }).click();
      let said = '';
      while (said === '' || said.endsWith('…')) {
        await new Promise((resolve) => setTimeout(resolve, 10));
        said = await status.textContent();
      }
      times[direction].push(Date.now() - started);
      if (!said.startsWith(done)) {
        throw new Error(`${direction}: ${said}`);
      }
    }
  }
  await context.close();
  return times;
}

const nativeTimes = { Encode: [], Decode: [] };
for (let run = 0; run < runs; ++run) {
  nativeTimes.Encode.push(native('primepairs-encode', `-T1 --seed=1 "${text}"`));
  nativeTimes.Decode.push(native('primepairs-decode', `-T1 "${encoded}"`));
}
const kept = await pageTimes(false);
const saved = await pageTimes(true);
await browser.close();
rmSync(scratch, { recursive: true, force: true });
for (const direction of ['Encode', 'Decode']) {
  const one = median(nativeTimes[direction]);
  const said = (times) => `${median(times)} ms (${(median(times) / one).toFixed(1)}x)`;
  console.log(`${direction} ${megabytes} MB: native -T1 ${one.toFixed(0)} ms; page, kept for download ${said(kept[direction])}; ` +
    `page, saved as made ${said(saved[direction])}`);
}
