// The page's service worker: it keeps the site's files, so that once the
// page was loaded it runs again with the server gone (offline), and a
// browser can install it. The build writes VERSION (a digest of the files)
// and FILES into this file, so a new build is a new worker: it fetches the
// new files, takes over at once, and drops the copies of the old one.
// Requests are answered from the copies; what is not kept goes to the
// network as usual.
const VERSION = "@VERSION@";
const FILES = ["@FILES@"];
const PREFIX = "zorvik " + self.registration.scope + " ";
const CACHE = PREFIX + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith(PREFIX) && name !== CACHE)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || !request.url.startsWith(self.registration.scope)) {
    return;
  }
  // The page's query (?keys) picks a mode, not a file.
  const search = request.mode === "navigate";
  event.respondWith(
    caches.match(request, { cacheName: CACHE, ignoreSearch: search })
      .then((kept) => kept || fetch(request)));
});
