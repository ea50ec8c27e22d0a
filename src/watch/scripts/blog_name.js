// Reads a blog's name from its page title and reports it for the blog's
// room ("blog:" followed by the blog id, filled in).
(function () {
  const CID = '__CID__';

  // include: report_helpers.inc.js

  try {
    let t = collapse(document.title);
    const at = t.indexOf(' : ');
    if (at >= 0) t = t.slice(0, at);
    t = t.trim();
    // "네이버 블로그" is the service's own title, not the blog's name.
    if (t && t.length <= NAME_UNITS && t !== '네이버 블로그') {
      send('k=name&c=' + encFull(CID) + '&n=' + encFull(t));
    }
  } catch {}
})();
