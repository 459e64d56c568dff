// The page in a real browser, Debian's Chromium, headless, opened straight
// from the file system and driven through the controls' accessible names:
// what it encodes and decodes must be what the native programs print.
//   PRIMEPAIRS_PAGE=build/wasm/js/page/primepairs.html PRIMEPAIRS_NATIVE_BIN=build/release \
//   [PRIMEPAIRS_SCREENSHOTS=docs] node --test js/browser/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, copyFileSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync, truncateSync,
  writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const pagePath = resolve(process.env.PRIMEPAIRS_PAGE ?? '');
const nativeBin = process.env.PRIMEPAIRS_NATIVE_BIN;
const screenshots = process.env.PRIMEPAIRS_SCREENSHOTS;
assert.ok(process.env.PRIMEPAIRS_PAGE && nativeBin, 'set PRIMEPAIRS_PAGE and PRIMEPAIRS_NATIVE_BIN');
const pageUrl = pathToFileURL(pagePath).href;
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const scratch = mkdtempSync(join(tmpdir(), 'primepairs-page-'));

// As the machine's notes say: no sandbox as root, and no background
// networking, which a closed network refuses.
const flags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: flags });
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function native(program, args, input) {
  const run = spawnSync(join(nativeBin, program), args, { input, maxBuffer: 1 << 30 });
  assert.equal(run.error, undefined);
  return run.stdout;
}

// A page of the file, ready, whose console errors and requests beyond its
// own file are gathered.
async function openPage(context) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => message.type() === 'error' && problems.push(`console: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`error: ${error.message}`));
  page.on('request', (request) => {
    const url = request.url();
    if (url !== pageUrl && !url.startsWith('data:') && !url.startsWith('blob:')) {
      problems.push(`request: ${url}`);
    }
  });
  await page.goto(pageUrl);
  await page.getByRole('status').filter({ hasText: 'Ready.' }).waitFor();
  return { page, problems };
}

// Presses a button of the text boxes and waits for the page's answer: the
// worker answers after the click returns, and the status says "…" till then.
async function press(page, name) {
  await page.getByRole('button', { name }).click();
  await settled(page);
}

// Polled from here: the page's policy lets no string be evaluated there,
// which waitForFunction's polling does.
async function until(check) {
  while (!(await check())) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function settled(page) {
  await until(async () => !(await page.getByRole('status').textContent()).endsWith('…'));
}

async function downloaded(page, link) {
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  const path = join(scratch, download.suggestedFilename());
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

test('text: encode with a seed, decode it back, and a bad line refused', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const text = 'Hello, world\nüber\nno final newline';
  await page.getByLabel('Text', { exact: true }).fill(text);
  await page.getByLabel('Seed').fill('4294967295');
  await press(page, 'Encode');
  const values = await page.getByLabel('Value lines').inputValue();
  assert.equal(values, native('primepairs-encode', ['--seed=4294967295'], Buffer.from(text)).toString('latin1'));

  await page.getByLabel('Text', { exact: true }).fill('');
  await press(page, 'Decode');
  assert.equal(await page.getByLabel('Text', { exact: true }).inputValue(), text);

  await page.getByLabel('Value lines').fill('1656 792 735 210\n72 144\n4294968952 792\n');
  await press(page, 'Decode');
  assert.equal(await page.getByLabel('Text', { exact: true }).inputValue(), 'Hi\n');
  const refusals = page.getByRole('region', { name: 'Refused lines' });
  assert.deepEqual(await refusals.getByRole('listitem').allTextContents(), [
    'Line 2: pair 1 (72 144): 72 / 72 = 1 is not a prime of the table',
    'Line 3: column 1: number out of range: 4294968952',
  ]);
  assert.match(await refusals.textContent(), /2 lines refused\./);

  // Bytes that are not UTF-8 are shown escaped, and download exactly.
  await page.getByLabel('Value lines').fill(native('primepairs-encode', ['--seed=2'], Buffer.from([0x41, 0xff, 0x0a])).toString());
  await press(page, 'Decode');
  assert.equal(await page.getByLabel('Text', { exact: true }).inputValue(), 'A\\xff\n');
  const { bytes } = await downloaded(page, page.getByRole('link', { name: 'Download the decoded bytes' }));
  assert.deepEqual(bytes, Buffer.from([0x41, 0xff, 0x0a]));

  // A seed the programs would refuse is refused here too.
  await page.getByLabel('Seed').fill('4294967296');
  await press(page, 'Encode');
  assert.match(await page.getByRole('status').textContent(), /seed must be a whole number/i);
  assert.equal(await page.getByLabel('Seed').getAttribute('aria-invalid'), 'true');
  assert.deepEqual(problems, []);
  await context.close();
});

// A browser that offers no save picker, as Firefox and Safari: results
// are kept in the browser till downloaded.
async function withoutSavePicker(context) {
  await context.addInitScript(() => {
    delete window.showSaveFilePicker;
  });
  return context;
}

test('files: a binary file of a few MB there and back through downloads, and a long one cancelled', async () => {
  const context = await withoutSavePicker(await browser.newContext({ acceptDownloads: true }));
  const { page, problems } = await openPage(context);
  const original = join(scratch, 'random.bin');
  writeFileSync(original, randomBytes(3 * 1024 * 1024));
  await page.getByLabel('File', { exact: true }).setInputFiles(original);
  await page.getByLabel('Seed').fill('5');
  await page.getByRole('button', { name: 'Encode' }).click();
  const encoded = await downloaded(page, page.getByRole('link', { name: /^Download random\.bin\.pp/ }));
  assert.equal(encoded.name, 'random.bin.pp');
  assert.ok(encoded.bytes.equals(native('primepairs-encode', ['--seed=5', original])), 'the encoding differs');
  assert.equal(await page.getByLabel('Progress', { exact: true }).getAttribute('value'), '1');

  const encodedPath = join(scratch, 'random.bin.pp');
  await page.getByLabel('File', { exact: true }).setInputFiles(encodedPath);
  await page.getByRole('button', { name: 'Decode' }).click();
  const decoded = await downloaded(page, page.getByRole('link', { name: /^Download random\.bin / }));
  assert.ok(decoded.bytes.equals(readFileSync(original)), 'the file did not come back');

  // A file's refused lines are listed as the text box's are, the good ones decoded.
  const mixed = join(scratch, 'mixed.pp');
  writeFileSync(mixed, '1656 792 735 210\n72 144\n');
  await page.getByLabel('File', { exact: true }).setInputFiles(mixed);
  await page.getByRole('button', { name: 'Decode' }).click();
  const fromMixed = await downloaded(page, page.getByRole('link', { name: /^Download mixed / }));
  assert.deepEqual(fromMixed.bytes, Buffer.from('Hi\n'));
  assert.deepEqual(await page.getByRole('region', { name: 'Refused lines' }).getByRole('listitem').allTextContents(), [
    'Line 2: pair 1 (72 144): 72 / 72 = 1 is not a prime of the table',
  ]);

  // 2 GiB of zeros takes long enough to be cancelled; how large a result
  // the browser keeps is said before it starts.
  const long = join(scratch, 'long.bin');
  writeFileSync(long, '');
  truncateSync(long, 2 ** 31);
  await page.getByLabel('File', { exact: true }).setInputFiles(long);
  assert.match(await page.locator('#file-chosen').textContent(),
    /This browser keeps the result until it is downloaded, and it keeps about 500 MB without trouble: encoding may make up to 25\.8 GB\./);
  await page.getByRole('button', { name: 'Encode' }).click();
  // The progress bar moves while the page works, and Cancel can be pressed.
  await until(async () => Number(await page.getByLabel('Progress', { exact: true }).getAttribute('value')) > 0);
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await page.getByRole('status').filter({ hasText: 'Cancelled.' }).waitFor();
  assert.ok(await page.getByRole('button', { name: 'Cancel', exact: true }).isDisabled());
  assert.equal(await page.getByLabel('Progress', { exact: true }).getAttribute('value'), '0');
  assert.deepEqual(problems, []);
  await context.close();
});

test('usable: no serious accessibility fault, by keyboard, and at phone width with no sideways scrolling', async () => {
  for (const [name, viewport, colorScheme] of [
    ['desktop', { width: 1280, height: 900 }, 'light'],
    ['desktop-dark', { width: 1280, height: 900 }, 'dark'],
    ['phone', { width: 375, height: 812 }, 'light'],
    ['phone-dark', { width: 375, height: 812 }, 'dark'],
  ]) {
    const context = await browser.newContext({ viewport, colorScheme });
    const { page, problems } = await openPage(context);
    await page.getByLabel('Text', { exact: true }).fill('Hi');
    await page.getByLabel('Seed').fill('1');
    await press(page, 'Encode');
    // With refused lines listed, and a download offered.
    await page.getByLabel('Value lines').fill('72 144\n');
    await press(page, 'Decode');
    // With a search's seconds listed: a line's, then each line's of a log.
    await page.getByLabel('Value lines').fill('1995 1365\n');
    await page.getByLabel('From').fill('1970-01-01');
    await page.getByLabel('To').fill('1970-01-01');
    await press(page, 'When was it made?');
    assert.ok(await page.locator('#when-seeds').getByRole('listitem').count() > 1, name);
    await page.getByLabel('Value lines').fill('1995 1365\n0 0\n72 144\n504 1224 1995 1365\n1995 1365\n');
    await page.getByLabel('To').press('Enter');
    await settled(page);
    assert.equal(await page.locator('#when-lines > li').count(), 5, name);
    assert.ok(await page.locator('#when-lines .seeds li').count() > 8, name);
    await page.addScriptTag({ content: axeSource });
    const violations = await page.evaluate(async () => (await window.axe.run()).violations);
    const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(serious.map((v) => `${v.id}: ${v.help}: ${v.nodes.map((n) => n.target).join(' ')}`), [], `${name}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `${name}: ${overflow} pixels scroll sideways`);
    if (screenshots && !name.endsWith('-dark')) {
      await page.screenshot({ path: join(screenshots, `page-${name}.png`), fullPage: true });
    }
    assert.deepEqual(problems, []);
    await context.close();
  }
  // The keyboard reaches the controls in order, and Enter presses a button.
  const context = await browser.newContext();
  const { page } = await openPage(context);
  await page.getByLabel('Text', { exact: true }).focus();
  await page.keyboard.type('Hi');
  await page.keyboard.press('Tab');
  await page.keyboard.type('1');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await settled(page);
  assert.equal(await page.getByLabel('Value lines').inputValue(), '504 1224 1995 1365 ');
  await context.close();
});

// Whether each of the locators shows whole within the window, as it is
// scrolled now.
async function allInView(page, locators) {
  const height = await page.evaluate(() => window.innerHeight);
  const boxes = await Promise.all(locators.map((locator) => locator.boundingBox()));
  // Within a pixel: scrolled into view, an edge may fall on a fraction of one.
  return boxes.every((box) => box !== null && box.y >= -1 && box.y + box.height <= height + 1);
}

test('layout: choosing a file, running it and its download in one view; refused lines in view after Decode', async () => {
  for (const [name, viewport, colorScheme] of [
    ['desktop', { width: 1280, height: 800 }, 'light'],
    ['phone', { width: 375, height: 812 }, 'light'],
    ['phone-dark', { width: 375, height: 812 }, 'dark'],
  ]) {
    const context = await browser.newContext({ viewport, colorScheme, acceptDownloads: true });
    const { page, problems } = await openPage(context);
    const chosen = join(scratch, 'layout.txt');
    writeFileSync(chosen, 'Hi\n'.repeat(100));
    const fileBox = page.getByLabel('File', { exact: true });
    await fileBox.setInputFiles(chosen);
    // Pressed where the button is, the page scrolled to its top: the page
    // brings the result into view, with what made it.
    await page.getByRole('button', { name: 'Encode' }).click();
    const link = page.getByRole('link', { name: /^Download layout\.txt\.pp/ });
    await link.waitFor();
    assert.ok(await allInView(page, [fileBox, page.getByRole('button', { name: 'Encode' }),
      page.getByLabel('Progress', { exact: true }), link, page.getByRole('status')]), `${name}: the file's work is not in one view`);
    // Many refused lines from the text boxes: the list is in view with
    // the decoded text, the status says so.
    await page.getByRole('button', { name: 'Back to the text boxes' }).click();
    await page.getByLabel('Value lines').fill(`${'72 144\n'.repeat(40)}144 216\n`);
    await page.getByRole('button', { name: 'Decode' }).click();
    await saying(page, '40 lines refused.');
    const refusals = page.getByRole('region', { name: 'Refused lines' });
    assert.ok(await allInView(page, [refusals.getByRole('heading'), refusals.getByRole('listitem').first()]),
      `${name}: the refused lines are out of view`);
    if (screenshots && !name.endsWith('-dark')) {
      await page.screenshot({ path: join(screenshots, `page-${name}-refused.png`), fullPage: false });
    }
    assert.deepEqual(problems, []);
    await context.close();
  }
});

test("the package's classic script, in the README's page opened from the file system", async () => {
  const packageDir = process.env.PRIMEPAIRS_PACKAGE;
  assert.ok(packageDir, 'set PRIMEPAIRS_PACKAGE');
  const readme = readFileSync(join(packageDir, 'README.md'), 'utf8');
  const html = /```html\n([^]*?)```/.exec(readme)?.[1];
  assert.ok(html?.includes('node_modules/primepairs/global.js'), 'the README shows no page that loads global.js');
  const folder = join(scratch, 'project');
  mkdirSync(join(folder, 'node_modules', 'primepairs'), { recursive: true });
  copyFileSync(join(packageDir, 'global.js'), join(folder, 'node_modules', 'primepairs', 'global.js'));
  writeFileSync(join(folder, 'index.html'), html);
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  await page.goto(pathToFileURL(join(folder, 'index.html')).href);
  const line = native('primepairs-encode', ['--seed=1'], Buffer.from('Hi\n')).toString();
  assert.equal(await page.locator('#out').textContent(), `${line}Hi\n`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('without WebAssembly the page says so', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  // As a browser that offers none, or has it turned off.
  await page.addInitScript(() => {
    delete globalThis.WebAssembly;
  });
  await page.goto(pageUrl);
  assert.match(await page.getByRole('status').textContent(), /needs WebAssembly/);
  await context.close();
});

// Waits for the status to say what an action ended with.
async function saying(page, text, timeout = undefined) {
  await page.getByRole('status').filter({ hasText: text }).waitFor({ timeout });
}

test('the page keeps what was typed: Enter in the seed box encodes, seed 0 is a seed, only Clear empties', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const text = page.getByLabel('Text', { exact: true });
  await text.fill('Hi\n');
  await page.getByLabel('Seed').fill('0');
  await page.getByLabel('Seed').press('Enter');
  await saying(page, 'Encoded.');
  assert.equal(page.url(), pageUrl);
  assert.equal(await text.inputValue(), 'Hi\n');
  assert.equal(await page.getByLabel('Value lines').inputValue(), native('primepairs-encode', ['--seed=0'], Buffer.from('Hi\n')).toString());
  await page.getByRole('button', { name: 'Clear' }).click();
  assert.equal(await text.inputValue(), '');
  assert.equal(await page.getByLabel('Value lines').inputValue(), '');
  assert.deepEqual(problems, []);
  await context.close();
});

test('decoded bytes a text box cannot hold are said, shown as \\xNN, downloaded exactly, and encoded back exactly', async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const { page, problems } = await openPage(context);
  const cases = [
    ['carriage returns', Buffer.from('a\r\nb\r\n'), 'a\\x0d\nb\\x0d\n', /holds carriage returns, which a text box/],
    ['NUL and bad UTF-8 among good', Buffer.concat([Buffer.from('\x00ü'),
      Buffer.from('\xc3(\xed\xa0\x80\xf4\x90\x80\x80\xe0\x80\x80\xc0\xaf\xc1\xbf', 'latin1'), Buffer.from('\u0800\u{10000}\n')]),
      '\\x00ü\\xc3(\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xe0\\x80\\x80\\xc0\\xaf\\xc1\\xbf\u0800\u{10000}\n',
      /holds NUL bytes and bytes that are not UTF-8, which/],
    ['all three', Buffer.from('\r\x00\xff', 'latin1'), '\\x0d\\x00\\xff', /holds carriage returns, NUL bytes and bytes that are not UTF-8,/],
  ];
  for (const [name, exact, shown, said] of cases) {
    const values = native('primepairs-encode', ['--seed=3'], exact).toString();
    await page.getByLabel('Value lines').fill(values);
    await press(page, 'Decode');
    assert.equal(await page.getByLabel('Text', { exact: true }).inputValue(), shown, name);
    assert.match(await page.getByRole('status').textContent(), said, name);
    const { bytes } = await downloaded(page, page.getByRole('link', { name: 'Download the decoded bytes' }));
    assert.deepEqual(bytes, exact, name);
    // While the box shows them, Encode codes the exact bytes.
    await page.getByLabel('Seed').fill('3');
    await page.getByLabel('Value lines').fill('');
    await press(page, 'Encode');
    assert.equal(await page.getByLabel('Value lines').inputValue(), values, name);
  }
  // Once the text is changed, it is the text that is coded.
  await page.getByLabel('Text', { exact: true }).fill('a\\x0d');
  await press(page, 'Encode');
  assert.equal(await page.getByLabel('Value lines').inputValue(), native('primepairs-encode', ['--seed=3'], Buffer.from('a\\x0d')).toString());
  assert.deepEqual(problems, []);
  await context.close();
});

test('refused lines: counted as English counts them, the first 300 listed, a line of the box selected from the list', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const region = page.getByRole('region', { name: 'Refused lines' });
  for (const [bad, count, status] of [
    [1, '1 line refused.', /^Decoded many-1\.pp\. 1 line refused\.$/],
    [300, '300 lines refused.', /300 lines refused\.$/],
    [301, '301 lines refused; the first 300 are listed.', /301 lines refused\.$/],
  ]) {
    const file = join(scratch, `many-${bad}.pp`);
    writeFileSync(file, `${'72 144\n'.repeat(bad)}144 216\n`);
    await page.getByLabel('File', { exact: true }).setInputFiles(file);
    await page.getByRole('button', { name: 'Decode' }).click();
    await page.getByRole('link', { name: new RegExp(`^Download many-${bad} \\(`) }).waitFor();
    assert.equal(await region.getByRole('paragraph').textContent(), count);
    assert.equal(await region.getByRole('listitem').count(), Math.min(bad, 300));
    assert.match(await page.getByRole('status').textContent(), status);
  }
  // Typing goes back to the text boxes; a refused line there is a button
  // that selects it.
  await page.getByLabel('Value lines').fill('144 216\n1656 792 72 144\n144 216\n');
  assert.equal(await page.getByRole('button', { name: 'Back to the text boxes' }).isHidden(), true);
  await press(page, 'Decode');
  assert.match(await region.getByRole('paragraph').textContent(), /^1 line refused\.$/);
  await region.getByRole('button', { name: 'Line 2' }).click();
  const selected = await page.getByLabel('Value lines').evaluate((box) => box.value.slice(box.selectionStart, box.selectionEnd));
  assert.equal(selected, '1656 792 72 144');
  assert.deepEqual(problems, []);
  await context.close();
});

test('files: a dropped file shows its name and size, and a download asked for survives the next job', async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const { page, problems } = await openPage(context);
  await page.evaluate(() => {
    const dropped = new DataTransfer();
    dropped.items.add(new File(['Hi\n'.repeat(1000)], 'dropped.txt'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.locator('#file-chosen').textContent(), 'dropped.txt, 3,000 bytes. The result is offered as a download.');
  assert.equal(await page.getByLabel('File', { exact: true }).evaluate((input) => input.files[0]?.name), 'dropped.txt');
  await page.getByLabel('Seed').fill('6');
  await page.getByRole('button', { name: 'Encode' }).click();
  const link = page.getByRole('link', { name: /^Download dropped\.txt\.pp \(/ });
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  // Another job, before the download is saved.
  const other = join(scratch, 'other.bin');
  writeFileSync(other, randomBytes(1 << 20));
  await page.getByLabel('File', { exact: true }).setInputFiles(other);
  await page.getByRole('button', { name: 'Encode' }).click();
  await page.getByRole('link', { name: /^Download other\.bin\.pp/ }).waitFor();
  const path = join(scratch, 'dropped.pp');
  await download.saveAs(path);
  assert.ok(readFileSync(path).equals(native('primepairs-encode', ['--seed=6'], Buffer.from('Hi\n'.repeat(1000)))));
  assert.deepEqual(problems, []);
  await context.close();
});

test("a file is read and coded in the page's worker: the page's own thread only hears how far it got", async () => {
  const context = await withoutSavePicker(await browser.newContext({ acceptDownloads: true }));
  // Counted on the page's thread: the files it reads, and what its workers send it.
  await context.addInitScript(() => {
    const counts = { read: 0, messages: 0, bytes: 0 };
    window.pageThread = counts;
    const stream = Blob.prototype.stream;
    Blob.prototype.stream = function read() {
      counts.read += 1;
      return stream.call(this);
    };
    const NativeWorker = Worker;
    window.Worker = class extends NativeWorker {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', ({ data }) => {
          counts.messages += 1;
          for (const value of Object.values(data)) {
            counts.bytes += ArrayBuffer.isView(value) || value instanceof ArrayBuffer ? value.byteLength : 0;
          }
        });
      }
    };
  });
  const { page, problems } = await openPage(context);
  const original = join(scratch, 'zeros.bin');
  writeFileSync(original, Buffer.alloc(8 << 20));
  await page.getByLabel('File', { exact: true }).setInputFiles(original);
  const before = await page.evaluate(() => ({ ...window.pageThread }));
  await page.getByRole('button', { name: 'Encode' }).click();
  await page.getByRole('link', { name: /^Download zeros\.bin\.pp/ }).waitFor();
  const during = await page.evaluate(() => window.pageThread);
  assert.equal(during.read, before.read, 'the page read the file itself');
  assert.equal(during.bytes, before.bytes, 'the worker sent the page bytes of the result');
  // Its progress, at most each 1/200th of the file, and the result.
  assert.ok(during.messages - before.messages <= 201, `${during.messages - before.messages} messages`);
  assert.deepEqual(problems, []);
  await context.close();
});

// A second browser, whose pages opened from the file system may keep files
// of their own (the origin-private file system), in which the save picker
// is answered with a handle of the test's, as a user's choice would be:
// one named as the page suggests, new and empty, or refused when
// window.pickerRefuses is set.
// Its profile is kept on disk, as a user's is, so that its files are too
// (an off-the-record context keeps them in memory).
async function savingContext() {
  const context = await chromium.launchPersistentContext(join(scratch, 'profile'), {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [...flags, '--allow-file-access-from-files'],
  });
  await context.addInitScript(() => {
    window.pickerAsked = [];
    window.showSaveFilePicker = async ({ suggestedName }) => {
      window.pickerAsked.push(suggestedName);
      if (window.pickerRefuses) {
        throw new DOMException('The user aborted a request.', 'AbortError');
      }
      const root = await navigator.storage.getDirectory();
      return root.getFileHandle(suggestedName, { create: true });
    };
  });
  return context;
}

// The SHA-256 of each 64 MiB of bytes, in hex: a file of any size compared
// with no more than that in memory at once.
const HASHED = 64 << 20;
function fileHashes(path) {
  const all = [];
  const piece = Buffer.alloc(HASHED);
  const fd = openSync(path, 'r');
  try {
    for (let read; (read = readSync(fd, piece, 0, HASHED, null)) > 0 || all.length === 0; ) {
      all.push(createHash('sha256').update(piece.subarray(0, read)).digest('hex'));
    }
  } finally {
    closeSync(fd);
  }
  return all;
}
// The same of a file of the page's own file system, and its size, or null
// if there is none of that name.
function savedHashes(page, name) {
  return page.evaluate(async ([file, part]) => {
    const root = await navigator.storage.getDirectory();
    let handle;
    try {
      handle = await root.getFileHandle(file);
    } catch {
      return null;
    }
    const saved = await handle.getFile();
    const all = [];
    for (let at = 0; at < saved.size || at === 0; at += part) {
      const digest = await crypto.subtle.digest('SHA-256', await saved.slice(at, at + part).arrayBuffer());
      all.push([...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''));
    }
    return { size: saved.size, hashes: all };
  }, [name, HASHED]);
}

// The memory of the saving browser's processes, in bytes (their resident
// sets): the one this process started with its flag, and all under it.
function browserMemory() {
  const processes = spawnSync('ps', ['-e', '-o', 'pid=,ppid=,args=']).stdout.toString().trim().split('\n')
    .map((line) => /^\s*(\d+)\s+(\d+)\s(.*)$/.exec(line).slice(1));
  const pids = new Set(processes
    .filter(([, ppid, args]) => Number(ppid) === process.pid && args.includes('--allow-file-access-from-files'))
    .map(([pid]) => Number(pid)));
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of processes.map(([a, b]) => [Number(a), Number(b)])) {
      if (pids.has(ppid) && !pids.has(pid)) {
        pids.add(pid);
        grew = true;
      }
    }
  }
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// PRIMEPAIRS_SAVE_MB (12 by default) of text encoded PRIMEPAIRS_SAVE_TIMES
// times (once by default) in one tab: by hand, 200 MB five times.
test('files: a large result is written as it is made to the file the save picker gives, exactly; decoded back the same way; a cancel saves nothing', async (t) => {
  const megabytes = Number(process.env.PRIMEPAIRS_SAVE_MB ?? 12);
  const times = Number(process.env.PRIMEPAIRS_SAVE_TIMES ?? 1);
  // How long a run may take: a second a megabyte, 30 s at least.
  const patience = Math.max(30000, megabytes * 1000);
  const context = await savingContext();
  t.after(() => context.close());
  const { page, problems } = await openPage(context);
  const original = join(scratch, 'large.txt');
  const line = 'A line of text, and some bytes past ASCII: \xe9\xff\x80\x01.\n';
  writeFileSync(original, Buffer.alloc(megabytes * 1e6, line, 'latin1'));
  // The native program's result straight to a file: it may pass what a buffer holds.
  const encodedPath = join(scratch, 'large.txt.pp');
  const out = openSync(encodedPath, 'w');
  spawnSync(join(nativeBin, 'primepairs-encode'), ['--seed=9', original], { stdio: ['ignore', out, 'inherit'] });
  closeSync(out);
  const expected = { length: statSync(encodedPath).size };
  const expectedHashes = fileHashes(encodedPath);
  await page.getByLabel('File', { exact: true }).setInputFiles(original);
  assert.match(await page.locator('#file-chosen').textContent(), /Encode and Decode ask where to save the result, and write it there as it is made\./);
  await page.getByLabel('Seed').fill('9');
  const before = browserMemory();
  for (let time = 1; time <= times; ++time) {
    // The last run's word, which this one's would repeat, goes first.
    await page.getByRole('status').evaluate((status) => {
      status.textContent = '';
    });
    const started = Date.now();
    await page.getByRole('button', { name: 'Encode' }).click();
    await saying(page, `Encoded large.txt into large.txt.pp (${expected.length.toLocaleString('en')} bytes).`, patience);
    t.diagnostic(`encode ${time}: ${megabytes} MB in ${Date.now() - started} ms; the browser holds ${((browserMemory() - before) / 1e6).toFixed(0)} MB more than before`);
    assert.deepEqual(await savedHashes(page, 'large.txt.pp'), { size: expected.length, hashes: expectedHashes }, `time ${time}`);
    assert.equal(await page.getByRole('link', { name: /^Download/ }).count(), 0);
  }
  assert.deepEqual(await page.evaluate(() => window.pickerAsked), Array(times).fill('large.txt.pp'));

  // The native program's file decoded back, into a file of its own.
  await page.getByLabel('File', { exact: true }).setInputFiles(encodedPath);
  await page.getByRole('button', { name: 'Decode' }).click();
  await saying(page, `Decoded large.txt.pp into large.txt (${(megabytes * 1e6).toLocaleString('en')} bytes).`, patience);
  assert.deepEqual(await savedHashes(page, 'large.txt'), { size: megabytes * 1e6, hashes: fileHashes(original) });

  // No place chosen: nothing starts.
  await page.evaluate(() => {
    window.pickerRefuses = true;
  });
  await page.getByRole('button', { name: 'Decode' }).click();
  await saying(page, 'Not started: no place to save the result was chosen.');
  await page.evaluate(() => {
    window.pickerRefuses = false;
  });

  // 2 GiB of zeros, cancelled: the file the picker made is removed.
  const long = join(scratch, 'long.bin');
  writeFileSync(long, '');
  truncateSync(long, 2 ** 31);
  await page.getByLabel('File', { exact: true }).setInputFiles(long);
  await page.getByRole('button', { name: 'Encode' }).click();
  await until(async () => Number(await page.getByLabel('Progress', { exact: true }).getAttribute('value')) > 0);
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await saying(page, 'Cancelled: nothing was saved, and the empty long.bin.pp was removed.');
  assert.equal(await savedHashes(page, 'long.bin.pp'), null);
  assert.ok(await page.getByRole('button', { name: 'Cancel', exact: true }).isDisabled());
  assert.deepEqual(problems, []);
});

// What primepairs-decode --when answers for the value text, line by line.
function nativeWhen(text, args) {
  return native('primepairs-decode', ['--when', ...args], Buffer.from(text)).toString().trim().split('\n');
}

// "2026-12-15 08:49:30 UTC", the page's way, of a seed.
const utcOf = (seed) => `${new Date(seed * 1000).toISOString().slice(0, 19).replace('T', ' ')} UTC`;

// The page's sentence for an answer of primepairs-decode --when, and the
// seeds it lists.
function nativeSentence(answer, since, until) {
  const [, line, what] = /^(\d+): (.*)$/.exec(answer);
  const seedsOf = (field) => {
    const [total, ...rest] = field.trim().split(' ');
    return { total: Number(total), seeds: rest.filter((_, i) => i % 2 === 0).map(Number) };
  };
  const listedOf = ({ total, seeds }) => (total > seeds.length ? `The first ${seeds.length} are listed.` : 'They are listed.');
  const seconds = (n) => `${n.toLocaleString('en')} second${n === 1 ? '' : 's'}`;
  if (what.startsWith('refused: ')) {
    return { sentence: `Line ${line} is no value line: ${what.slice(9)}.`, seeds: [] };
  }
  if (what.startsWith('any: ')) {
    return { sentence: `Every second makes line ${line}: it shows no primes, as it holds ${what.endsWith('empty line') ? 'no bytes' : 'only bytes 0'}.`, seeds: [] };
  }
  if (what.startsWith('none: ')) {
    return { sentence: `No second from ${utcOf(since)} to ${utcOf(until)} makes line ${line}${line === '1' ? '' : ', alone or after the lines before it'}.`, seeds: [] };
  }
  const made = /(?:^|; )made ([^;]*)$/.exec(what);
  const continues = /^continues ([^;]*)/.exec(what);
  const fresh = made ? seedsOf(made[1]) : { total: 0, seeds: [] };
  if (!continues) {
    return fresh.total === 1
      ? { sentence: `Line ${line} was made at ${utcOf(fresh.seeds[0])}: seed ${fresh.seeds[0]}.`, seeds: [] }
      : { sentence: `Line ${line} was made by any of ${seconds(fresh.total)} of the window: too few of its bytes show primes to single one out. ${listedOf(fresh)}`, seeds: fresh.seeds };
  }
  const chain = seedsOf(continues[1]);
  const sentence = `Line ${line} continues the lines before it, ` + (chain.total === 1
    ? `which were made with it at ${utcOf(chain.seeds[0])}: seed ${chain.seeds[0]}.`
    : `which any of ${seconds(chain.total)} of the window made with it.`);
  if (fresh.total === 1) {
    return { sentence: `${sentence} It was made afresh at ${utcOf(fresh.seeds[0])} too: seed ${fresh.seeds[0]}.`, seeds: [] };
  }
  if (fresh.total > 1) {
    return { sentence: `${sentence} Any of ${seconds(fresh.total)} of the window make it afresh too. ${listedOf(fresh)}`, seeds: fresh.seeds };
  }
  return chain.total > 1 ? { sentence: `${sentence} ${listedOf(chain)}`, seeds: chain.seeds } : { sentence, seeds: [] };
}

// What the page lists of each line's answer: its sentence and its seeds.
async function listedAnswers(page) {
  return page.locator('#when-lines > li').evaluateAll((items) => items.map((item) => ({
    sentence: item.querySelector('p').textContent,
    seeds: [...item.querySelectorAll('li')].map((seed) => Number(/seed (\d+)$/.exec(seed.textContent)[1])),
  })));
}

test('when was it made: every line of the box, each alone or after the lines before it, as the program answers', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const box = page.getByLabel('Value lines');
  const search = async (text, from, to) => {
    await box.fill(text);
    await page.getByLabel('From').fill(from);
    await page.getByLabel('To').fill(to);
    await press(page, 'When was it made?');
    return page.getByRole('status').textContent();
  };
  // The README's notes.pp: its line 3 continues the file, and is made
  // afresh by 935 seconds of the day too; and a log of separate runs.
  const notes = native('primepairs-encode', ['--seed=1797324571'], Buffer.from('first line\n\0\0\nA\n')).toString();
  const runs = ['1797324571', '1797328171', '1797331771'].map((seed) =>
    native('primepairs-encode', [`--seed=${seed}`], Buffer.from('job done\n')).toString()).join('');
  const day = ['2026-12-15', '2026-12-15'];
  const [since, until] = [1797292800, 1797379199];
  for (const [text, summary] of [
    [notes, '3 lines answered: 1 made, 1 continues the lines before it, 1 shows no primes.'],
    [runs + notes + '72 144\n\n' + runs.split('\n')[0], '9 lines answered: 4 made, 2 continue the lines before them, 2 show no primes, 1 refused.'],
  ]) {
    assert.equal(await search(text, ...day), summary);
    const expected = nativeWhen(text, day.map((d, i) => `--${['since', 'until'][i]}=${d}`));
    assert.deepEqual(await listedAnswers(page), expected.map((answer) => nativeSentence(answer, since, until)));
    assert.equal(await page.getByLabel('Search progress').getAttribute('value'), '1');
  }
  assert.match((await listedAnswers(page))[5].sentence,
    /^Line 6 continues the lines before it, which were made with it at 2026-12-15 08:49:31 UTC: seed 1797324571\. Any of 935 seconds of the window make it afresh too\. The first 8 are listed\.$/);

  // One line: its sentence, and the seconds that make it listed.  A line of
  // one byte between 2000-01-01 and 2000-01-01, both set: the program's
  // seconds of that day.
  const short = native('primepairs-encode', ['--seed=946700000'], Buffer.from('x\n')).toString();
  const [answer] = nativeWhen(short, ['--since=2000-01-01', '--until=2000-01-01']);
  assert.match(answer, /^1: made 955 /);
  const one = nativeSentence(answer, 946684800, 946771199);
  assert.equal(await search(short, '2000-01-01', '2000-01-01'), one.sentence);
  assert.deepEqual(await page.locator('#when-seeds').getByRole('listitem').allTextContents(),
    one.seeds.map((s) => `${utcOf(s)}, seed ${s}`));
  // A file of two lines from one seed of 2038 and past 2^31.
  const seed = 2 ** 31 + 12345;
  const file = native('primepairs-encode', [`--seed=${seed}`], Buffer.from('first line\nsecond\n')).toString();
  const at = new Date(seed * 1000).toISOString().slice(0, 10);
  assert.equal(await search(file, at, at), '2 lines answered: 1 made, 1 continues the lines before it.');
  assert.deepEqual((await listedAnswers(page)).map((a) => a.sentence), [
    `Line 1 was made at ${utcOf(seed)}: seed ${seed}.`,
    `Line 2 continues the lines before it, which were made with it at ${utcOf(seed)}: seed ${seed}.`,
  ]);
  assert.equal(await search(file.split('\n')[0], '2000-01-01', '2000-01-01 00:59'),
    'No second from 2000-01-01 00:00:00 UTC to 2000-01-01 00:59:00 UTC makes line 1.');
  assert.equal(await search(file, '2000-01-01', '2000-01-01 00:59'), '2 lines answered: 2 made by no second of the window.');
  assert.equal((await listedAnswers(page))[1].sentence,
    'No second from 2000-01-01 00:00:00 UTC to 2000-01-01 00:59:00 UTC makes line 2, alone or after the lines before it.');

  // Lines no seed is needed for, or that no seed makes, the refused ones
  // for the reason the program gives.
  for (const text of ['72 144\n', '144 216 1\n', '0 0 0 0\n']) {
    assert.equal(await search(text, '', ''), nativeSentence(nativeWhen(text, [])[0], 0, 0).sentence);
  }
  // More lines than are listed: the first 300, and all counted.
  assert.equal(await search('72 144\n'.repeat(301) + short, '2000-01-01', '2000-01-01'),
    '302 lines answered: 1 made, 301 refused. The first 300 are listed.');
  assert.equal(await page.locator('#when-lines > li').count(), 300);
  assert.deepEqual(problems, []);
  await context.close();
});

test('when was it made: Enter in From or To searches; a date that is no date is said in a line, and the last seeds go', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const short = native('primepairs-encode', ['--seed=946700000'], Buffer.from('x\n')).toString();
  await page.getByLabel('Value lines').fill(short);
  for (const name of ['From', 'To']) {
    await page.getByLabel('From').fill('2000-01-01');
    await page.getByLabel('To').fill('2000-01-01');
    await page.getByLabel(name).press('Enter');
    await settled(page);
    assert.match(await page.getByRole('status').textContent(), /^Line 1 was made by any of 955 seconds/, name);
    assert.equal(await page.locator('#when-seeds').getByRole('listitem').count(), 8, name);
    // Enter submits nothing: the page and what was typed stay.
    assert.equal(await page.getByLabel('Value lines').inputValue(), short);
  }
  // Dates the window cannot take are said in one line, the box marked, and
  // the last search's answers no longer shown.
  for (const [from, to, said, marked] of [
    ['yesterday', '', 'From: yesterday is no date: write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.', 'From'],
    ['2026-02-30', '', 'From: 2026-02-30 is no date: write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.', 'From'],
    ['', '2026-13-01', 'To: 2026-13-01 is no date: write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.', 'To'],
    ['2026-01-01 24:00', '', 'From: 2026-01-01 24:00 is no date: write YYYY-MM-DD, YYYY-MM-DD hh:mm:ss, @SECONDS or now.', 'From'],
    ['1969-12-31', '', 'From: 1969-12-31 is outside the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC.', 'From'],
    ['', '2106-02-08', 'To: 2106-02-08 is outside the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC.', 'To'],
    ['2026-01-02', '2026-01-01', 'The window ends before it starts: To is before From.', 'To'],
  ]) {
    await page.getByLabel('From').fill('2000-01-01');
    await page.getByLabel('To').fill('2000-01-01');
    await press(page, 'When was it made?');
    assert.ok(await page.locator('#when-seeds').isVisible());
    await page.getByLabel('From').fill(from);
    await page.getByLabel('To').fill(to);
    await page.getByLabel(marked).press('Enter');
    await settled(page);
    assert.equal(await page.getByRole('status').textContent(), said);
    assert.equal(await page.getByRole('status').getAttribute('class'), 'fault');
    assert.equal(await page.getByLabel(marked).getAttribute('aria-invalid'), 'true', `${from} ${to}`);
    assert.ok(!(await page.locator('#when-result').isVisible()), `${from} ${to}: the last seeds are still shown`);
    assert.equal(await page.locator('#when-seeds li').count(), 0);
    assert.equal(await page.locator('#when-answer').textContent(), '');
  }
  assert.deepEqual(problems, []);
  await context.close();
});

test('when was it made: the last ten years by default, with progress, and a cancel that leaves the page working', async () => {
  const context = await browser.newContext();
  const { page, problems } = await openPage(context);
  const box = page.getByLabel('Value lines');
  const progress = page.getByLabel('Search progress');
  // All 2^32 seconds take long enough to be cancelled.
  await box.fill(native('primepairs-encode', ['--seed=7'], Buffer.from('Hello, world\n')).toString());
  await page.getByLabel('From').fill('@0');
  await page.getByLabel('To').fill('@4294967295');
  await page.getByRole('button', { name: 'When was it made?' }).click();
  await until(async () => Number(await progress.getAttribute('value')) > 0);
  await page.getByRole('button', { name: 'Cancel the search' }).click();
  await saying(page, 'Search cancelled.');
  assert.ok(await page.getByRole('button', { name: 'Cancel the search' }).isDisabled());
  assert.equal(await progress.getAttribute('value'), '0');
  // Nothing the user typed is gone, and a new search runs: a line of nine
  // years and some days ago, found with the boxes empty.
  assert.equal(await page.getByLabel('From').inputValue(), '@0');
  const seed = Math.floor(Date.now() / 1000) - Math.round(9.9 * 365.25 * 86400);
  await box.fill(native('primepairs-encode', [`--seed=${seed}`], Buffer.from('Hello, world\n')).toString());
  await page.getByLabel('From').fill('');
  await page.getByLabel('To').fill('');
  await press(page, 'When was it made?');
  assert.equal(await page.getByRole('status').textContent(), `Line 1 was made at ${utcOf(seed)}: seed ${seed}.`);
  // From left empty is ten years before To.
  const old = 1e9;
  await box.fill(native('primepairs-encode', [`--seed=${old}`], Buffer.from('Hello, world\n')).toString());
  await page.getByLabel('To').fill(`@${old + Math.round(9.9 * 365.25 * 86400)}`);
  await press(page, 'When was it made?');
  assert.equal(await page.getByRole('status').textContent(), `Line 1 was made at ${utcOf(old)}: seed ${old}.`);
  assert.deepEqual(problems, []);
  await context.close();
});
