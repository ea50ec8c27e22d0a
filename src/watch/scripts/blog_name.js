// Reads a blog's name from its page title and reports it for the blog's
// room ("blog:" followed by the blog id, filled in).
(function () {
  var CID = '__CID__';

  // include: report_helpers.inc.js

  try {
    var t = collapse(document.title);
    var at = t.indexOf(' : ');
    if (at >= 0) t = t.slice(0, at);
    t = t.trim();
    // "네이버 블로그" is the service's own title, not the blog's name.
    if (t && t.length < 40 && t !== '네이버 블로그') {
      send('k=name&c=' + encFull(CID) + '&n=' + encFull(t));
    }
  } catch (e) {}
})();
