// The picture's enlargement drawn by the graphics card (WebGL): the game's
// 640 x 350 frame kept in a texture, only its changed rows uploaded, and the
// view drawn from it by one small shader, only over the view rows those
// rows reach. The same sharp bilinear as the window and the page's 2-D path:
// along an axis the view is at least as large as the frame, the frame
// enlarged by the least whole number that reaches the view, then sampled
// linearly at the view's pixel centres (done in one step: the sample point
// moved so that the texture's own linear filter gives that result); along an
// axis it is smaller, each view pixel the average of the frame pixels it
// covers, so no row or column is ever dropped.
//
// quadrelViewGL(canvas, evenInSoftware) gives { show(frame, top, end) }, or
// null where the browser has no WebGL or cannot draw the view, and, unless
// evenInSoftware, where its WebGL has no graphics card to draw with (a
// software WebGL costs the processor more than the 2-D canvas does); page.js
// then draws with the 2-D canvas.
'use strict';

function quadrelViewGL(canvas, evenInSoftware) {
  const FW = 640, FH = 350;
  const attributes = { alpha: false, antialias: false, depth: false, stencil: false,
                       premultipliedAlpha: false, powerPreference: 'low-power',
                       failIfMajorPerformanceCaveat: !evenInSoftware,
                       // Only changed bands are drawn; the rest of the
                       // picture stays from the frames before.
                       preserveDrawingBuffer: true };
  let gl = null;
  try {
    gl = canvas.getContext('webgl', attributes) || canvas.getContext('experimental-webgl', attributes);
  } catch (e) {
    gl = null;
  }
  if (!gl) return null;
  if (!evenInSoftware && drawnInSoftware()) {
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return null;
  }

  // A WebGL drawn by the processor (SwiftShader, Mesa's llvmpipe, Windows'
  // basic renderer), which failIfMajorPerformanceCaveat does not always
  // turn away: Chromium's headless SwiftShader passes it.
  function drawnInSoftware() {
    let name = String(gl.getParameter(gl.RENDERER));
    if (/^WebKit WebGL$/.test(name)) {
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      if (info) name = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL));
    }
    return /SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(name);
  }

  const VERTEX = 'attribute vec2 corner;\n' +
                 'void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n';
  // Per axis, TAPS_X (TAPS_Y) is 0 where the view is at least the frame's
  // size (one sharp sample), else the number of frame pixels a view pixel
  // may touch, averaged by how much of it each covers.
  function fragmentSource(tapsX, tapsY) {
    return '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n' +
      '#else\nprecision mediump float;\n#endif\n' +
      '#define TAPS_X ' + tapsX + '\n#define TAPS_Y ' + tapsY + '\n' +
      '#define LOOPS_X ' + Math.max(1, tapsX) + '\n#define LOOPS_Y ' + Math.max(1, tapsY) + '\n' +
      'uniform sampler2D frame;\n' +
      'uniform vec2 frameSize;\n' +  // 640, 350
      'uniform vec2 viewSize;\n' +
      'uniform vec2 whole;\n' +      // the whole-number enlargement per axis
      // Where a magnified axis samples, in frame pixels: inside a frame pixel
      // the enlarged copy is flat; across its edge the linear filter blends
      // over one enlarged pixel.
      'float sharp(float at, float n) {\n' +
      '  float base = floor(at), d = at - base - 0.5, still = 0.5 - 0.5 / n;\n' +
      '  return base + (d - clamp(d, -still, still)) * n + 0.5;\n' +
      '}\n' +
      // The share of frame pixel k in the view pixel covering [lo, hi].
      'float cover(float k, float lo, float hi) {\n' +
      '  return max(0.0, min(hi, k + 1.0) - max(lo, k)) / (hi - lo);\n' +
      '}\n' +
      'void main() {\n' +
      // The view pixel's centre, in frame pixels from the top left.
      '  vec2 at = vec2(gl_FragCoord.x, viewSize.y - gl_FragCoord.y) * frameSize / viewSize;\n' +
      '  vec2 reach = 0.5 * frameSize / viewSize;\n' +
      '  vec2 lo = at - reach, hi = at + reach, first = floor(lo);\n' +
      '  vec4 sum = vec4(0.0);\n' +
      '  for (int i = 0; i < LOOPS_Y; i++) {\n' +
      '#if TAPS_Y == 0\n' +
      '    float y = sharp(at.y, whole.y), wy = 1.0;\n' +
      '#else\n' +
      '    float y = first.y + float(i) + 0.5, wy = cover(y - 0.5, lo.y, hi.y);\n' +
      '#endif\n' +
      '    for (int j = 0; j < LOOPS_X; j++) {\n' +
      '#if TAPS_X == 0\n' +
      '      float x = sharp(at.x, whole.x), wx = 1.0;\n' +
      '#else\n' +
      '      float x = first.x + float(j) + 0.5, wx = cover(x - 0.5, lo.x, hi.x);\n' +
      '#endif\n' +
      '      sum += wx * wy * texture2D(frame, vec2(x, y) / frameSize);\n' +
      '    }\n' +
      '  }\n' +
      '  gl_FragColor = vec4(sum.rgb, 1.0);\n' +
      '}\n';
  }

  let texture = null, buffer = null;
  const programs = {};  // by taps, compiled when a size first needs them
  let program = null;
  let drawnW = 0, drawnH = 0;
  let lost = false;
  let last = null;  // the frame shown, drawn again when the context comes back

  function compile(type, source) {
    const s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      throw new Error('the view\'s shader: ' + gl.getShaderInfoLog(s));
    }
    return s;
  }
  function programFor(tapsX, tapsY) {
    const key = tapsX + ',' + tapsY;
    if (programs[key]) return programs[key];
    const p = gl.createProgram();
    gl.attachShader(p, compile(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(p, compile(gl.FRAGMENT_SHADER, fragmentSource(tapsX, tapsY)));
    gl.bindAttribLocation(p, 0, 'corner');
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS) && !gl.isContextLost()) {
      throw new Error('the view\'s shader program: ' + gl.getProgramInfoLog(p));
    }
    programs[key] = {
      id: p, frameSize: gl.getUniformLocation(p, 'frameSize'),
      viewSize: gl.getUniformLocation(p, 'viewSize'), whole: gl.getUniformLocation(p, 'whole'),
    };
    return programs[key];
  }

  function setUp() {
    for (const k of Object.keys(programs)) delete programs[k];
    program = null;
    drawnW = drawnH = 0;
    texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, FW, FH, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    // One triangle that covers the view.
    buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.disable(gl.DITHER);
    gl.disable(gl.BLEND);
    gl.enable(gl.SCISSOR_TEST);
  }
  try {
    setUp();
    programFor(0, 0);
  } catch (e) {
    // A context that cannot draw the view: the page draws it in 2-D.
    console.info('quadrelle: the picture is drawn without WebGL: ' + e.message);
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return null;
  }

  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();  // asks for the context back
    lost = true;
  });
  canvas.addEventListener('webglcontextrestored', function () {
    lost = false;
    setUp();
    if (last) show(last, 0, FH);
  });

  // Per axis: 0 where the view is at least the frame's size (one sharp
  // sample), else the most frame pixels a view pixel covers, plus one.
  function taps(frame, out) {
    return out >= frame ? 0 : Math.ceil(frame / out) + 1;
  }

  // Shows frame rows [top, end) of frame (640 x 350 RGBA) in the view; a
  // new view size redraws it whole.
  function show(frame, top, end) {
    last = frame;
    if (lost) return;
    const w = canvas.width, h = canvas.height;
    if (w !== drawnW || h !== drawnH) {
      const p = programFor(taps(FW, w), taps(FH, h));
      gl.useProgram(p.id);
      gl.uniform2f(p.frameSize, FW, FH);
      gl.uniform2f(p.viewSize, w, h);
      gl.uniform2f(p.whole, Math.max(1, Math.ceil(w / FW)), Math.max(1, Math.ceil(h / FH)));
      gl.viewport(0, 0, w, h);
      program = p;
      drawnW = w;
      drawnH = h;
      top = 0;
      end = FH;
    }
    if (end <= top || !program) return;
    const bytes = new Uint8Array(frame.buffer, frame.byteOffset + top * FW * 4, (end - top) * FW * 4);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, FW, end - top, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
    // The view rows whose samples reach those frame rows (the linear
    // filter reaches one frame row beyond the row sampled).
    const rowH = h / FH;
    const c0 = top <= 1 ? 0 : Math.max(0, Math.floor((top - 1) * rowH) - 1);
    const c1 = end >= FH - 1 ? h : Math.min(h, Math.ceil((end + 1) * rowH) + 1);
    gl.scissor(0, h - c1, w, c1 - c0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  return { show: show };
}
