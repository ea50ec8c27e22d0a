// Evaluated in one of our own pages: reports what the page bridge and the
// page's policy allow, as one command URL, then ends the run.
(async () => {
  const port = window.__FIXTURE_PORT__;
  const out = [];
  const b = window.__PALLIMO__;
  out.push('bridge:' + typeof b);
  if (b) {
    try { await b.invoke('no_such_command', {}); out.push('invoke:resolved'); }
    catch (e) { out.push('invoke:rejected:' + e); }
    try { await b.listen('tl://state', () => {}); out.push('listen:ok'); }
    catch (e) { out.push('listen:refused'); }
  }
  const load = (src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('blocked');
    img.src = src;
    setTimeout(() => resolve('timeout'), 30000);
  });
  out.push('http-img:' + await load('http://127.0.0.1:' + port + '/dot.png'));
  out.push('data-img:' + await load('data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=='));
  window.__inline_ran = false;
  const s = document.createElement('script');
  s.textContent = 'window.__inline_ran = true;';
  document.body.appendChild(s);
  out.push('inline-script:' + (window.__inline_ran ? 'ran' : 'refused'));
  location.href = 'tl-cmd://log/?m=' + encodeURIComponent(out.join('|'));
  setTimeout(() => { location.href = 'tl-cmd://done'; }, 100);
})();
