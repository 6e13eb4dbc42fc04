// The picture's enlargement drawn with the 2-D canvas, where the page does
// not draw it with WebGL (view_gl.js): the frame enlarged with nearest
// neighbour by the least whole numbers that reach the view's size, into a
// canvas of its own, then scaled to the view linearly (sharp bilinear), the
// view smaller than the frame averaging every pixel in. Only the band of
// frame rows that changed is enlarged and drawn again.
//
// quadrelView2D(canvas) gives { show(frameCanvas, top, end), desynchronized }
// (true where the browser draws the view apart from the page's frames).
'use strict';

function quadrelView2D(canvas) {
  // Desynchronized: the view's changes go to the display without waiting
  // for the page's own frame (the page around it does not move), which in
  // Chromium spares its compositor a frame each time: half the cost of a
  // change shown, where the processor draws.
  const viewCtx = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const step = document.createElement('canvas');
  const stepCtx = step.getContext('2d', { alpha: false });
  // Frame rows of context around a band: what the linear filter of the
  // last step may reach from the rows drawn.
  const BAND_MARGIN = 4;

  // Shows rows [top, end) of the 640 x 350 frameCanvas in the view; a new
  // view size redraws it whole.
  function show(frameCanvas, top, end) {
    const w = canvas.width, h = canvas.height;
    const nx = Math.max(1, Math.ceil(w / 640)), ny = Math.max(1, Math.ceil(h / 350));
    let from = frameCanvas;
    if (nx > 1 || ny > 1) {
      if (step.width !== 640 * nx || step.height !== 350 * ny) {
        step.width = 640 * nx;
        step.height = 350 * ny;
        top = 0;
        end = 350;
      }
      from = step;
    }
    if (end <= top) return;
    // The band and its margin: the rows enlarged again, and the frame rows
    // whose view rows are drawn again.
    const a = Math.max(0, top - BAND_MARGIN), b = Math.min(350, end + BAND_MARGIN);
    if (from === step) {
      stepCtx.imageSmoothingEnabled = false;
      stepCtx.drawImage(frameCanvas, 0, a, 640, b - a, 0, a * ny, step.width, (b - a) * ny);
    }
    if (from.width === w && from.height === h) {
      viewCtx.imageSmoothingEnabled = false;
    } else {
      viewCtx.imageSmoothingEnabled = true;
      // Smaller than the frame itself, every pixel is averaged in; larger,
      // each frame pixel spans more than a device pixel, and linear
      // sampling reaches them all.
      viewCtx.imageSmoothingQuality = w < 640 || h < 350 ? 'high' : 'low';
    }
    if (a === 0 && b === 350) {
      viewCtx.drawImage(from, 0, 0, w, h);
      return;
    }
    // The whole picture drawn through a clip to those view rows samples
    // each of them exactly as a whole redraw does (a part of the picture
    // drawn to a part of the view would sample at other fractions).
    const rowH = h / 350;  // view rows per frame row
    const c0 = a === 0 ? 0 : Math.floor(a * rowH);
    const c1 = b === 350 ? h : Math.ceil(b * rowH);
    viewCtx.save();
    viewCtx.beginPath();
    viewCtx.rect(0, c0, w, c1 - c0);
    viewCtx.clip();
    viewCtx.drawImage(from, 0, 0, w, h);
    viewCtx.restore();
  }

  return { show: show, desynchronized: !!(viewCtx.getContextAttributes &&
                                          viewCtx.getContextAttributes().desynchronized) };
}
