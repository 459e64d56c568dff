// findSeeds() of a log of separate runs against one of its lines: 1,000
// lines, each made at a second of the last ten years, searched with
// lines: 'separate' over those ten years, against one line alone (joined,
// and separate), in one Node process: wall times, the three alternated in
// each run, and their medians.
//   node bench/js_lines.mjs PACKAGE_DIR [RUNS] [LINES]
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, runsGiven = '3', linesGiven = '1000'] = process.argv.slice(2);
if (packageDir === undefined) {
  throw new Error('usage: node bench/js_lines.mjs PACKAGE_DIR [RUNS] [LINES]');
}
const { findSeeds, encode, Random } = await import(pathToFileURL(join(resolve(packageDir), 'index.js')).href);
const until = Math.floor(Date.now() / 1000);
const since = until - Math.round(10 * 365.2425 * 86400);
const random = new Random(7);
const lines = Array.from({ length: Number(linesGiven) }, (_, i) =>
  encode(`line ${i} of the log, job ${random.next() % 1000} done\n`, { seed: since + (random.next() % (until - since)) }));
const log = lines.join('');
const one = lines[Math.floor(lines.length / 2)];
const cases = [
  ['one line', one, {}],
  ['one line, separate', one, { lines: 'separate' }],
  [`${lines.length} lines, separate`, log, { lines: 'separate' }],
];
const times = new Map(cases.map(([name]) => [name, []]));
for (let run = 0; run < Number(runsGiven); ++run) {
  for (const [name, text, options] of cases) {
    const start = performance.now();
    const found = await findSeeds(text, { since, until, ...options });
    const ms = performance.now() - start;
    // Each line is made by its own second alone.
    const made = Array.isArray(found) ? found.filter((answer) => answer.count === 1).length : found.count;
    times.get(name).push(ms);
    console.log(`${name}: ${Math.round(ms)} ms (${made} found)`);
  }
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (const [name, values] of times) {
  console.log(`${name}: median ${Math.round(median(values))} ms`);
}
const [first, , last] = cases.map(([name]) => median(times.get(name)));
console.log(`ratio: ${(last / first).toFixed(2)}`);
