'use strict';
// Text widths without laying the text out: a canvas measures single
// characters, and a text's width is their sum.

// Widths of single characters, measured once per font: a room's texts are
// summed from them (measuring each text, or setting a canvas's font, costs
// far more). Hangul syllables share one width; ASCII has a table.
const charWidths = new Map();
let measureCanvas = null;
function widthOf(font, c) {
  if (!measureCanvas) measureCanvas = document.createElement('canvas').getContext('2d');
  if (measureCanvas.font !== font) measureCanvas.font = font;
  return measureCanvas.measureText(c).width;
}

function fontWidths(font) {
  let w = charWidths.get(font);
  if (!w) {
    w = { hangul: widthOf(font, '가'), ascii: new Float64Array(128).fill(-1), other: new Map() };
    charWidths.set(font, w);
  }
  return w;
}

function textLines(text, font, width) {
  if (!text) return 0;
  const widths = fontWidths(font);
  let w = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0xac00 && code <= 0xd7a3) {
      w += widths.hangul;
    } else if (code < 128) {
      let cw = widths.ascii[code];
      if (cw < 0) {
        cw = widthOf(font, text[i]);
        widths.ascii[code] = cw;
      }
      w += cw;
    } else {
      // A surrogate pair is measured as one character.
      const pair = code >= 0xd800 && code < 0xdc00 && i + 1 < text.length;
      const c = text.slice(i, pair ? i + 2 : i + 1);
      if (pair) i++;
      let cw = widths.other.get(c);
      if (cw === undefined) {
        cw = widthOf(font, c);
        widths.other.set(c, cw);
      }
      w += cw;
    }
  }
  // Breaks fall between words, so a line holds a little less than it could.
  return Math.max(1, Math.ceil(w / (width * 0.94)));
}
