// Takes the browser's downloads over for Vornakel Downloader. For each new download that
// the settings allow, the extension asks the native host to hand it to the application;
// only when the host says the application accepted it does the extension drop the
// browser's copy. In every other case the browser's download goes on untouched.
//
// The two browsers need different timing:
// - Firefox has no way to hold a download, so it goes on downloading while the host is
//   asked; after a yes the download is cancelled, its file removed when it had already
//   completed, and its entry erased.
// - Chromium holds a download in onDeterminingFilename until suggest() is called, so the
//   listener asks the host first, cancels and erases after a yes, and suggests only then.
import { api } from "./browser-api.js";
import { cookieHeader, handOver } from "./host.js";
import { reasonToLeave } from "./rules.js";
import { loadSettings, saveSettings } from "./settings.js";

const linkMenuId = "download-link";

function baseName(path) {
  return (path ?? "").split(/[\\/]/).pop();
}

// The Cookie header the browser would send for the address from the given cookie store.
async function cookieFor(url, storeId) {
  const query = storeId ? { url, storeId } : { url };
  let cookies;
  try {
    cookies = await api.cookies.getAll(query);
  } catch {
    // Firefox with first-party isolation insists on a first-party domain; null means any.
    cookies = await api.cookies.getAll({ ...query, firstPartyDomain: null });
  }
  return cookieHeader(cookies);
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

// Asks the application to take the download; true when it accepted it.
async function handedOver(item) {
  const url = item.finalUrl || item.url;
  const download = {
    url,
    file: baseName(item.filename),
    referrer: item.referrer ?? "",
    size: item.totalBytes ?? 0,
    incognito: item.incognito === true,
    byThisExtension: item.byExtensionId === api.runtime.id,
  };
  if (reasonToLeave(download, await loadSettings()) !== null) {
    return false;
  }
  const cookie = await cookieFor(url, item.cookieStoreId);
  const answer = await handOver({ url, file: download.file, referrer: download.referrer, cookie });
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
  const cookie = await cookieFor(url, await cookieStoreOfTab(tab));
  const answer = await handOver({ url, file: "", referrer, cookie });
  if (!answer.accepted) {
    console.info(`Vornakel Downloader did not take ${url}: ${answer.reason}`);
    await api.downloads.download({ url });
  }
}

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
