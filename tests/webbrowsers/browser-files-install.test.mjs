// Where cmake --install puts what the browsers need: the native host's manifests, naming the
// installed host, and the extension, under the prefix or, for the prefix /usr, in the
// browsers' system folders. Installs into a staging folder (DESTDIR).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

const env = process.env;
const stagingRoot = mkdtempSync(join(tmpdir(), "vornakel-install-"));
after(() => rmSync(stagingRoot, { recursive: true, force: true }));

const hostName = env.VORNAKEL_NATIVE_HOST_NAME;
const firefoxApplication = "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}";

function install(prefix) {
  const destdir = join(stagingRoot, prefix.replaceAll("/", "_"));
  execFileSync(env.CMAKE_COMMAND, ["--install", env.VORNAKEL_BINARY_DIR, "--prefix", prefix], {
    env: { ...env, DESTDIR: destdir },
    stdio: ["ignore", "ignore", "inherit"],
  });
  return (path) => join(destdir, path);
}

const layouts = [
  {
    name: "under a prefix of its own, everything stays below the prefix",
    prefix: "/opt/vornakel",
    firefoxDir: "/opt/vornakel/lib/mozilla",
    chromiumHostDirs: ["/opt/vornakel/etc/chromium", "/opt/vornakel/etc/opt/chrome"],
  },
  {
    name: "with the prefix /usr, the files go where Debian's browsers read them",
    prefix: "/usr",
    firefoxDir: "/usr/lib/mozilla",
    chromiumHostDirs: ["/etc/chromium", "/etc/opt/chrome"],
  },
];

for (const layout of layouts) {
  test(layout.name, () => {
    const staged = install(layout.prefix);
    const firefoxHost = JSON.parse(
      readFileSync(staged(`${layout.firefoxDir}/native-messaging-hosts/${hostName}.json`), "utf8"),
    );
    // The host's place in the installed bundle, beside the installed application.
    const hostPath = firefoxHost.path;
    const inBundle = "/Vornakel Downloader.app/Contents/Resources/vornakel-native-host";
    assert.ok(hostPath.startsWith(`${layout.prefix}/`) && hostPath.endsWith(inBundle), hostPath);
    const bundle = hostPath.slice(0, -inBundle.length) + "/Vornakel Downloader.app";
    accessSync(staged(`${bundle}/Contents/MacOS/VornakelDownloader`), constants.X_OK);
    assert.deepEqual(firefoxHost.allowed_extensions, [env.VORNAKEL_FIREFOX_EXTENSION_ID]);
    for (const dir of layout.chromiumHostDirs) {
      const chromiumHost = JSON.parse(readFileSync(staged(`${dir}/native-messaging-hosts/${hostName}.json`), "utf8"));
      assert.equal(chromiumHost.path, hostPath);
      assert.deepEqual(chromiumHost.allowed_origins, [`chrome-extension://${env.VORNAKEL_CHROMIUM_EXTENSION_ID}/`]);
    }
    if (env.VORNAKEL_TEST_NATIVE_HOST) {
      accessSync(staged(hostPath), constants.X_OK);
    }

    const xpi = staged(`${layout.firefoxDir}/extensions/${firefoxApplication}/${env.VORNAKEL_FIREFOX_EXTENSION_ID}.xpi`);
    assert.ok(readFileSync(xpi).equals(readFileSync(env.VORNAKEL_EXTENSION_XPI)), "the Firefox package");
    const chromiumDir = staged(`${layout.prefix}/share/vornakel/chromium-extension`);
    assert.ok(
      readFileSync(join(chromiumDir, "manifest.json")).equals(
        readFileSync(join(env.VORNAKEL_EXTENSION_CHROMIUM_DIR, "manifest.json")),
      ),
      "the unpacked Chromium extension",
    );
    assert.ok(existsSync(join(chromiumDir, "background.js")));
  });
}
