// The page's connection to the relay, for together.js: one WebSocket at a
// time to `relay` beside the page (wss: when the page came over https), a
// dropped one opened again after a growing pause (at once when the page is
// shown again or the network is back), and the host's stream sent on in
// pieces under the relay's limits of size and rate.
'use strict';

// t: together.js's state (t.socket, t.kept, t.room, t.ended); on: hello()
// (the first message: create or join), message(m), bytes(Uint8Array),
// closed(code, answered) (answered: the relay had let it in), lost() (a
// dropped connection is being opened again).
function quadrelTogetherLink(t, on) {
  const MAX_PIECE = 60 * 1024;  // under the relay's 64 KiB a message
  const SEND_RATE = 1 << 20;    // bytes a second, under the relay's 2 MiB
  let backoff = 1000;
  let retryTimer = 0;

  function address() {
    const u = new URL('relay', location.href);
    u.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    u.search = '';
    u.hash = '';
    return u.href;
  }

  function open() {
    const ws = new WebSocket(address());
    ws.binaryType = 'arraybuffer';
    t.socket = ws;
    let answered = false;
    ws.onopen = function () { ws.send(JSON.stringify(on.hello())); };
    ws.onmessage = function (ev) {
      if (typeof ev.data !== 'string') {
        on.bytes(new Uint8Array(ev.data));
        return;
      }
      let m;
      try {
        m = JSON.parse(ev.data);
      } catch (e) {
        return;
      }
      if (m.t === 'created' || m.t === 'joined') {
        answered = true;
        backoff = 1000;
      }
      on.message(m);
    };
    ws.onclose = function (ev) {
      if (t.socket !== ws) return;
      t.socket = null;
      on.closed(ev.code, answered);
    };
  }

  function send(m) {
    if (t.socket && t.socket.readyState === WebSocket.OPEN) t.socket.send(JSON.stringify(m));
  }

  // A dropped connection: opened again after a pause that grows to 15 s.
  function again() {
    if (retryTimer || t.ended || t.socket) return;
    on.lost();
    retryTimer = setTimeout(function () {
      retryTimer = 0;
      if (!t.socket && !t.ended) open();
    }, backoff);
    backoff = Math.min(backoff * 2, 15000);
  }
  function now() {
    if (!t.room || t.socket || t.ended) return;
    clearTimeout(retryTimer);
    retryTimer = 0;
    backoff = 1000;
    open();
  }
  window.addEventListener('online', now);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') now();
  });

  // ---- the host's stream: what the relay has of t.kept is the chunks
  // before sendChunk and sendAt bytes of that one ----
  let sendChunk = 0, sendAt = 0;
  let bucket = SEND_RATE;
  let bucketAt = performance.now();
  let sendTimer = 0;
  function sendFrom(relayHas) {
    sendChunk = 0;
    while (sendChunk < t.kept.length && relayHas >= t.kept[sendChunk].length) {
      relayHas -= t.kept[sendChunk++].length;
    }
    sendAt = relayHas;
    flush();
  }
  function flush() {
    clearTimeout(sendTimer);
    sendTimer = 0;
    const ws = t.socket;
    if (!ws || ws.readyState !== WebSocket.OPEN || !t.room) return;
    const at = performance.now();
    bucket = Math.min(2 * SEND_RATE, bucket + (at - bucketAt) * SEND_RATE / 1000);
    bucketAt = at;
    while (sendChunk < t.kept.length) {
      if (bucket <= 0) {
        sendTimer = setTimeout(flush, 100);
        return;
      }
      const chunk = t.kept[sendChunk];
      const piece = chunk.subarray(sendAt, Math.min(chunk.length, sendAt + MAX_PIECE));
      ws.send(piece);
      bucket -= piece.length;
      sendAt += piece.length;
      if (sendAt === chunk.length) {
        sendChunk++;
        sendAt = 0;
      }
    }
  }

  return { open: open, send: send, again: again, sendFrom: sendFrom, flush: flush };
}
