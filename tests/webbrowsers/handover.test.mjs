// A click on a download link in a real browser (VORNAKEL_TEST_BROWSER: firefox or chromium),
// with the extension loaded: what the application receives, and what is left in the browser.
// Each case starts the browser with a profile of its own.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { startBrowser, systemHostManifest } from "./support/browsers.mjs";
import { applicationReceiver, standInHost } from "./support/receivers.mjs";
import { files, sessionCookie, startServer } from "./support/server.mjs";

const kind = process.env.VORNAKEL_TEST_BROWSER;
const settleMs = 1000; // how long a download left to the browser must stay untouched

let server;
let root;
let caseNumber = 0;

before(async () => {
  server = await startServer();
  root = mkdtempSync(join(tmpdir(), `vornakel-${kind}-`));
});

after(async () => {
  await server?.close();
  rmSync(root, { recursive: true, force: true });
});

async function eventually(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await check();
    if (last === true) {
      return;
    }
    if (Date.now() > deadline) {
      assert.fail(`${what}: not so after ${timeoutMs} ms (${JSON.stringify(last)})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function holds(path, body) {
  return existsSync(path) && readFileSync(path).equals(body);
}

function cookiePairs(header) {
  return header.split(/;\s*/).filter((pair) => pair !== "");
}

const session = `${sessionCookie.name}=${sessionCookie.value}`;

async function hostStatus(optionsPage) {
  await optionsPage.waitForFunction(
    () => !document.getElementById("host-status").textContent.startsWith("Looking"),
  );
  return optionsPage.$eval("#host-status", (element) => element.textContent);
}

async function hasLinkMenu(optionsPage) {
  return optionsPage.evaluate(() => {
    const api = globalThis.browser ?? globalThis.chrome;
    // Updating an item succeeds only when the item exists.
    return api.contextMenus.update("download-link", {}).then(
      () => true,
      () => false,
    );
  });
}

function storedSettings(optionsPage) {
  return optionsPage.evaluate(async () => {
    const api = globalThis.browser ?? globalThis.chrome;
    return { ...(await api.storage.local.get(null)), badge: await api.action.getBadgeText({}) };
  });
}

// Fills in the options as a user would, and switches taking off.
async function changeOptions(optionsPage) {
  for (const [selector, text] of [
    ["#minimum-size", "1.5"],
    ["#left-file-types", ".PDF, zip"],
    ["#left-sites", "*.Example.org"],
  ]) {
    await optionsPage.locator(selector).fill(text);
    await optionsPage.keyboard.press("Tab");
  }
  await optionsPage.click("#take-downloads");
  const expected = {
    takeDownloads: false,
    minimumSize: 1.5 * 1024 * 1024,
    leftFileTypes: ["pdf", "zip"],
    leftSites: ["example.org"],
    badge: "off",
  };
  await eventually(async () => {
    const stored = await storedSettings(optionsPage);
    return isDeepStrictEqual(stored, expected) || stored;
  }, "the options saved as understood, and the toolbar badge saying off");
}

async function expectTaken({ browser, optionsPage, downloadsDir, receiver, file }) {
  await eventually(
    () => holds(join(receiver.receivedDir, file.name), file.body) || { requests: server.requestsFor(file) },
    `the application's copy of ${file.name}, byte for byte`,
  );
  const requests = server.requestsFor(file);
  assert.equal(requests.length, 2, "one request by the browser, one by the application");
  const applicationRequest = requests[1];
  assert.ok(cookiePairs(applicationRequest.cookie).includes(session), "the application sent the session cookie");
  assert.ok(!applicationRequest.cookie.includes("elsewhere"), "a cookie of another path stayed behind");
  assert.equal(applicationRequest.referer, server.pageUrl, "the application sent the page as referrer");
  const messages = receiver.messages();
  if (messages !== null) {
    assert.deepEqual(messages, [
      { type: "download", url: server.origin + file.path, file: file.name, referrer: server.pageUrl, cookie: session },
    ]);
  }
  await eventually(async () => {
    const left = { list: await browser.downloadsList(optionsPage), files: readdirSync(downloadsDir) };
    return (left.list.length === 0 && left.files.length === 0) || left;
  }, "the browser's copy and its entry gone");
}

async function expectKept({ browser, optionsPage, downloadsDir, receiver, file, hostGetsIt }) {
  const url = server.origin + file.path;
  const keptFile = join(downloadsDir, file.name);
  const browserCopy = async () => {
    const entries = (await browser.downloadsList(optionsPage)).filter((entry) => (entry.finalUrl ?? entry.url) === url);
    const intact = entries.length === 1 && entries[0].state === "complete" && holds(keptFile, file.body);
    return intact || { entries, files: readdirSync(downloadsDir) };
  };
  await eventually(browserCopy, `the browser's own download of ${file.name}, complete`);
  if (hostGetsIt) {
    await eventually(() => receiver.messages().length === 1 || receiver.messages(), "the host asked once");
  }
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  assert.equal(await browserCopy(), true, "the browser's download is still there, untouched");
  if (receiver) {
    assert.deepEqual(readdirSync(receiver.receivedDir), [], "the application received nothing");
    if (!hostGetsIt && receiver.messages() !== null) {
      assert.deepEqual(receiver.messages(), [], "the host was not asked");
    }
  }
  assert.equal(server.requestsFor(file).length, 1, "only the browser requested the file");
}

const cases = [
  {
    name: "a link served as an attachment arrives through the host byte for byte, with its cookie and referrer",
    file: files.report,
    receiver: applicationReceiver,
    taken: true,
  },
  {
    name: "a link with a download attribute arrives under the name the link gives",
    file: files.data,
    receiver: applicationReceiver,
    taken: true,
  },
  {
    name: "a download still under way when the application takes it is stopped and leaves no file behind",
    file: files.slow,
    receiver: applicationReceiver,
    taken: true,
  },
  {
    name: "without the host installed the browser keeps its download and the options say so",
    file: files.report,
    receiver: null,
    taken: false,
  },
  {
    name: "when the application refuses the browser keeps its download",
    file: files.report,
    receiver: (caseDir) => standInHost(caseDir, { answer: "refuse" }),
    taken: false,
    hostGetsIt: true,
  },
  {
    name: "when the host ends without answering the browser keeps its download",
    file: files.data,
    receiver: (caseDir) => standInHost(caseDir, { answer: "silent" }),
    taken: false,
    hostGetsIt: true,
  },
  {
    name: "with taking switched off the browser keeps its download and the host is not asked",
    file: files.report,
    receiver: applicationReceiver,
    switchOff: true,
    taken: false,
  },
];

const systemHost = systemHostManifest(kind);

for (const testCase of cases) {
  const skip = testCase.receiver === null && systemHost ? `this machine has a host installed for all users: ${systemHost}` : false;
  test(testCase.name, { timeout: 90_000, skip }, async () => {
    const caseDir = join(root, String(++caseNumber));
    const downloadsDir = join(caseDir, "browser-downloads");
    mkdirSync(downloadsDir, { recursive: true });
    server.requests.length = 0;
    const receiver = testCase.receiver ? await testCase.receiver(caseDir) : null;
    try {
      const browser = await startBrowser(kind, {
        caseDir,
        downloadsDir,
        hostCommand: receiver?.command,
        environment: receiver?.environment,
      });
      try {
        const optionsPage = await browser.openOptions();
        const status = await hostStatus(optionsPage);
        assert.match(status, receiver ? /is installed and answers/ : /does not answer/);
        assert.ok(await hasLinkMenu(optionsPage), "the link menu has the extension's item");
        if (testCase.switchOff) {
          await changeOptions(optionsPage);
        }
        const page = await browser.openPage(server.pageUrl);
        await page.click(`#${testCase.file.link}`);
        const context = { browser, optionsPage, downloadsDir, receiver, file: testCase.file, hostGetsIt: testCase.hostGetsIt };
        await (testCase.taken ? expectTaken(context) : expectKept(context));
      } finally {
        await browser.close();
      }
    } finally {
      await receiver?.stop();
    }
  });
}
