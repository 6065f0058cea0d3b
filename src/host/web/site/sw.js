// The page's service worker: keeps every file of the site, so that a page seen once plays
// again without a network, and can be installed. It asks the network first and answers
// from what it keeps when there is none; a site with other files comes with another list,
// and so another store, which replaces the old one.

// The site's files and a digest of their bytes, written in by scripts/build-web.
const SITE = { files: [], digest: 'unbuilt' };
const STORE = `gloamwick-${SITE.digest}`;

self.addEventListener('install', (event) => {
    event.waitUntil((async () => {
        const store = await caches.open(STORE);
        await store.addAll(['./', ...SITE.files].map((file) => new Request(file, { cache: 'reload' })));
        await self.skipWaiting();
    })());
});

self.addEventListener('activate', (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) if (name.startsWith('gloamwick-') && name !== STORE) await caches.delete(name);
        await self.clients.claim();
    })());
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith((async () => {
        try {
            return await fetch(request);
        } catch (error) {
            // The page's options are in its address: any of them is the same file.
            const kept = await caches.match(request, { cacheName: STORE, ignoreSearch: true });
            if (kept) return kept;
            throw error;
        }
    })());
});
