// Screens for the browser tests: the headless driver's indexed PNGs decoded
// to RGB, and comparisons with the page's canvas.
'use strict';
const zlib = require('zlib');

// An 8-bit indexed PNG (as the headless driver writes) to
// { width, height, rgb: Uint8Array(width * height * 3) }.
function decodeIndexedPng(buf) {
  const SIG = [137, 80, 78, 71, 13, 10, 26, 10];
  for (let i = 0; i < 8; i++) if (buf[i] !== SIG[i]) throw new Error('not a PNG');
  let pos = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3) throw new Error('not an 8-bit indexed PNG');
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  if (!palette) throw new Error('PNG without a palette');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const index = new Uint8Array(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; y++) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? index[y * width + x - 1] : 0;
      const b = y > 0 ? index[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? index[(y - 1) * width + x - 1] : 0;
      let v = raw[y * stride + 1 + x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error('bad PNG filter ' + filter);
      index[y * width + x] = v & 255;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    rgb[i * 3] = palette[index[i] * 3];
    rgb[i * 3 + 1] = palette[index[i] * 3 + 1];
    rgb[i * 3 + 2] = palette[index[i] * 3 + 2];
  }
  return { width, height, rgb };
}

// The pixels (x, y) where the canvas's RGBA and the picture's RGB differ.
function differences(rgba, picture) {
  const out = [];
  for (let i = 0; i < picture.width * picture.height; i++) {
    if (rgba[i * 4] !== picture.rgb[i * 3] || rgba[i * 4 + 1] !== picture.rgb[i * 3 + 1] ||
        rgba[i * 4 + 2] !== picture.rgb[i * 3 + 2] || rgba[i * 4 + 3] !== 255) {
      out.push([i % picture.width, Math.floor(i / picture.width)]);
    }
  }
  return out;
}

// The board square (1-100) whose jumping-cursor frame covers pixel (x, y),
// or 0: the frame is the square's 40 x 18 outline at (120 + 40 col, 85 + 18 row).
function cursorSquare(x, y) {
  const col = Math.floor((x - 120) / 40), row = Math.floor((y - 85) / 18);
  if (col < 0 || col > 9 || row < 0 || row > 9) return 0;
  const left = 120 + 40 * col, top = 85 + 18 * row;
  const onFrame = x === left || x === left + 39 || y === top || y === top + 17;
  return onFrame ? row * 10 + col + 1 : 0;
}

// Describes differences in a line (for failure messages).
function describe(diffs) {
  if (!diffs.length) return 'no differences';
  let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
  for (const [x, y] of diffs) {
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
  }
  return diffs.length + ' pixels differ, within (' + x0 + ',' + y0 + ')-(' + x1 + ',' + y1 + ')';
}

module.exports = { decodeIndexedPng, differences, cursorSquare, describe };
