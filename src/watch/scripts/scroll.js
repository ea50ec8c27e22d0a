// Scrolls the page down step by step so that lazily loaded posts appear,
// then back to the top. Sends nothing.
(function () {
  let y = 0;
  const step = Math.max(400, window.innerHeight - 100);
  const timer = setInterval(function () {
    y += step;
    window.scrollTo(0, y);
    const body = document.body || document.documentElement;
    // The height is read anew each time: the page grows while we scroll.
    if (y >= body.scrollHeight) {
      clearInterval(timer);
      setTimeout(function () { window.scrollTo(0, 0); }, 300);
    }
  }, 220);
})();
