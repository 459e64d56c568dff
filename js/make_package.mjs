// Assembles the package and the page from the module the build made.
// The package: the module's bytes inlined as base64 in wasm.js (so that it
// loads from file:// and any host, with no fetch and no bundler), beside
// the glue as an ES module, as CommonJS for require() and as a classic
// script that sets one global (for a page opened from the file system),
// their types and the documents, with the project's version.  The page:
// one HTML file with the page's own script, and its worker's (the glue and
// the module) in a script element that does not run, made a worker from a
// Blob.  The glue and the page's script are each written in parts that
// share one scope (lib/ and page/), put one after the other in the order
// listed below.
//   node make_package.mjs MODULE.wasm PACKAGE_DIR PAGE_FILE VERSION
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [module, packageDir, pageFile, version] = process.argv.slice(2);
if (!/^\d+\.\d+\.\d+$/.test(version ?? '')) {
  throw new Error(`usage: make_package.mjs MODULE.wasm PACKAGE_DIR PAGE_FILE VERSION (not version '${version}')`);
}
const here = dirname(fileURLToPath(import.meta.url));
mkdirSync(packageDir, { recursive: true });
copyFileSync(join(here, 'README.md'), join(packageDir, 'README.md'));
const parts = ['module.js', 'input.js', 'encode.js', 'decode.js', 'streams.js', 'seeds.js'];
const glue = parts.map((part) => readFileSync(join(here, 'lib', part), 'utf8')).join('\n');
writeFileSync(join(packageDir, 'index.js'), glue);
copyFileSync(join(here, '..', 'LICENSE'), join(packageDir, 'LICENSE'));
// The same declarations for import and for require.
const types = readFileSync(join(here, 'index.d.ts'), 'utf8');
writeFileSync(join(packageDir, 'index.d.ts'), types);
writeFileSync(join(packageDir, 'index.d.cts'), types);
const manifest = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
writeFileSync(join(packageDir, 'package.json'), `${JSON.stringify({ name: manifest.name, version, ...manifest }, null, 2)}\n`);
const base64 = readFileSync(module).toString('base64');
writeFileSync(
  join(packageDir, 'wasm.js'),
  '// The WebAssembly module of the primepairs library, made by the build.\n' +
    `export default '${base64}';\n`,
);

// The glue with the module inside it, and its exports plain names, for a
// script of its own: the page's worker and the CommonJS entry.
const importLine = "import moduleBase64 from './wasm.js';";
if (!glue.includes(importLine)) {
  throw new Error(`lib/module.js no longer holds "${importLine}"`);
}
const exportLine = /^export (?:async function|function|class) (\w+)/gm;
const names = [...glue.matchAll(exportLine)].map((match) => match[1]);
if (/^export (?!async function |function |class )/m.test(glue)) {
  throw new Error('the glue exports something other than a function or a class');
}
const inlined = glue.replace(importLine, () => `const moduleBase64 = '${base64}';`).replace(/^export /gm, '');
writeFileSync(
  join(packageDir, 'index.cjs'),
  `'use strict';\n${inlined}\nmodule.exports = { ${names.join(', ')} };\n`,
);
// A classic script, for a page opened from the file system, where a
// browser loads no module: it sets the one global primepairs.
writeFileSync(
  join(packageDir, 'global.js'),
  '// primepairs for a classic script: sets globalThis.primepairs, the ES module\'s exports.\n' +
    `(() => {\n'use strict';\n${inlined}\nglobalThis.primepairs = Object.freeze({ ${names.join(', ')} });\n})();\n`,
);
copyFileSync(join(here, 'global.d.ts'), join(packageDir, 'global.d.ts'));

const worker = readFileSync(join(here, 'worker.js'), 'utf8').replace('/* primepairs module */', () => inlined);
if (worker.includes('</script')) {
  throw new Error('the worker\'s script would end its script element');
}
// The page's own script is written in parts too, in page/, one scope.
const pageParts = ['form.js', 'text.js', 'files.js', 'search.js', 'controls.js'];
const pageScript = pageParts.map((part) => readFileSync(join(here, 'page', part), 'utf8')).join('\n');
const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('/* worker */', () => worker)
  .replace('/* page script */', () => pageScript);
mkdirSync(dirname(pageFile), { recursive: true });
writeFileSync(pageFile, page);
