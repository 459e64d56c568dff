// Assembles the package: the module's bytes inlined as base64 in wasm.js
// (so that it loads from file:// and any host, with no fetch and no
// bundler), beside the glue, its types and the documents.
//   node make_package.mjs MODULE.wasm PACKAGE_DIR FILE...
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const [module, packageDir, ...files] = process.argv.slice(2);
mkdirSync(packageDir, { recursive: true });
for (const file of files) {
  copyFileSync(file, join(packageDir, basename(file)));
}
const base64 = readFileSync(module).toString('base64');
writeFileSync(
  join(packageDir, 'wasm.js'),
  '// The WebAssembly module of the primepairs library, made by the build.\n' +
    `export default '${base64}';\n`,
);
