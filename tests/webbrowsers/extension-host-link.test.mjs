// The extension's one port to the native host (host.js, as built), against fake ports and a
// clock the test moves: ids and their answers in any order, an older host's answers without
// ids, the bound on unanswered messages, the idle close, and a port lost at any moment.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { FakeHost, ManualClock } from "./support/fakes.mjs";

const built = (module) => import(pathToFileURL(join(process.env.VORNAKEL_EXTENSION_CHROMIUM_DIR, module)).href);
const { HostLink, hostLinkDefaults } = await built("host.js");

function setUp(options = {}) {
  const clock = new ManualClock();
  const host = new FakeHost();
  let counter = 0;
  const link = new HostLink(host.connect, { timers: clock, newId: () => `id-${++counter}`, ...options });
  return { clock, host, link };
}

// The outcome of ask() once it settles: { answer } or { refused: reason }; "open" before.
function outcome(promise) {
  const result = { state: "open" };
  promise.then(
    (answer) => Object.assign(result, { state: "answered", answer }),
    (error) => Object.assign(result, { state: "refused", reason: error.message }),
  );
  return result;
}

const settled = () => new Promise((resolve) => setImmediate(resolve));
const download = (url) => ({ type: "download", url, file: "", referrer: "", cookie: "", userAgent: "" });

test("one port carries every message, each with an id of its own, and each answer reaches its message whatever the order", async () => {
  const { host, link } = setUp();
  const results = ["a", "b", "c"].map((name) => outcome(link.ask(download(`https://example.org/${name}`))));
  assert.equal(host.ports.length, 1);
  const posted = host.latest.posted;
  assert.deepEqual(
    posted.map((message) => message.id),
    ["id-1", "id-2", "id-3"],
  );
  assert.equal(posted[0].url, "https://example.org/a");
  host.latest.answer({ id: "id-3", accepted: true });
  host.latest.answer({ id: "id-1", accepted: false, reason: "no" });
  host.latest.answer({ id: "id-2", accepted: true });
  await settled();
  assert.deepEqual(
    results.map((result) => result.answer),
    [
      { id: "id-1", accepted: false, reason: "no" },
      { id: "id-2", accepted: true },
      { id: "id-3", accepted: true },
    ],
  );
});

test("an answer without an id, as an older host gives in order, belongs to the oldest unanswered message", async () => {
  const { host, link } = setUp();
  const first = outcome(link.ask(download("https://example.org/1")));
  const second = outcome(link.ask(download("https://example.org/2")));
  host.latest.answer({ accepted: false, reason: "first" });
  await settled();
  assert.equal(first.answer.reason, "first");
  assert.equal(second.state, "open");
  host.latest.answer({ accepted: true });
  await settled();
  assert.equal(second.answer.accepted, true);
});

test("an answer to an id never asked, or given up on, changes nothing", async () => {
  const { host, link } = setUp();
  const asked = outcome(link.ask(download("https://example.org/1")));
  host.latest.answer({ id: "someone-else", accepted: true });
  await settled();
  assert.equal(asked.state, "open");
  host.latest.answer({ id: "id-1", accepted: true });
  host.latest.answer({ id: "id-1", accepted: false });
  await settled();
  assert.equal(asked.answer.accepted, true);
});

test("no more than the bound are unanswered at a time; the rest are sent as answers come", async () => {
  const { host, link } = setUp({ maxInFlight: 2 });
  const results = [1, 2, 3, 4, 5].map((n) => outcome(link.ask(download(`https://example.org/${n}`))));
  assert.equal(host.latest.posted.length, 2);
  host.latest.answer({ id: "id-2", accepted: true });
  assert.equal(host.latest.posted.length, 3);
  assert.equal(host.latest.posted[2].id, "id-3");
  for (const id of ["id-1", "id-3", "id-4", "id-5"]) {
    host.latest.answer({ id, accepted: true });
  }
  await settled();
  assert.ok(results.every((result) => result.answer?.accepted === true));
  assert.equal(host.ports.length, 1);
});

test("the port closes after the idle time with nothing unanswered, and the next message opens a new one", async () => {
  const { clock, host, link } = setUp();
  outcome(link.ask(download("https://example.org/1")));
  host.latest.answer({ id: "id-1", accepted: true });
  clock.advance(hostLinkDefaults.idleMs - 1);
  assert.equal(host.latest.connected, true, "still open just before the idle time");
  clock.advance(1);
  assert.equal(host.latest.closedByExtension, true);
  outcome(link.ask(download("https://example.org/2")));
  assert.equal(host.ports.length, 2);
  assert.equal(host.latest.posted[0].id, "id-2");
});

test("a message coming within the idle time keeps the port", async () => {
  const { clock, host, link } = setUp();
  outcome(link.ask(download("https://example.org/1")));
  host.latest.answer({ id: "id-1", accepted: true });
  clock.advance(hostLinkDefaults.idleMs - 1);
  outcome(link.ask(download("https://example.org/2")));
  clock.advance(hostLinkDefaults.idleMs);
  assert.equal(host.ports.length, 1);
  assert.equal(host.latest.connected, true, "open while an answer is owed");
});

test("a port lost under messages: each is sent once more, with its id, on a new port; lost again, it is refused", async () => {
  const { host, link } = setUp();
  const answered = outcome(link.ask(download("https://example.org/1")));
  const lostOnce = outcome(link.ask(download("https://example.org/2")));
  const lostTwice = outcome(link.ask(download("https://example.org/3")));
  host.latest.answer({ id: "id-1", accepted: true });
  host.latest.end();
  assert.equal(host.ports.length, 2);
  assert.deepEqual(
    host.latest.posted.map((message) => message.id),
    ["id-2", "id-3"],
  );
  host.latest.answer({ id: "id-2", accepted: true });
  host.latest.end("The helper crashed");
  await settled();
  assert.equal(answered.answer.accepted, true);
  assert.equal(lostOnce.answer.accepted, true);
  assert.deepEqual(lostTwice, { state: "refused", reason: "The helper crashed" });
  assert.equal(host.mostOpen, 1, "one port at a time");
  assert.equal(host.ports.length, 2, "nothing left to send, so no third port");
});

test("without a host every message is refused with the browser's reason, after one more try", async () => {
  const { host, link } = setUp({ maxInFlight: 2 });
  const results = [1, 2, 3].map((n) => outcome(link.ask(download(`https://example.org/${n}`))));
  for (let ended = 0; ended < 10 && host.open().length > 0; ended++) {
    host.latest.end("Specified native messaging host not found.");
  }
  await settled();
  assert.ok(results.every((result) => result.reason === "Specified native messaging host not found."), JSON.stringify(results));
  assert.equal(host.ports.flatMap((port) => port.posted).length, 6, "each message twice");
  assert.equal(host.mostOpen, 1);
});

test("a connect that throws refuses what waits", async () => {
  const clock = new ManualClock();
  const link = new HostLink(
    () => {
      throw new Error("nativeMessaging is not allowed");
    },
    { timers: clock },
  );
  const result = outcome(link.ask({ type: "hello" }));
  await settled();
  assert.deepEqual(result, { state: "refused", reason: "nativeMessaging is not allowed" });
});

test("a message unanswered in time is refused; what else the stuck host owes goes to a new port with the same id", async () => {
  const { clock, host, link } = setUp();
  const stuck = outcome(link.ask(download("https://example.org/1")));
  clock.advance(hostLinkDefaults.answerTimeoutMs / 2);
  const later = outcome(link.ask(download("https://example.org/2")));
  clock.advance(hostLinkDefaults.answerTimeoutMs / 2);
  await settled();
  assert.equal(stuck.state, "refused");
  assert.match(stuck.reason, /did not answer in time/);
  assert.equal(host.ports[0].closedByExtension, true);
  assert.deepEqual(
    host.latest.posted.map((message) => message.id),
    ["id-2"],
  );
  host.latest.answer({ id: "id-2", accepted: true });
  await settled();
  assert.equal(later.answer.accepted, true);
});

test("ids are unique and fit the protocol's pattern", () => {
  const host = new FakeHost();
  const link = new HostLink(host.connect, { timers: new ManualClock() });
  for (let n = 0; n < 50; n++) {
    link.ask({ type: n === 0 ? "hello" : "download" });
  }
  const ids = host.latest.posted.map((message) => message.id);
  assert.equal(new Set(ids).size, 32, "the first bound's worth sent, all different");
  for (const id of ids) {
    assert.match(id, /^[A-Za-z0-9._-]{1,128}$/);
  }
});
