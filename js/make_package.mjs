// Assembles the package and the page from the module the build made.
// The package: the module's bytes inlined as base64 in wasm.js (so that it
// loads from file:// and any host, with no fetch and no bundler), beside
// the glue, its types and the documents.  The page: one HTML file
// with the page's own script, and its worker's (the glue and the module) in
// a script element that does not run, made a worker from a Blob.
//   node make_package.mjs MODULE.wasm PACKAGE_DIR PAGE_FILE
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [module, packageDir, pageFile] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
mkdirSync(packageDir, { recursive: true });
for (const file of ['index.js', 'index.d.ts', 'package.json', 'README.md']) {
  copyFileSync(join(here, file), join(packageDir, file));
}
copyFileSync(join(here, '..', 'LICENSE'), join(packageDir, 'LICENSE'));
const base64 = readFileSync(module).toString('base64');
writeFileSync(
  join(packageDir, 'wasm.js'),
  '// The WebAssembly module of the primepairs library, made by the build.\n' +
    `export default '${base64}';\n`,
);

// In the page's worker, the glue's import of the module becomes the module
// itself, and its exports plain names of the worker's script.
const glue = readFileSync(join(here, 'index.js'), 'utf8');
const importLine = "import moduleBase64 from './wasm.js';";
if (!glue.includes(importLine)) {
  throw new Error(`index.js no longer holds "${importLine}"`);
}
const inlined = glue.replace(importLine, `const moduleBase64 = '${base64}';`).replace(/^export /gm, '');
const worker = readFileSync(join(here, 'worker.js'), 'utf8').replace('/* primepairs module */', () => inlined);
if (worker.includes('</script')) {
  throw new Error('the worker\'s script would end its script element');
}
const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('/* worker */', () => worker)
  .replace('/* page script */', () => readFileSync(join(here, 'page.js'), 'utf8'));
mkdirSync(dirname(pageFile), { recursive: true });
writeFileSync(pageFile, page);
