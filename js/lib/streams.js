// The streams, EncoderStream and DecoderStream, over the coders.

// A stream codes what is written to it in slices of this many bytes, each
// when its reader has room for it: a slice's value text is at most 3 MiB.
const ENCODE_SLICE = 256 * 1024;
const DECODE_SLICE = DECODE_BLOCK;

// A stream's two ends, its writable side and its readable side, over a
// coder: { code(bytes), finish(bytes), close() }, each call giving bytes.
// A write is coded a slice at a time, and each slice only once the reader
// has taken what came before: what waits to be read stays within a slice's
// output, whatever the size of a write.  A fault on either side ends both.
class CodingStream {
  readable;
  writable;
  constructor(coder, slice) {
    const chunks = new ChunkBytes();
    let controller;
    let room = null; // wakes a write that waits for the reader
    let stopped = null; // why the stream ended early
    const stop = (reason) => {
      if (stopped === null) {
        stopped = reason;
        coder.close();
        controller.error(reason);
      }
      room?.();
    };
    // Until the reader wants more; throws if the stream ended meanwhile.
    const readerWants = async () => {
      while (stopped === null && !(controller.desiredSize > 0)) {
        await new Promise((resolve) => {
          room = resolve;
        });
        room = null;
      }
      if (stopped !== null) {
        throw stopped;
      }
    };
    const give = (bytes) => {
      if (bytes.length !== 0) {
        controller.enqueue(bytes);
      }
    };
    const guarded = (work) => async (argument) => {
      try {
        await work(argument);
      } catch (error) {
        stop(error);
        throw error;
      }
    };
    const writeSlices = guarded(async (bytes) => {
      for (let at = 0; at < bytes.length; at += slice) {
        await readerWants();
        // The stream may have ended between the reader's call and now.
        if (stopped !== null) {
          throw stopped;
        }
        give(coder.code(bytes.subarray(at, at + slice)));
      }
    });
    this.readable = new ReadableStream(
      {
        start: (c) => {
          controller = c;
        },
        pull: () => room?.(),
        cancel: (reason) => stop(reason ?? new Error('primepairs: the stream was cancelled')),
      },
      { highWaterMark: 1 },
    );
    this.writable = new WritableStream(
      {
        write: (chunk) => {
          let bytes;
          try {
            bytes = chunks.bytes(chunk);
            // A chunk of a slice or less, with room for it: at once.
            if (bytes.length <= slice && stopped === null && controller.desiredSize > 0) {
              give(coder.code(bytes));
              return undefined;
            }
          } catch (error) {
            stop(error);
            throw error;
          }
          return writeSlices(bytes);
        },
        close: guarded(async () => {
          await readerWants();
          if (stopped !== null) {
            throw stopped;
          }
          give(coder.finish(chunks.end()));
          controller.close();
        }),
        abort: (reason) => stop(reason),
      },
      { highWaterMark: 1 },
    );
  }
}

/** A stream of bytes (or strings, taken as UTF-8) into the bytes of value
 * text (ASCII), as primepairs-encode writes it; options as encode's.  Its
 * readable and writable sides make it a transform for pipeThrough(). */
export class EncoderStream extends CodingStream {
  constructor(options) {
    const encoder = new Encoder(checkOptions(options, ['seed', 'zero']));
    super(
      {
        code: (bytes) => encoder.encode(bytes),
        finish: (bytes) => {
          try {
            return encoder.encode(bytes);
          } finally {
            encoder.close();
          }
        },
        close: () => encoder.close(),
      },
      ENCODE_SLICE,
    );
  }
}

/** A stream of value text (strings or bytes) into the bytes
 * primepairs-decode writes; options as decode's, and onRefusal(line,
 * reason) called for each refused line. */
export class DecoderStream extends CodingStream {
  constructor(options) {
    const { zero, onRefusal = null } = checkOptions(options, ['zero', 'onRefusal']);
    if (onRefusal !== null && typeof onRefusal !== 'function') {
      throw new TypeError(`options.onRefusal must be a function, not ${typeof onRefusal}`);
    }
    const decoder = new Decoder({ zero });
    // The refusals are told once the module's call is over, before its bytes go out.
    const told = (bytes) => {
      for (const { line, reason } of decoder.refusals()) {
        onRefusal?.(line, reason);
      }
      return bytes;
    };
    super(
      {
        code: (bytes) => told(decoder.feed(bytes)),
        finish: (bytes) => {
          const last = decoder.feed(bytes);
          return told(concatenate([last, decoder.finish()]));
        },
        close: () => decoder.close(),
      },
      DECODE_SLICE,
    );
  }
}
