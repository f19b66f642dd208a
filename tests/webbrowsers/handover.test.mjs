// A click on a download link or a form's button in a real browser (VORNAKEL_TEST_BROWSER:
// firefox or chromium), with the extension loaded: what the application receives, what the
// server saw of the browser's and the application's requests, and what is left in the browser.
// Each case starts the browser with a profile of its own.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { startBrowser, systemHostManifest } from "./support/browsers.mjs";
import { applicationReceiver, standInHost } from "./support/receivers.mjs";
import { files, pathCookies, redirectingForm, sessionCookie, startServer, strictCookie } from "./support/server.mjs";
import { eventually, holds, pause } from "./support/waiting.mjs";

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

function cookiePairs(header) {
  return header.split(/;\s*/).filter((pair) => pair !== "");
}

const session = `${sessionCookie.name}=${sessionCookie.value}`;
const strict = `${strictCookie.name}=${strictCookie.value}`;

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

// The application's copy arrived and the browser's is gone. The application asked as the
// browser had: with the same Cookie header (its session; a file's own path cookie with that
// file only; the Strict cookie only where the browser sent it), the same Referer, and, where
// the receiver can tell, with the browser's user agent.
async function expectTaken({ browser, optionsPage, downloadsDir, receiver, file }) {
  await eventually(
    () => holds(join(receiver.receivedDir, file.name), file.body) || { requests: server.requestsFor(file) },
    `the application's copy of ${file.name}, byte for byte`,
  );
  const requests = server.requestsFor(file);
  assert.equal(requests.length, 2, "one request by the browser, one by the application");
  const [browserRequest, applicationRequest] = requests;
  assert.ok(cookiePairs(applicationRequest.cookie).includes(session), "the application sent the session cookie");
  assert.equal(applicationRequest.cookie, browserRequest.cookie, "the application sent the browser's Cookie header");
  for (const cookie of pathCookies) {
    const sent = cookiePairs(applicationRequest.cookie).includes(`${cookie.name}=${cookie.value}`);
    assert.equal(sent, cookie.path === file.path, `the cookie of the path ${cookie.path} only with its file`);
  }
  assert.ok(!applicationRequest.cookie.includes("elsewhere"), "a cookie of another path stayed behind");
  assert.equal(applicationRequest.referer, browserRequest.referer, "the application sent the browser's Referer");
  const referrer = browserRequest.referer;
  const messages = receiver.messages();
  if (messages !== null) {
    assert.equal(applicationRequest.userAgent, browserRequest.userAgent, "the application asked as the browser");
    assert.equal(messages.length, 1, "one message to the host");
    const { id, ...rest } = messages[0];
    assert.match(id, /^[A-Za-z0-9._-]{1,128}$/);
    assert.deepEqual(rest, {
      type: "download",
      url: server.origin + file.path,
      file: file.name,
      referrer,
      cookie: browserRequest.cookie,
      userAgent: browserRequest.userAgent,
    });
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
    // Asked once; where the host went away without answering, once more with the same id.
    await eventually(() => receiver.messages().length >= 1 || receiver.messages(), "the host asked");
  }
  await pause(settleMs);
  assert.equal(await browserCopy(), true, "the browser's download is still there, untouched");
  if (receiver) {
    assert.deepEqual(readdirSync(receiver.receivedDir), [], "the application received nothing");
    const messages = receiver.messages();
    if (hostGetsIt) {
      assert.ok(messages.length <= 2, JSON.stringify(messages));
      assert.equal(new Set(messages.map((message) => message.id)).size, 1, "a message asked again keeps its id");
    } else if (messages !== null) {
      assert.deepEqual(messages, [], "the host was not asked");
    }
  }
  assert.equal(server.requestsFor(file).length, 1, "only the browser requested the file");
}

// Each case: the file it downloads; how (the link of the file, or a form's button); from which
// page (the site's own, or a page of another site once the site has set its cookies); the
// receiver; the extension's settings, when not its defaults; and whether the application takes
// the download or the browser keeps it.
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
    name: "a form sent with POST is answered with a file: the browser keeps it and saves it, the host is not asked",
    file: files.posted,
    form: files.posted.form,
    receiver: (caseDir) => standInHost(caseDir, { answer: "accept" }),
    taken: false,
  },
  {
    name: "a form's POST answered by a 303 to a file goes on as a GET, which the application repeats",
    file: files.report,
    form: redirectingForm,
    receiver: applicationReceiver,
    taken: true,
  },
  {
    name: "from another site's page the application sends the cookies the browser sent, without the Strict one",
    file: files.report,
    fromOtherSite: true,
    receiver: applicationReceiver,
    taken: true,
  },
  {
    name: "from another site's page the application's request has the browser's Cookie header and user agent",
    file: files.report,
    fromOtherSite: true,
    receiver: (caseDir) => standInHost(caseDir, { answer: "accept", fetchLikeTheApplication: true }),
    taken: true,
  },
  {
    name: "a link with a download attribute is fetched with the browser's cookies and user agent",
    file: files.data,
    receiver: (caseDir) => standInHost(caseDir, { answer: "accept", fetchLikeTheApplication: true }),
    taken: true,
  },
  {
    name: "a file below the minimum size stays in the browser and the host is not asked",
    file: files.small,
    settings: { minimumSize: 1024 * 1024 },
    receiver: (caseDir) => standInHost(caseDir, { answer: "accept" }),
    taken: false,
  },
  {
    name: "a file above the minimum size is handed over",
    file: files.report,
    settings: { minimumSize: 256 * 1024 },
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

function storeSettings(optionsPage, settings) {
  return optionsPage.evaluate((changes) => (globalThis.browser ?? globalThis.chrome).storage.local.set(changes), settings);
}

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
        if (testCase.settings) {
          await storeSettings(optionsPage, testCase.settings);
        }
        const page = await browser.openPage(server.pageUrl);
        if (testCase.fromOtherSite) {
          await page.goto(server.crossPageUrl);
        }
        await page.click(testCase.form ? `#${testCase.form} button` : `#${testCase.file.link}`);
        const context = {
          browser,
          optionsPage,
          downloadsDir,
          receiver,
          file: testCase.file,
          hostGetsIt: testCase.hostGetsIt,
        };
        await (testCase.taken ? expectTaken(context) : expectKept(context));
        const [browserRequest] = server.requestsFor(testCase.file);
        if (testCase.fromOtherSite) {
          assert.ok(!cookiePairs(browserRequest.cookie).includes(strict), "the browser withheld the Strict cookie");
          assert.equal(browserRequest.referer, `${new URL(server.crossPageUrl).origin}/`, "only the other site's origin");
        } else if (testCase.taken) {
          assert.ok(cookiePairs(browserRequest.cookie).includes(strict), "the Strict cookie from the site's own page");
          assert.equal(browserRequest.referer, server.pageUrl);
        }
      } finally {
        await browser.close();
      }
    } finally {
      await receiver?.stop();
    }
  });
}
