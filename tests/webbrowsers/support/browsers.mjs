// Starts Debian's Firefox ESR or Chromium headless, each time with a profile of its own, the
// extension of the build loaded unpacked, the native host of the case registered where that
// browser looks for it, and downloads going into a folder of the case.
//
// The build tells where everything is, through the environment that ctest sets:
//   VORNAKEL_TEST_NODE_MODULES        the folder holding the pinned puppeteer-core
//   VORNAKEL_FIREFOX_EXECUTABLE, VORNAKEL_CHROMIUM_EXECUTABLE
//   VORNAKEL_EXTENSION_FIREFOX_DIR, VORNAKEL_EXTENSION_CHROMIUM_DIR
//   VORNAKEL_FIREFOX_EXTENSION_ID, VORNAKEL_CHROMIUM_EXTENSION_ID, VORNAKEL_NATIVE_HOST_NAME
//   VORNAKEL_HOST_MANIFEST_FIREFOX, VORNAKEL_HOST_MANIFEST_CHROMIUM
//       the host manifests as installed, with the host's path still to be filled in
import { cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";

const require = createRequire(join(requiredEnvironment("VORNAKEL_TEST_NODE_MODULES"), "package.json"));
const puppeteer = require("puppeteer-core");

function requiredEnvironment(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set; run the browser tests through ctest`);
  }
  return value;
}

const hostPathPlaceholder = "@VORNAKEL_NATIVE_HOST_PATH@";

function hostManifest(kind, hostCommand) {
  const template = readFileSync(requiredEnvironment(`VORNAKEL_HOST_MANIFEST_${kind.toUpperCase()}`), "utf8");
  return template.replace(hostPathPlaceholder, () => hostCommand);
}

// Firefox gives an extension a random internal host name unless the profile fixes one; with
// a fixed one the tests can open the extension's own pages.
const firefoxExtensionUuid = "3c0a9e52-7d41-4b8e-9f16-5d2b7a0c4e81";

// Firefox takes about twice as long to start on a new profile as on one it has set up
// before, so each case gets a copy of a profile set up once, beside the cases' folders.
let firefoxProfileTemplate;

async function newFirefoxProfile(caseDir, launchOptions) {
  if (!firefoxProfileTemplate) {
    const template = join(dirname(caseDir), "firefox-profile-template");
    const browser = await puppeteer.launch({ ...launchOptions, userDataDir: template });
    await browser.close();
    firefoxProfileTemplate = template;
  }
  const profile = join(caseDir, "profile");
  cpSync(firefoxProfileTemplate, profile, { recursive: true });
  return profile;
}

const kinds = {
  firefox: {
    async launch({ caseDir, downloadsDir, hostCommand, environment }) {
      const home = join(caseDir, "home");
      const hostsDir = join(home, ".mozilla", "native-messaging-hosts");
      mkdirSync(hostsDir, { recursive: true });
      if (hostCommand) {
        const name = requiredEnvironment("VORNAKEL_NATIVE_HOST_NAME");
        writeFileSync(join(hostsDir, `${name}.json`), hostManifest("firefox", hostCommand));
      }
      const extensionId = requiredEnvironment("VORNAKEL_FIREFOX_EXTENSION_ID");
      const launchOptions = {
        browser: "firefox",
        executablePath: requiredEnvironment("VORNAKEL_FIREFOX_EXECUTABLE"),
        headless: true,
        // The remote agent lets a test open moz-extension: pages (the options page) only so.
        args: ["--remote-allow-system-access"],
        env: { ...process.env, ...environment, HOME: home },
      };
      const browser = await puppeteer.launch({
        ...launchOptions,
        userDataDir: await newFirefoxProfile(caseDir, launchOptions),
        extraPrefsFirefox: {
          "browser.download.dir": downloadsDir,
          "browser.download.folderList": 2,
          "browser.download.useDownloadDir": true,
          "browser.download.always_ask_before_handling_new_types": false,
          "extensions.webextensions.uuids": JSON.stringify({ [extensionId]: firefoxExtensionUuid }),
        },
      });
      await browser.installExtension(requiredEnvironment("VORNAKEL_EXTENSION_FIREFOX_DIR"));
      return { browser, extensionOrigin: `moz-extension://${firefoxExtensionUuid}` };
    },
  },
  chromium: {
    async launch({ caseDir, downloadsDir, hostCommand, environment }) {
      const profile = join(caseDir, "profile");
      const hostsDir = join(profile, "NativeMessagingHosts");
      mkdirSync(hostsDir, { recursive: true });
      if (hostCommand) {
        const name = requiredEnvironment("VORNAKEL_NATIVE_HOST_NAME");
        writeFileSync(join(hostsDir, `${name}.json`), hostManifest("chromium", hostCommand));
      }
      mkdirSync(join(profile, "Default"));
      writeFileSync(
        join(profile, "Default", "Preferences"),
        JSON.stringify({ download: { default_directory: downloadsDir, prompt_for_download: false } }),
      );
      const browser = await puppeteer.launch({
        executablePath: requiredEnvironment("VORNAKEL_CHROMIUM_EXECUTABLE"),
        headless: true,
        pipe: true, // loading an unpacked extension needs the pipe connection
        enableExtensions: true,
        userDataDir: profile,
        env: { ...process.env, ...environment },
        args: [
          // Chromium's sandbox refuses to run as root; a user's browser keeps it.
          ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
          "--disable-gpu",
          "--disable-quic",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--no-first-run",
        ],
      });
      const extensionId = await browser.installExtension(requiredEnvironment("VORNAKEL_EXTENSION_CHROMIUM_DIR"));
      return { browser, extensionOrigin: `chrome-extension://${extensionId}` };
    },
  },
};

// Where the browser finds a host manifest installed for every user, which the profile of a
// case cannot hide; undefined when there is none.
const systemHostDirs = {
  firefox: ["/usr/lib/mozilla/native-messaging-hosts", "/usr/lib64/mozilla/native-messaging-hosts"],
  chromium: ["/etc/chromium/native-messaging-hosts"],
};

export function systemHostManifest(kind) {
  const name = requiredEnvironment("VORNAKEL_NATIVE_HOST_NAME");
  return systemHostDirs[kind].map((dir) => join(dir, `${name}.json`)).find((path) => existsSync(path));
}

// A started browser:
//   browser                  the puppeteer Browser
//   openPage(url, options)   a new tab showing the address; options.waitUntil as puppeteer's
//                            (a page that starts downloads as it loads never reports "load")
//   openOptions()            a new tab showing the extension's options page
//   downloadsList(page)      the browser's list of downloads, read in an extension page
// The browser sees no session bus unless the case brings its own: the tests' bus belongs to
// the other tests.
export async function startBrowser(kind, { caseDir, downloadsDir, hostCommand, environment = {} }) {
  const { browser, extensionOrigin } = await kinds[kind].launch({
    caseDir,
    downloadsDir,
    hostCommand,
    environment: { DBUS_SESSION_BUS_ADDRESS: "disabled:", ...environment },
  });
  async function openPage(url, { waitUntil = "load" } = {}) {
    const page = await browser.newPage();
    await page.goto(url, { waitUntil });
    return page;
  }
  return {
    browser,
    openPage,
    async openOptions() {
      const page = await browser.newPage();
      // Firefox loads an extension page in the extension's process and never reports the
      // navigation as done; the page is there once its last element is. A query that meets the
      // blank page as it is replaced fails with a protocol error: it is asked again.
      page.goto(`${extensionOrigin}/options.html`).catch(() => {});
      const deadline = Date.now() + 30000;
      for (;;) {
        try {
          await page.waitForSelector("#host-status", { timeout: Math.max(1, deadline - Date.now()) });
          return page;
        } catch (error) {
          if (error?.name === "TimeoutError" || Date.now() >= deadline) {
            throw error;
          }
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      }
    },
    downloadsList: (extensionPage) =>
      extensionPage.evaluate(async () => {
        const api = globalThis.browser ?? globalThis.chrome;
        const items = await api.downloads.search({});
        return items.map(({ url, finalUrl, state, exists, filename }) => ({ url, finalUrl, state, exists, filename }));
      }),
    close: () => browser.close(),
  };
}
