// Evaluated in "chrome": the page's confirmation in the engine the program
// ships with: its title and buttons, its text on two lines, Escape and the
// two buttons. Reports one command URL, then ends the run.
(async () => {
  const out = [];
  const box = document.getElementById('ask');
  const shown = () => !box.hidden && box.getBoundingClientRect().width > 0;
  let answer = ask('첫 줄입니다.\n둘째 줄입니다. 계속할까요?');
  out.push('shown:' + shown());
  out.push('title:' + document.getElementById('ask-title').textContent);
  out.push('buttons:' + [...box.querySelectorAll('button')].map((b) => b.textContent).join(','));
  const text = document.getElementById('ask-text');
  out.push('lines:' + Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight)));
  out.push('focus:' + document.activeElement.id);
  document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  out.push('escape:' + ((await answer) ? 'confirmed' : 'cancelled') + (shown() ? ',still shown' : ''));
  answer = ask('다시');
  document.getElementById('ask-cancel').click();
  out.push('cancel:' + ((await answer) ? 'confirmed' : 'cancelled'));
  answer = ask('또');
  document.getElementById('ask-ok').click();
  out.push('ok:' + ((await answer) ? 'confirmed' : 'cancelled') + (shown() ? ',still shown' : ''));
  location.href = 'tl-cmd://log/?m=' + encodeURIComponent(out.join('|'));
  setTimeout(() => { location.href = 'tl-cmd://done'; }, 100);
})();
