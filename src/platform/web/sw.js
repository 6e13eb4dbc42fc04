// The service worker: keeps the whole site of one build so that the game
// plays with the network gone and installs as an app. The build step fills
// in BUILD: the build's version and each file with its SHA-256.
//
// A build is kept whole in a cache of its own: installing fetches every file
// and checks each against its SHA-256, so a half-updated server fails the
// install and the build kept before stays in use. A new build takes over
// once no page of the old one is open, and the old cache is then deleted.
// A worker never takes over a page that is already open (on a first visit
// the page may be of an older build than the worker): each page keeps the
// build it was loaded from, and fetches every file it needs as it loads, so
// a page never mixes two builds.
'use strict';
const BUILD = { version: 'unbuilt', files: [] };
const CACHE = 'quadrelle-' + BUILD.version;
const PREFIX = 'quadrelle-';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), function (b) {
    return b.toString(16).padStart(2, '0');
  }).join('');
}

async function keepFile(cache, file, sha) {
  const url = new URL(file, self.registration.scope).href;
  const response = await fetch(new Request(url, { cache: 'no-cache' }));
  if (!response.ok) throw new Error(file + ': ' + response.status + ' ' + response.statusText);
  const got = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  if (got !== sha) throw new Error(file + ' is not the one of build ' + BUILD.version);
  await cache.put(url, response);
}

self.addEventListener('install', function (event) {
  event.waitUntil((async function () {
    if (!BUILD.files.length) throw new Error('sw.js was not filled in by the build');
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(BUILD.files.map(function (f) { return keepFile(cache, f[0], f[1]); }));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener('activate', function (event) {
  event.waitUntil((async function () {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
  })());
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET') return;
  const scope = self.registration.scope;
  if (!request.url.startsWith(scope)) return;
  const url = new URL(request.url);
  let file = url.origin + url.pathname;
  // The page itself, with or without index.html, whatever its query.
  if (file === scope) file = scope + 'index.html';
  event.respondWith((async function () {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(file);
    return kept || fetch(request);
  })());
});
