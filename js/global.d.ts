// global.js, a classic script, sets one global: the ES module's exports.
import type * as exports from './index.js';

declare global {
  /** The primepairs package, as global.js sets it. */
  var primepairs: typeof exports;
}
