// Which downloads the extension hands over, how it reads the lists typed on its options
// page, and the Cookie header it builds where it did not see the browser's; the modules as
// built, without a browser.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

const built = (module) => import(pathToFileURL(join(process.env.VORNAKEL_EXTENSION_CHROMIUM_DIR, module)).href);
const { parseList, reasonToLeave } = await built("rules.js");
const { cookieHeader, navigationCookies, sameSite } = await built("cookies.js");
const { defaultSettings } = await built("settings.js");

const download = {
  url: "https://files.example.org/reports/q3.zip",
  file: "q3.zip",
  referrer: "https://www.example.org/reports",
  size: 5 * 1024 * 1024,
  method: "GET",
  incognito: false,
  byThisExtension: false,
};

const cases = [
  { name: "an ordinary download is handed over", settings: {}, download: {}, taken: true },
  { name: "nothing is handed over while taking is off", settings: { takeDownloads: false }, download: {}, taken: false },
  { name: "a plain http address is handed over", settings: {}, download: { url: "http://127.0.0.1:8080/a.bin" }, taken: true },
  { name: "an ftp address stays", settings: {}, download: { url: "ftp://example.org/a.bin" }, taken: false },
  { name: "a blob address stays", settings: {}, download: { url: "blob:https://example.org/5d1c" }, taken: false },
  { name: "a data address stays", settings: {}, download: { url: "data:text/plain,hello" }, taken: false },
  { name: "an address that does not parse stays", settings: {}, download: { url: "not an address" }, taken: false },
  { name: "a private window's download stays", settings: {}, download: { incognito: true }, taken: false },
  { name: "a download the extension itself asked for stays", settings: {}, download: { byThisExtension: true }, taken: false },
  { name: "a file below the minimum size stays", settings: { minimumSize: 6 * 1024 * 1024 }, download: {}, taken: false },
  { name: "a file of exactly the minimum size is handed over", settings: { minimumSize: 5 * 1024 * 1024 }, download: {}, taken: true },
  { name: "a file of unknown size is handed over despite a minimum", settings: { minimumSize: 1024 }, download: { size: 0 }, taken: true },
  { name: "a size the browser gives as -1 counts as unknown", settings: { minimumSize: 1024 }, download: { size: -1 }, taken: true },
  { name: "a file type left to the browser stays, whatever its case", settings: { leftFileTypes: ["zip"] }, download: { file: "Q3.ZIP" }, taken: false },
  { name: "another file type is handed over", settings: { leftFileTypes: ["pdf"] }, download: {}, taken: true },
  { name: "a name without extension is handed over", settings: { leftFileTypes: ["zip"] }, download: { file: "README" }, taken: true },
  { name: "a name that only starts with a dot has no type", settings: { leftFileTypes: ["profile"] }, download: { file: ".profile" }, taken: true },
  { name: "a subdomain of a site left to the browser stays", settings: { leftSites: ["example.org"] }, download: {}, taken: false },
  { name: "a download whose page is on a site left to the browser stays", settings: { leftSites: ["www.example.org"] }, download: {}, taken: false },
  { name: "a site that only ends in the same letters is handed over", settings: { leftSites: ["ample.org"] }, download: {}, taken: true },
  { name: "the answer to a POST stays: the application could not repeat it", settings: {}, download: { method: "POST" }, taken: false },
  { name: "the answer to a PUT stays", settings: {}, download: { method: "PUT" }, taken: false },
  { name: "a method in lower case is read as the same", settings: {}, download: { method: "post" }, taken: false },
  { name: "a download whose request was not seen is handed over", settings: {}, download: { method: "" }, taken: true },
];

for (const { name, settings, download: changes, taken } of cases) {
  test(name, () => {
    const reason = reasonToLeave({ ...download, ...changes }, { ...defaultSettings, ...settings });
    if (taken) {
      assert.equal(reason, null);
    } else {
      assert.equal(typeof reason, "string");
    }
  });
}

test("typed lists are split, trimmed, lower-cased and freed of leading dots and wildcards", () => {
  assert.deepEqual(parseList(" PDF, .txt\n*.Example.org  zip,,pdf "), ["pdf", "txt", "example.org", "zip"]);
  assert.deepEqual(parseList("  \n , "), []);
});

test("the Cookie header joins the cookies in their order, a nameless cookie by its value alone", () => {
  assert.equal(cookieHeader([]), "");
  assert.equal(
    cookieHeader([
      { name: "session", value: "a1b2" },
      { name: "", value: "legacy" },
      { name: "theme", value: "dark=1" },
    ]),
    "session=a1b2; legacy; theme=dark=1",
  );
});

test("the reason a POST stays names the method", () => {
  assert.match(reasonToLeave({ ...download, method: "POST" }, defaultSettings), /POST/);
});

test("same site: the same scheme and host, or a host below the other; anything less sure is another site", () => {
  const rows = [
    ["https://example.org/a", "https://example.org/b", true],
    ["https://www.example.org/", "https://example.org/file", true],
    ["https://example.org/", "https://dl.cdn.example.org/file", true],
    ["https://EXAMPLE.org/", "https://example.org/", true],
    ["http://example.org/", "https://example.org/", false],
    ["https://a.example.org/", "https://b.example.org/", false],
    ["https://example.org/", "https://example.com/", false],
    ["https://ample.org/", "https://example.org/", false],
    ["http://127.0.0.2:8080/", "http://127.0.0.1:8080/", false],
    ["http://127.0.0.1:8080/", "http://127.0.0.1:9090/", true],
    ["https://org/", "https://example.org/", false],
    ["not an address", "https://example.org/", false],
  ];
  for (const [first, second, expected] of rows) {
    assert.equal(sameSite(first, second), expected, `${first} and ${second}`);
    assert.equal(sameSite(second, first), expected, `${second} and ${first}`);
  }
});

test("a navigation from another site's page leaves the Strict cookies out; from the same site or no page it has them all", () => {
  const cookies = [
    { name: "session", value: "1", sameSite: "no_restriction" },
    { name: "prefs", value: "2", sameSite: "lax" },
    { name: "legacy", value: "3", sameSite: "unspecified" },
    { name: "keeper", value: "4", sameSite: "strict" },
  ];
  const names = (list) => list.map((cookie) => cookie.name);
  const address = "https://files.example.org/report.bin";
  assert.deepEqual(names(navigationCookies(cookies, { address, page: "https://news.example.com/" })), ["session", "prefs", "legacy"]);
  assert.deepEqual(names(navigationCookies(cookies, { address, page: "https://example.org/reports" })), names(cookies));
  assert.deepEqual(names(navigationCookies(cookies, { address, page: "" })), names(cookies));
});
