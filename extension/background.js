// Takes the browser's downloads over for Vornakel Downloader. For each new download that
// the settings allow, the extension asks the native host to hand it to the application;
// only when the host says the application accepted it does the extension drop the
// browser's copy. In every other case the browser's download goes on untouched.
//
// The browser's own request for a download tells what the application needs to repeat it:
// its method (only a GET can be repeated), its Cookie, Referer and User-Agent headers, and the
// length its answer announced. The webRequest listeners below remember requests for a short while,
// and each download is tied to its request (requests.js). Where none was seen, the cookies
// come from the browser's cookie store and the user agent is the browser's.
//
// The two browsers need different timing:
// - Firefox has no way to hold a download, so it goes on downloading while the host is
//   asked; after a yes the download is cancelled, its file removed when it had already
//   completed, and its entry erased.
// - Chromium holds a download in onDeterminingFilename until suggest() is called, so the
//   listener asks the host first, cancels and erases after a yes, and suggests only then.
import { api } from "./browser-api.js";
import { cookieHeader, navigationCookies } from "./cookies.js";
import { handOver, hostVersion } from "./host.js";
import { RequestMemory } from "./requests.js";
import { reasonToLeave } from "./rules.js";
import { loadSettings, saveSettings } from "./settings.js";

const linkMenuId = "download-link";
// How long a download of an unknown size may go on before it is handed over without one.
const sizeWaitMs = 2000;
const sizePollMs = 100;

const requests = new RequestMemory();
const watched = { urls: ["http://*/*", "https://*/*"], types: ["main_frame", "sub_frame", "other"] };
// Chromium shows the Cookie and Referer headers only to listeners that ask for extraHeaders;
// Firefox shows them always and knows no such option.
const extraHeaders = api.webRequest.OnSendHeadersOptions?.EXTRA_HEADERS ? ["extraHeaders"] : [];
api.webRequest.onBeforeRequest.addListener((details) => requests.began(details), watched);
api.webRequest.onSendHeaders.addListener((details) => requests.sent(details), watched, [
  "requestHeaders",
  ...extraHeaders,
]);
api.webRequest.onHeadersReceived.addListener((details) => requests.answered(details), watched, ["responseHeaders"]);

function baseName(path) {
  return (path ?? "").split(/[\\/]/).pop();
}

// The cookies the browser holds for the address in the given cookie store.
async function storedCookies(url, storeId) {
  const query = storeId ? { url, storeId } : { url };
  try {
    return await api.cookies.getAll(query);
  } catch {
    // Firefox with first-party isolation insists on a first-party domain; null means any.
    return api.cookies.getAll({ ...query, firstPartyDomain: null });
  }
}

// The Cookie header of a top-level navigation from the page to the address.
async function navigationCookieHeader(url, page, storeId) {
  return cookieHeader(navigationCookies(await storedCookies(url, storeId), { address: url, page }));
}

async function cookieStoreOfTab(tab) {
  if (!tab) {
    return undefined;
  }
  if (tab.cookieStoreId) {
    return tab.cookieStoreId;
  }
  const stores = await api.cookies.getAllCookieStores();
  return stores.find((store) => store.tabIds.includes(tab.id))?.id;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The download's length once the browser knows it: Firefox reports -1 when it announces a
// download and learns the length only later. -1 when still unknown after sizeWaitMs.
async function sizeOnceKnown(item) {
  for (let waited = 0; ; waited += sizePollMs) {
    const [now] = await api.downloads.search({ id: item.id });
    if (now === undefined) {
      return -1;
    }
    if (now.totalBytes > 0) {
      return now.totalBytes;
    }
    if (now.state === "complete") {
      return now.bytesReceived;
    }
    if (now.state !== "in_progress" || waited >= sizeWaitMs) {
      return -1;
    }
    await pause(sizePollMs);
  }
}

// Asks the application to take the download; true when it accepted it.
async function handedOver(item) {
  const url = item.finalUrl || item.url;
  const download = {
    url,
    file: baseName(item.filename),
    referrer: item.referrer ?? "",
    size: item.totalBytes ?? -1,
    method: "",
    incognito: item.incognito === true,
    byThisExtension: item.byExtensionId === api.runtime.id,
  };
  const settings = await loadSettings();
  if (reasonToLeave(download, settings) !== null) {
    return false;
  }
  const request = await requests.take({ url, mime: item.mime, startedAt: Date.parse(item.startTime) || Date.now() });
  download.method = request?.method ?? "";
  if (!(download.size > 0) && request?.size >= 0) {
    download.size = request.size;
  }
  let reason = reasonToLeave(download, settings);
  if (reason === null && !(download.size > 0) && settings.minimumSize > 0) {
    download.size = await sizeOnceKnown(item);
    reason = reasonToLeave(download, settings);
  }
  if (reason !== null) {
    console.info(`Vornakel Downloader leaves ${url} to the browser: ${reason}`);
    return false;
  }
  const answer = await handOver({
    url,
    file: download.file,
    // What the browser sent, its referrer policy applied (often only the origin of another
    // site's page), rather than the page's whole address.
    referrer: request?.referrer ?? download.referrer,
    cookie: request?.cookie ?? (await navigationCookieHeader(url, download.referrer, item.cookieStoreId)),
    userAgent: request?.userAgent ?? navigator.userAgent,
  });
  if (!answer.accepted) {
    console.info(`Vornakel Downloader did not take ${url}: ${answer.reason}`);
  }
  return answer.accepted;
}

async function dropRunningDownload(id) {
  try {
    await api.downloads.cancel(id);
  } catch {
    // it may have completed meanwhile; its state below tells
  }
  const [after] = await api.downloads.search({ id });
  if (after?.state === "complete" && after.exists !== false) {
    await api.downloads.removeFile(id);
  }
  await api.downloads.erase({ id });
}

async function takeRunningDownload(item) {
  try {
    if (await handedOver(item)) {
      await dropRunningDownload(item.id);
    }
  } catch (error) {
    console.error("Vornakel Downloader: a download could not be handed over", error);
  }
}

function takeHeldDownload(item, suggest) {
  (async () => {
    try {
      if (await handedOver(item)) {
        await api.downloads.cancel(item.id);
        await api.downloads.erase({ id: item.id });
      }
    } catch (error) {
      console.error("Vornakel Downloader: a download could not be handed over", error);
    } finally {
      suggest();
    }
  })();
  return true; // suggest() comes later
}

if (api.downloads.onDeterminingFilename) {
  api.downloads.onDeterminingFilename.addListener(takeHeldDownload);
} else {
  api.downloads.onCreated.addListener(takeRunningDownload);
}

// The link menu hands the link over whatever the settings say; when the application does
// not take it, the browser downloads it instead.
async function downloadLink(info, tab) {
  const url = info.linkUrl;
  const referrer = info.frameUrl ?? info.pageUrl ?? "";
  const cookie = await navigationCookieHeader(url, referrer, await cookieStoreOfTab(tab));
  const answer = await handOver({ url, file: "", referrer, cookie, userAgent: navigator.userAgent });
  if (!answer.accepted) {
    console.info(`Vornakel Downloader did not take ${url}: ${answer.reason}`);
    await api.downloads.download({ url });
  }
}

// The options page asks here, so that the browser runs one host at a time.
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (message?.type !== "host-version" || sender.id !== api.runtime.id) {
    return false;
  }
  hostVersion().then(
    (version) => sendResponse({ version }),
    (error) => sendResponse({ error: String(error?.message ?? error) }),
  );
  return true; // sendResponse() comes later
});

async function createLinkMenu() {
  await api.contextMenus.removeAll();
  api.contextMenus.create({
    id: linkMenuId,
    title: "Download with Vornakel Downloader",
    contexts: ["link"],
    targetUrlPatterns: ["http://*/*", "https://*/*"],
  });
}

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === linkMenuId) {
    downloadLink(info, tab).catch((error) =>
      console.error("Vornakel Downloader: the link could not be handed over", error),
    );
  }
});

// The toolbar button switches taking on and off; its icon, badge and title show the state.
function iconSet(state) {
  return Object.fromEntries([16, 32, 48].map((size) => [size, `icons/${state}-${size}.png`]));
}

async function showTakingState() {
  const { takeDownloads } = await loadSettings();
  await api.action.setIcon({ path: iconSet(takeDownloads ? "on" : "off") });
  await api.action.setBadgeBackgroundColor({ color: "#6b7280" });
  await api.action.setBadgeText({ text: takeDownloads ? "" : "off" });
  await api.action.setTitle({
    title: takeDownloads
      ? "Vornakel Downloader takes your downloads (click to leave them to the browser)"
      : "Downloads stay in the browser (click to hand them to Vornakel Downloader)",
  });
}

api.action.onClicked.addListener(async () => {
  const { takeDownloads } = await loadSettings();
  await saveSettings({ takeDownloads: !takeDownloads });
});

api.storage.onChanged.addListener((changes, area) => {
  if (area === "local" && "takeDownloads" in changes) {
    showTakingState();
  }
});

api.runtime.onInstalled.addListener(createLinkMenu);
api.runtime.onStartup.addListener(createLinkMenu);
showTakingState();
