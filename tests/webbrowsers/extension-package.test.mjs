// The extension as built: both folders complete, the Firefox package holding the Firefox
// folder, and the ids that the host manifests allow being the extension's own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { test } from "node:test";

const env = process.env;
const folders = { firefox: env.VORNAKEL_EXTENSION_FIREFOX_DIR, chromium: env.VORNAKEL_EXTENSION_CHROMIUM_DIR };
const manifest = (browser) => JSON.parse(readFileSync(join(folders[browser], "manifest.json"), "utf8"));

function filesIn(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(folder, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

// Every file the manifest names, and every file that the scripts and pages load.
function referencedFiles(browser) {
  const m = manifest(browser);
  const named = [
    ...(m.background.scripts ?? [m.background.service_worker]),
    m.options_ui.page,
    ...Object.values(m.icons),
    ...Object.values(m.action.default_icon),
  ];
  const loaded = [];
  for (const file of filesIn(folders[browser])) {
    const text = file.endsWith(".js") || file.endsWith(".html") ? readFileSync(join(folders[browser], file), "utf8") : "";
    const references = [...text.matchAll(/(?:from\s+|src=|href=)"(\.?\/?[\w./-]+\.(?:js|css))"/g)].map((match) => match[1]);
    loaded.push(...references.map((reference) => join(dirname(file), reference)));
  }
  return [...named, ...loaded];
}

for (const browser of Object.keys(folders)) {
  test(`every file the ${browser} extension names or loads is in its folder`, () => {
    for (const file of referencedFiles(browser)) {
      assert.ok(existsSync(join(folders[browser], file)), `${file} is missing`);
    }
  });

  test(`the ${browser} extension carries the application's version and the native host's name`, () => {
    assert.equal(manifest(browser).version, env.VORNAKEL_VERSION);
    const nameModule = readFileSync(join(folders[browser], "native-host-name.js"), "utf8");
    assert.match(nameModule, new RegExp(`"${env.VORNAKEL_NATIVE_HOST_NAME.replaceAll(".", "\\.")}"`));
  });
}

test("the Firefox package holds the Firefox folder, manifest at its root", () => {
  const listing = execFileSync(
    "python3",
    ["-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", env.VORNAKEL_EXTENSION_XPI],
  )
    .toString()
    .split("\n")
    .filter((line) => line !== "")
    .sort();
  assert.deepEqual(listing, filesIn(folders.firefox));
});

test("the Firefox host manifest allows the extension's gecko id", () => {
  assert.equal(manifest("firefox").browser_specific_settings.gecko.id, env.VORNAKEL_FIREFOX_EXTENSION_ID);
  const host = JSON.parse(readFileSync(env.VORNAKEL_HOST_MANIFEST_FIREFOX, "utf8"));
  assert.equal(host.name, env.VORNAKEL_NATIVE_HOST_NAME);
  assert.equal(host.type, "stdio");
  assert.deepEqual(host.allowed_extensions, [env.VORNAKEL_FIREFOX_EXTENSION_ID]);
});

test("the Chromium host manifest allows the id that the extension's key gives", () => {
  const der = Buffer.from(manifest("chromium").key, "base64");
  const id = [...createHash("sha256").update(der).digest("hex").slice(0, 32)]
    .map((digit) => String.fromCharCode("a".charCodeAt(0) + parseInt(digit, 16)))
    .join("");
  assert.equal(id, env.VORNAKEL_CHROMIUM_EXTENSION_ID);
  const host = JSON.parse(readFileSync(env.VORNAKEL_HOST_MANIFEST_CHROMIUM, "utf8"));
  assert.equal(host.name, env.VORNAKEL_NATIVE_HOST_NAME);
  assert.equal(host.type, "stdio");
  assert.deepEqual(host.allowed_origins, [`chrome-extension://${id}/`]);
});
