// Tying a download to the browser's own request for it (requests.js, as built), fed with
// webRequest events as the browsers send them and a clock the test moves: the method of the
// final request, its Cookie, Referer and User-Agent headers, the announced length, in either order of
// events; and a memory that stays small and forgets.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { ManualClock } from "./support/fakes.mjs";

const built = (module) => import(pathToFileURL(join(process.env.VORNAKEL_EXTENSION_CHROMIUM_DIR, module)).href);
const { RequestMemory, requestMemoryDefaults, headerValue } = await built("requests.js");

const userAgent = "Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0";
const file = "https://files.example.org/report.bin";

function setUp(options = {}) {
  const clock = new ManualClock();
  clock.advance(1_000_000);
  return { clock, memory: new RequestMemory({ now: clock.now, timers: clock, ...options }) };
}

// The events of one request, at the clock's time, ending with a final answer.
function request(memory, clock, facts = {}) {
  const { id = "1", url = file, method = "GET", cookie = "session=1", length = 2048 } = facts;
  const { mime = "application/octet-stream", redirectsFrom } = facts;
  const at = clock.now();
  if (redirectsFrom) {
    const first = { requestId: id, url: redirectsFrom.url, method: redirectsFrom.method };
    memory.began({ ...first, tabId: 4, timeStamp: at });
    memory.sent({ ...first, requestHeaders: [{ name: "User-Agent", value: userAgent }] });
    memory.answered({ ...first, statusCode: redirectsFrom.status, responseHeaders: [], timeStamp: at });
  }
  memory.began({ requestId: id, url, method, tabId: 4, timeStamp: at });
  const headers = [
    { name: "User-Agent", value: userAgent },
    { name: "Referer", value: "https://example.org/" },
  ];
  if (cookie !== null) {
    headers.push({ name: "Cookie", value: cookie });
  }
  memory.sent({ requestId: id, url, method, requestHeaders: headers });
  const responseHeaders = [{ name: "Content-Type", value: `${mime}; charset=binary` }];
  if (length !== null) {
    responseHeaders.push({ name: "Content-Length", value: String(length) });
  }
  memory.answered({ requestId: id, url, method, statusCode: 200, responseHeaders, timeStamp: at });
}

// take() for a download that starts now; its promise, settled by the clock where it waits.
function downloadNow(memory, clock, changes = {}) {
  return memory.take({ url: file, mime: "application/octet-stream", startedAt: clock.now(), ...changes });
}

async function settle(clock, promise) {
  clock.advance(requestMemoryDefaults.waitMs);
  return promise;
}

const cases = [
  {
    name: "a GET with its cookie, referrer, user agent and length",
    request: {},
    expected: { method: "GET", cookie: "session=1", referrer: "https://example.org/", userAgent, size: 2048 },
  },
  { name: "a POST form's answer", request: { method: "POST" }, expected: { method: "POST" } },
  {
    name: "a POST answered by a 303 went on as a GET",
    request: { redirectsFrom: { url: "https://example.org/make", method: "POST", status: 303 } },
    expected: { method: "GET" },
  },
  {
    name: "a POST answered by a 307 stays a POST",
    request: { method: "POST", redirectsFrom: { url: "https://example.org/make", method: "POST", status: 307 } },
    expected: { method: "POST" },
  },
  { name: "a request without cookies sent none", request: { cookie: null }, expected: { cookie: "" } },
  { name: "an answer without a length leaves the size unknown", request: { length: null }, expected: { size: -1 } },
  { name: "the address's fragment does not count", request: {}, download: { url: `${file}#part2` }, expected: { method: "GET" } },
  { name: "another address is another download", request: { url: "https://files.example.org/other.bin" }, expected: null },
  { name: "a response of another type is another download", request: { mime: "text/html" }, expected: null },
  { name: "a download without a type takes the request of the same address", request: {}, download: { mime: "" }, expected: { method: "GET" } },
];

for (const { name, request: facts, download = {}, expected } of cases) {
  test(`events before the download: ${name}`, async () => {
    const { clock, memory } = setUp();
    request(memory, clock, facts);
    const found = await settle(clock, downloadNow(memory, clock, download));
    if (expected === null) {
      assert.equal(found, null);
    } else {
      for (const [key, value] of Object.entries(expected)) {
        assert.equal(found?.[key], value, key);
      }
    }
  });
}

test("Firefox's order: the download is reported before its request's events, which it waits for", async () => {
  const { clock, memory } = setUp();
  const startedAt = clock.now();
  const taking = memory.take({ url: file, mime: "application/octet-stream", startedAt });
  // The redirect's POST arrives first, then the GET it went on as, 80 ms late.
  memory.began({ requestId: "9", url: "https://example.org/make", method: "POST", timeStamp: startedAt - 20 });
  clock.advance(80);
  const form = { requestId: "9", url: "https://example.org/make", method: "POST" };
  memory.answered({ ...form, statusCode: 303, responseHeaders: [], timeStamp: startedAt - 15 });
  memory.began({ requestId: "9", url: file, method: "GET", timeStamp: startedAt - 14 });
  memory.sent({ requestId: "9", url: file, method: "GET", requestHeaders: [{ name: "User-Agent", value: userAgent }] });
  memory.answered({ requestId: "9", url: file, method: "GET", statusCode: 200, responseHeaders: [], timeStamp: startedAt - 10 });
  const found = await taking;
  assert.equal(found.method, "GET");
  assert.equal(clock.pending, 0, "no timer left behind");
});

test("no request seen: null once the wait is over, and the download's facts come from elsewhere", async () => {
  const { clock, memory } = setUp();
  let found = "open";
  downloadNow(memory, clock).then((value) => (found = value));
  clock.advance(requestMemoryDefaults.waitMs - 1);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(found, "open");
  clock.advance(1);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(found, null);
});

test("headers without a User-Agent were not the ones that went out: cookie and agent unknown", async () => {
  const { clock, memory } = setUp();
  memory.began({ requestId: "3", url: file, method: "GET", timeStamp: clock.now() });
  memory.sent({ requestId: "3", url: file, method: "GET", requestHeaders: [] });
  memory.answered({ requestId: "3", url: file, method: "GET", statusCode: 200, responseHeaders: [], timeStamp: clock.now() });
  const found = await downloadNow(memory, clock);
  assert.deepEqual([found.method, found.cookie, found.referrer, found.userAgent], ["GET", null, null, null]);
});

test("of two requests for one address, the download takes the one answered last before it started", async () => {
  const { clock, memory } = setUp();
  request(memory, clock, { id: "1", method: "GET", cookie: "early=1" });
  clock.advance(30_000);
  request(memory, clock, { id: "2", method: "POST", cookie: "late=1" });
  clock.advance(5);
  const found = await downloadNow(memory, clock);
  assert.deepEqual([found.method, found.cookie], ["POST", "late=1"]);
  const next = await settle(clock, downloadNow(memory, clock));
  assert.equal(next.cookie, "early=1", "the other is still there for a second download");
});

test("an old answer for the address is taken only when no newer one comes in time", async () => {
  const { clock, memory } = setUp();
  request(memory, clock, { id: "1", method: "GET", cookie: "old=1" });
  clock.advance(requestMemoryDefaults.recentMs + 1);
  const taking = downloadNow(memory, clock);
  clock.advance(50);
  request(memory, clock, { id: "2", method: "POST", cookie: "new=1" });
  const found = await taking;
  assert.equal(found.cookie, "new=1");
  const alone = await settle(clock, downloadNow(memory, clock));
  assert.equal(alone.cookie, "old=1");
});

test("an answer after the download started belongs to another download", async () => {
  const { clock, memory } = setUp();
  const startedAt = clock.now();
  clock.advance(requestMemoryDefaults.slackMs + 1);
  request(memory, clock, {});
  assert.equal(await settle(clock, memory.take({ url: file, mime: "", startedAt })), null);
});

test("a request tied to a download is forgotten", async () => {
  const { clock, memory } = setUp();
  request(memory, clock, {});
  await downloadNow(memory, clock);
  assert.equal(memory.size, 0);
});

test("requests are forgotten after their lifetime, and no more than the capacity are kept", async () => {
  const { clock, memory } = setUp({ capacity: 100 });
  for (let n = 0; n < 250; n++) {
    request(memory, clock, { id: String(n), url: `${file}?${n}` });
  }
  assert.equal(memory.size, 100);
  assert.equal(await settle(clock, downloadNow(memory, clock, { url: `${file}?0` })), null, "the oldest went first");
  assert.notEqual(await downloadNow(memory, clock, { url: `${file}?249`, startedAt: clock.now() }), null);
  clock.advance(requestMemoryDefaults.lifetimeMs + 1);
  request(memory, clock, { id: "fresh" });
  assert.equal(memory.size, 1, "only the fresh one is left");
});

test("header names are matched in any case; a repeated Cookie header is joined as one", () => {
  const headers = [
    { name: "cookie", value: "a=1" },
    { name: "COOKIE", value: "b=2" },
    { name: "user-agent", binaryValue: [...Buffer.from("Agent/1")] },
  ];
  assert.equal(headerValue(headers, "Cookie"), "a=1; b=2");
  assert.equal(headerValue(headers, "User-Agent"), "Agent/1");
  assert.equal(headerValue(headers, "Referer"), null);
  assert.equal(headerValue(undefined, "Cookie"), null);
});
