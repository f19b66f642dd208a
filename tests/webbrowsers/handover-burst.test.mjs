// A page that starts many downloads at once, in Firefox (which allows it without asking the
// user), with the stand-in host answering some yes and some no, out of order: the browser runs
// one host at a time, and every download is either taken by the application once or kept and
// completed by the browser, never both, never twice. Only the stand-ins that the case's browser
// started are counted: each writes its pid into the case's folder.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { startBrowser } from "./support/browsers.mjs";
import { standInHost } from "./support/receivers.mjs";
import { burstFile, startServer } from "./support/server.mjs";
import { eventually, holds, pause } from "./support/waiting.mjs";

const kind = "firefox";
const settleMs = 1000;

let server;
let root;
let caseNumber = 0;

before(async () => {
  server = await startServer();
  root = mkdtempSync(join(tmpdir(), `vornakel-burst-`));
});

after(async () => {
  await server?.close();
  rmSync(root, { recursive: true, force: true });
});

// The resident memory of a process in KiB, and whether it runs at all (a zombie has ended).
function processState(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    if (/^State:\s+Z/m.test(status)) {
      return null;
    }
    return { residentKiB: Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0) };
  } catch {
    return null;
  }
}

// Watches the stand-ins of a case every 20 ms: the most running at once, and the most
// resident memory they held together.
function watchHosts(receiver) {
  const seen = { mostAlive: 0, mostResidentKiB: 0, aliveAt10s: null };
  const startedAt = Date.now();
  const timer = setInterval(() => {
    const alive = receiver.processes().map(processState).filter((state) => state !== null);
    seen.mostAlive = Math.max(seen.mostAlive, alive.length);
    seen.mostResidentKiB = Math.max(seen.mostResidentKiB, alive.reduce((sum, state) => sum + state.residentKiB, 0));
    if (seen.aliveAt10s === null && Date.now() - startedAt >= 10_000) {
      seen.aliveAt10s = alive.length;
    }
  }, 20);
  return { seen, stop: () => clearInterval(timer) };
}

// Where each download of the burst stands: taken (the application accepted its id, and the
// browser's copy and entry are gone), kept (the host was asked and said no, the browser's copy
// complete and whole), or neither yet (an accepted download whose copy the extension is still removing
// stays so, unless it is both for good). Also every fault that must never be, at any moment: a
// download sent under two ids, or accepted under two.
async function burstState(count, receiver, browser, optionsPage, downloadsDir) {
  const answers = receiver.answers();
  const idsOf = new Map();
  for (const message of receiver.messages()) {
    idsOf.set(message.url, new Set([...(idsOf.get(message.url) ?? []), message.id]));
  }
  const entriesOf = new Map();
  for (const entry of await browser.downloadsList(optionsPage)) {
    const url = entry.finalUrl ?? entry.url;
    entriesOf.set(url, [...(entriesOf.get(url) ?? []), entry]);
  }
  const files = new Set(readdirSync(downloadsDir));
  const state = { taken: 0, kept: 0, open: [], faults: [] };
  for (let number = 1; number <= count; number++) {
    const file = burstFile(number);
    const url = server.origin + file.path;
    const ids = [...(idsOf.get(url) ?? [])];
    const accepted = ids.filter((id) => answers.get(id)?.accepted === true);
    const entries = entriesOf.get(url) ?? [];
    if (ids.length > 1 || accepted.length > 1) {
      state.faults.push(`${file.name} was sent under ${ids.length} ids, accepted under ${accepted.length}`);
    }
    const keptWhole = entries.length === 1 && entries[0].state === "complete" && holds(join(downloadsDir, file.name), file.body);
    if (accepted.length === 1 && entries.length === 0 && !files.has(file.name)) {
      state.taken += 1;
    } else if (ids.length > 0 && ids.every((id) => answers.get(id)?.accepted === false) && keptWhole) {
      state.kept += 1;
    } else {
      state.open.push({ file: file.name, ids: ids.length, accepted: accepted.length, entries });
    }
  }
  return state;
}

const cases = [
  {
    name: "a page's 1,000 downloads: one host at a time, each download taken once or kept by the browser, also when the host goes away mid-burst",
    count: 1000,
    host: { answer: "alternate", shuffle: true, dropAfter: 300 },
  },
  {
    name: "an older host that answers in order and without ids: each answer goes to its own download",
    count: 100,
    host: { answer: "alternate", withoutIds: true },
  },
];

for (const { name, count, host } of cases) {
  test(name, { timeout: 240_000 }, async (t) => {
    const caseDir = join(root, String(++caseNumber));
    const downloadsDir = join(caseDir, "browser-downloads");
    mkdirSync(downloadsDir, { recursive: true });
    server.requests.length = 0;
    const receiver = standInHost(caseDir, host);
    const browser = await startBrowser(kind, { caseDir, downloadsDir, hostCommand: receiver.command });
    const watch = watchHosts(receiver);
    const startedAt = Date.now();
    try {
      const optionsPage = await browser.openOptions();
      await browser.openPage(server.burstUrl(count), { waitUntil: "domcontentloaded" });
      let state;
      await eventually(
        async () => {
          assert.ok(watch.seen.mostAlive <= 1, `${watch.seen.mostAlive} host processes ran at once`);
          state = await burstState(count, receiver, browser, optionsPage, downloadsDir);
          assert.deepEqual(state.faults, []);
          return state.open.length === 0 || { taken: state.taken, kept: state.kept, open: state.open.slice(0, 3) };
        },
        `every one of the ${count} downloads taken or kept`,
        180_000,
      );
      watch.stop();
      // Nothing changes any more: no accepted download's copy comes back, none is asked again.
      await pause(settleMs);
      assert.deepEqual(await burstState(count, receiver, browser, optionsPage, downloadsDir), state);
      t.diagnostic(
        `${count} downloads in ${Date.now() - startedAt} ms: ${state.taken} taken, ${state.kept} kept; ` +
          `${receiver.processes().length} host processes started, at most ${watch.seen.mostAlive} at once ` +
          `(${watch.seen.aliveAt10s ?? "-"} 10 s in), ${Math.round(watch.seen.mostResidentKiB / 1024)} MiB resident together at most`,
      );
      assert.ok(state.taken > 0 && state.kept > 0, "the host said yes to some and no to others");
      assert.equal(watch.seen.mostAlive, 1, "one host process at a time");
      assert.deepEqual(receiver.overlaps(), [], "no host started while another ran");
      const fileRequests = server.requests.filter((request) => request.path.startsWith("/burst/file/"));
      assert.equal(fileRequests.length, count, "each file requested once, by the browser");
    } finally {
      watch.stop();
      await browser.close();
    }
  });
}
