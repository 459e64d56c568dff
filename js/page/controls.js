// The buttons, the boxes and the drop of a file, each to what it does.

$('encode').addEventListener('click', () => act('encode'));
$('decode').addEventListener('click', () => act('decode'));
cancelButton.addEventListener('click', () => running?.abort());
$('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(values.value);
    say('Value lines copied.');
  } catch {
    values.select();
    say('Copying was refused here: the value lines are selected, to copy by hand.', true);
  }
});
fileInput.addEventListener('change', () => useFile(fileInput.files[0]));
$('forget').addEventListener('click', () => useFile(null));
// Enter in the seed box encodes, as the page's first button; nothing
// submits the form, which would load the page again, empty.
$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  act('encode');
});
// Typing in a text box is working on the text boxes again.
for (const box of [text, values]) {
  box.addEventListener('input', () => {
    if (file !== null && !busy) {
      useFile(null);
    }
  });
}
$('clear').addEventListener('click', () => {
  if (busy) {
    return;
  }
  text.value = '';
  values.value = '';
  exactBytes = null;
  showRefusals([], 0);
  // The results go too, and the room they took.
  for (const link of [$('bytes-download'), $('file-download')]) {
    link.hidden = true;
    urls.get(link)?.();
    urls.delete(link);
  }
  useFile(null);
  say('Cleared.');
});
const drop = $('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', () => drop.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const dropped = event.dataTransfer.files;
  if (dropped.length > 0) {
    // The file box shows it too, as if chosen there.
    const one = new DataTransfer();
    one.items.add(dropped[0]);
    fileInput.files = one.files;
    useFile(dropped[0]);
  }
});
// Ready once the worker has its module.
if (typeof WebAssembly !== 'object') {
  say('This page needs WebAssembly, which this browser does not offer or has turned off.', true);
} else {
  helper.ask({ type: 'hello' }).then(
    () => say('Ready.'),
    (error) => say(`The page could not start: ${error.message}`, true),
  );
}
