// The relay's capacity: rooms of four (a host and three guests) on one relay
// process, on 127.0.0.1 only, in steps of more rooms, each step a bounded
// number of seconds. Each host sends a chunk of the stream 20 times a second
// (256 bytes, the send time inside); each guest a key every 2 s and a state
// hash every 5 s. Printed per step: the relay's CPU (share of one core) and
// the latency from a host's send to its guests' receipt (median, 99th
// percentile, worst), and the CPU of the load's own process. It stops by itself after the last step, as soon as
// the relay's CPU passes 95 % or the 99th percentile a second, or after 4
// minutes in all. The load runs in this one process, beside the relay's: on
// a machine of two cores the two share them.
//
//   NODE_PATH=build/test/tests/web/node_modules node bench/relay_bench.js [ROOMS...]
'use strict';
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const WebSocket = require('ws');

const SERVE = path.join(__dirname, '..', 'src', 'platform', 'web', 'serve.js');
const STEPS = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (!STEPS.length) STEPS.push(25, 50, 100, 200, 400, 800);
const MEASURE_MS = 5000;
const CHUNK_MS = 50;

// The relay as its own process, its limits raised for one address.
function startRelay() {
  const site = fs.mkdtempSync(path.join(require('os').tmpdir(), 'quadrel-relay-bench-'));
  fs.writeFileSync(path.join(site, 'index.html'), 'bench\n');
  const script = `
    const { serve } = require(${JSON.stringify(SERVE)});
    serve(${JSON.stringify(site)}, 0, '127.0.0.1', (s, url) => console.log(url),
          { maxPerAddress: 1e6, maxConnections: 1e6, maxRooms: 1e6 });`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve) => {
    child.stdout.once('data', (d) => {
      resolve({ child, site, url: String(d).trim().replace(/^http/, 'ws') + 'relay' });
    });
  });
}

function cpuSeconds(pid) {
  const f = fs.readFileSync('/proc/' + pid + '/stat', 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;  // utime + stime, in ticks of 1/100 s
}

function connect(url) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url, { perMessageDeflate: false });
    ws.once('open', () => resolve(ws));
    ws.once('error', reject);
  });
}
function nextMessage(ws) {
  return new Promise((resolve) => ws.once('message', (d) => resolve(JSON.parse(d))));
}

async function room(url, latencies, timers) {
  const host = await connect(url);
  host.send(JSON.stringify({ t: 'create', v: 1, build: 'bench', set: '' }));
  const created = await nextMessage(host);
  host.on('message', () => {});
  const guests = [];
  for (let seat = 1; seat <= 3; seat++) {
    const g = await connect(url);
    g.send(JSON.stringify({ t: 'join', v: 1, room: created.room, seat, build: 'bench' }));
    g.on('message', (d, binary) => {
      if (binary && d.length >= 8) latencies.push(Number(process.hrtime.bigint()) / 1e6 - d.readDoubleLE(0));
    });
    guests.push(g);
  }
  const chunk = Buffer.alloc(256, 1);
  // Each room's sends at their own phase, as games are.
  await new Promise((resolve) => setTimeout(resolve, Math.random() * CHUNK_MS));
  timers.push(setInterval(() => {
    chunk.writeDoubleLE(Number(process.hrtime.bigint()) / 1e6, 0);
    host.send(chunk);
  }, CHUNK_MS));
  guests.forEach((g, i) => {
    timers.push(setInterval(() => g.send(JSON.stringify({ t: 'key', bytes: [13] })), 2000 + i * 7));
    timers.push(setInterval(() => g.send(JSON.stringify({ t: 'hash', turn: 1, hash: 'abcdef12' })),
                            5000 + i * 11));
  });
  return [host, ...guests];
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

setTimeout(() => {
  console.error('relay_bench: stopped after 4 minutes');
  process.exit(1);
}, 240000).unref();

(async function () {
  const relay = await startRelay();
  process.on('exit', () => relay.child.kill());
  console.log('rooms  connections  relay CPU  latency median        p99        worst  load CPU');
  for (const rooms of STEPS) {
    const latencies = [], timers = [], sockets = [];
    for (let i = 0; i < rooms; i += 50) {
      const batch = [];
      for (let j = i; j < Math.min(rooms, i + 50); j++) batch.push(room(relay.url, latencies, timers));
      for (const members of await Promise.all(batch)) sockets.push(...members);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));  // settle
    latencies.length = 0;
    const cpu0 = cpuSeconds(relay.child.pid), t0 = Date.now(), load0 = process.cpuUsage();
    await new Promise((resolve) => setTimeout(resolve, MEASURE_MS));
    const span = (Date.now() - t0) / 1000;
    const cpu = (cpuSeconds(relay.child.pid) - cpu0) / span;
    const used = process.cpuUsage(load0);
    const load = (used.user + used.system) / 1e6 / span;
    timers.forEach(clearInterval);
    const sorted = latencies.slice().sort((a, b) => a - b);
    console.log(String(rooms).padStart(5) + String(sockets.length).padStart(13) +
                (Math.round(cpu * 100) + ' %').padStart(11) +
                (percentile(sorted, 0.5).toFixed(2) + ' ms').padStart(16) +
                (percentile(sorted, 0.99).toFixed(2) + ' ms').padStart(11) +
                (sorted[sorted.length - 1].toFixed(2) + ' ms').padStart(12) +
                (Math.round(load * 100) + ' %').padStart(10));
    for (const s of sockets) s.terminate();
    await new Promise((resolve) => setTimeout(resolve, 500));
    if (cpu > 0.95 || percentile(sorted, 0.99) > 1000) break;
  }
  relay.child.kill();
  fs.rmSync(relay.site, { recursive: true, force: true });
})().catch((e) => {
  console.error('relay_bench: ' + (e.stack || e));
  process.exit(1);
});
