// The text boxes: their bytes shown, encoded and decoded.

// The length of the UTF-8 character that starts at bytes[at], or 0 if
// none does there: each lead byte's range for the byte after it, and how
// many bytes follow it.
function utf8Length(bytes, at) {
  const lead = bytes[at];
  if (lead < 0x80) {
    return 1;
  }
  const [low, high, more] =
    lead >= 0xc2 && lead <= 0xdf ? [0x80, 0xbf, 1]
    : lead === 0xe0 ? [0xa0, 0xbf, 2]
    : lead === 0xed ? [0x80, 0x9f, 2]
    : lead >= 0xe1 && lead <= 0xef ? [0x80, 0xbf, 2]
    : lead === 0xf0 ? [0x90, 0xbf, 3]
    : lead >= 0xf1 && lead <= 0xf3 ? [0x80, 0xbf, 3]
    : lead === 0xf4 ? [0x80, 0x8f, 3]
    : [1, 0, 0];
  if (!(bytes[at + 1] >= low && bytes[at + 1] <= high)) {
    return 0;
  }
  for (let i = 2; i <= more; ++i) {
    if (!(bytes[at + i] >= 0x80 && bytes[at + i] <= 0xbf)) {
      return 0;
    }
  }
  return more + 1;
}

// Bytes as the text box can hold them: the text itself when it is UTF-8
// with no CR and no NUL (a text box turns CR into LF, and NUL is no
// text); else each byte it cannot hold as \xNN, and what they were.
function shownText(bytes) {
  if (!bytes.includes(0x0d) && !bytes.includes(0)) {
    try {
      return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), lost: [] };
    } catch {
      // Some are not UTF-8: shown byte by byte below.
    }
  }
  const utf8 = new TextDecoder();
  const parts = [];
  const lost = new Set();
  let from = 0;
  for (let at = 0; at < bytes.length; ) {
    const length = bytes[at] === 0x0d || bytes[at] === 0 ? 0 : utf8Length(bytes, at);
    if (length !== 0) {
      at += length;
      continue;
    }
    parts.push(utf8.decode(bytes.subarray(from, at)), `\\x${bytes[at].toString(16).padStart(2, '0')}`);
    lost.add(bytes[at] === 0x0d ? 'carriage returns' : bytes[at] === 0 ? 'NUL bytes' : 'bytes that are not UTF-8');
    from = ++at;
  }
  parts.push(utf8.decode(bytes.subarray(from)));
  return { text: parts.join(''), lost: [...lost] };
}

// The decoded bytes the text box shows only in part, while it still shows
// them: Encode codes these, not the \xNN it shows.
let exactBytes = null;

async function encodeText() {
  say('Encoding…');
  const data = exactBytes !== null && exactBytes.shown === text.value ? exactBytes.bytes : text.value;
  const request = { type: 'encode', text: data, seed: seed() };
  let answer;
  try {
    answer = await helper.ask(request);
  } catch (error) {
    // Past what one string holds: a file has no such bound.
    throw error instanceof RangeError
      ? new RangeError('The text is too long for the value lines\' box: save it as a file and choose it below.')
      : error;
  }
  values.value = answer.values;
  showRefusals([], 0);
  $('bytes-download').hidden = true;
  say(data === text.value ? 'Encoded.' : 'Encoded the exact decoded bytes.');
}

async function decodeText() {
  say('Decoding…');
  const { bytes, refusals } = await helper.ask({ type: 'decode', text: values.value });
  const { text: shown, lost } = shownText(bytes);
  text.value = shown;
  exactBytes = lost.length === 0 ? null : { shown: text.value, bytes };
  showRefusals(refusals.slice(0, SHOWN_REFUSALS), refusals.length, true);
  const link = $('bytes-download');
  if (lost.length === 0) {
    link.hidden = true;
  } else {
    const url = URL.createObjectURL(new Blob([bytes]));
    offer(link, url, 'decoded.bin', 'Download the decoded bytes', () => URL.revokeObjectURL(url));
  }
  const refused = refusals.length === 0 ? '' : ` ${count(refusals.length, 'line')} refused.`;
  const held =
    lost.length === 0
      ? 'Decoded.'
      : `Decoded. The text holds ${lost.join(' and ').replace(/ and (?=.* and )/, ', ')}, which a text box cannot ` +
        'hold: they are shown as \\xNN, and the download has the exact bytes.';
  say(held + refused, refusals.length > 0);
}
