// Which downloads are handed to the application and which stay in the browser. Pure
// functions of a download's facts and the settings, without any browser API, so that the
// background script, the options page and the unit tests share them.

const handedOverSchemes = new Set(["http:", "https:"]);

// The extension of a file name, lower case and without the dot; "" when it has none.
export function fileTypeOf(fileName) {
  const base = fileName.split(/[\\/]/).pop() ?? "";
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : "";
}

export function hostOf(address) {
  try {
    return new URL(address).hostname.toLowerCase();
  } catch {
    return "";
  }
}

// A list typed by the user: entries separated by commas, blanks or line breaks, each
// trimmed and lower-cased; a leading "*." or "." is dropped ("*.example.org" and ".pdf"
// mean "example.org" and "pdf"). Duplicates are dropped, the order is kept.
export function parseList(text) {
  const entries = text
    .split(/[\s,]+/)
    .map((entry) => entry.trim().toLowerCase().replace(/^\*?\./, ""))
    .filter((entry) => entry.length > 0);
  return [...new Set(entries)];
}

// A site covers its own host name and every subdomain of it.
export function siteCovers(site, host) {
  return host === site || host.endsWith(`.${site}`);
}

// Why a download stays in the browser, or null when it is handed over.
//   download: { url, file, referrer, size, method, incognito, byThisExtension }
//   size is the announced length in bytes; 0 or less when it is not known (yet).
//   method is that of the browser's final request for it; "" when no request was seen.
// The application fetches a download again with a GET of its address, so a download whose
// final request was anything else (a form sent with POST) stays; a POST answered by a 303
// redirect went on as a GET and is handed over.
export function reasonToLeave(download, settings) {
  if (download.byThisExtension) {
    return "the extension itself asked the browser for this download";
  }
  if (!settings.takeDownloads) {
    return "taking downloads is switched off";
  }
  if (download.incognito) {
    return "downloads of private windows stay private";
  }
  let scheme = "";
  try {
    scheme = new URL(download.url).protocol;
  } catch {
    // an address that does not parse is left to the browser below
  }
  if (!handedOverSchemes.has(scheme)) {
    return "only http and https addresses are handed over";
  }
  const method = (download.method ?? "").toUpperCase();
  if (method !== "" && method !== "GET") {
    return `the browser's request was a ${method}, which the application cannot repeat`;
  }
  if (download.size > 0 && download.size < settings.minimumSize) {
    return "smaller than the minimum size";
  }
  const type = fileTypeOf(download.file);
  if (type !== "" && settings.leftFileTypes.includes(type)) {
    return `files of type ${type} are left to the browser`;
  }
  const hosts = [hostOf(download.url), hostOf(download.referrer)].filter((host) => host !== "");
  const site = settings.leftSites.find((entry) => hosts.some((host) => siteCovers(entry, host)));
  if (site !== undefined) {
    return `downloads from ${site} are left to the browser`;
  }
  return null;
}
