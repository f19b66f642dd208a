// The WebExtension API object: `browser` in Firefox, `chrome` in Chromium. Both return
// promises from their asynchronous calls in Manifest V3, so one code path serves both.
export const api = globalThis.browser ?? globalThis.chrome;
