// What answers the extension in a test case: the program that the host manifest names, the
// environment the browser hands it, and where the downloads it takes end up.
//
// A receiver is { command, environment, receivedDir, messages(), stop() }:
//   command      the program the browser starts as the native host
//   environment  added to the browser's environment (so also the host's and the application's)
//   receivedDir  where a download that the application took is written
//   messages()   the download messages the host received, or null when it cannot tell
//   stop()       ends what the receiver started
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const standInScript = join(dirname(fileURLToPath(import.meta.url)), "..", "fixtures", "stand-in-host.mjs");

function shellQuoted(text) {
  return `'${text.replaceAll("'", "'\\''")}'`;
}

// The test fixture in place of the application's host. answer is "accept", "refuse", "silent"
// or "alternate"; with fetchLikeTheApplication it downloads what it accepts, as the application
// would; withoutIds answers as an older host does, shuffle out of order, dropAfter ends the
// first stand-in without answering its N-th download (see stand-in-host.mjs). Every stand-in
// the case's browser starts writes its pid into the case's folder, and notes any earlier one
// still running when it starts.
export function standInHost(caseDir, { answer, fetchLikeTheApplication = false, withoutIds = false, shuffle = false, dropAfter = 0 }) {
  const record = join(caseDir, "host-messages.jsonl");
  const receivedDir = join(caseDir, "received");
  const pidDir = join(caseDir, "host-pids");
  mkdirSync(receivedDir, { recursive: true });
  mkdirSync(pidDir, { recursive: true });
  const command = join(caseDir, "stand-in-host");
  const options = ["--record", record, "--answer", answer, "--pid-dir", pidDir];
  if (fetchLikeTheApplication) {
    options.push("--fetch-into", receivedDir);
  }
  if (withoutIds) {
    options.push("--without-ids");
  }
  if (shuffle) {
    options.push("--shuffle");
  }
  if (dropAfter > 0) {
    options.push("--drop-after", String(dropAfter));
  }
  const words = [process.execPath, standInScript, ...options].map(shellQuoted).join(" ");
  writeFileSync(command, `#!/bin/sh\nexec ${words} -- "$@"\n`, { mode: 0o755 });
  // Whole lines only: a stand-in may be appending the last one while the test reads.
  const entries = () =>
    existsSync(record)
      ? readFileSync(record, "utf8")
          .split("\n")
          .slice(0, -1)
          .filter((line) => line !== "")
          .map((line) => JSON.parse(line))
      : [];
  return {
    command,
    environment: {},
    receivedDir,
    messages: () =>
      entries()
        .map((entry) => entry.message)
        .filter((message) => message?.type === "download"),
    // The answer made for each id, as the application would have listed it or not.
    answers: () => new Map(entries().filter((entry) => entry.answer).map((entry) => [entry.id, entry.answer])),
    // The pids of the stand-ins started, and those of any found still running at another's start.
    processes: () => readdirSync(pidDir).map(Number),
    overlaps: () => entries().filter((entry) => entry.othersAlive),
    stop: async () => {},
  };
}

// A session bus of the case's own, listening on a socket in the case's folder.
async function startPrivateBus(caseDir) {
  const daemon = spawn(
    "dbus-daemon",
    ["--session", "--nofork", "--nopidfile", "--print-address=1", `--address=unix:path=${join(caseDir, "bus")}`],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const address = await new Promise((resolve, reject) => {
    let output = "";
    daemon.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("\n")) {
        resolve(output.split("\n")[0]);
      }
    });
    daemon.on("error", reject);
    daemon.on("exit", (code) => reject(new Error(`dbus-daemon ended with status ${code}`)));
  });
  return {
    address,
    ownerPid(name) {
      try {
        const reply = execFileSync(
          "dbus-send",
          ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
           "org.freedesktop.DBus.GetConnectionUnixProcessID", `string:${name}`],
          { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ["ignore", "pipe", "ignore"] },
        ).toString();
        return Number(/uint32 (\d+)/.exec(reply)?.[1]) || null;
      } catch {
        return null; // nobody owns the name
      }
    },
    stop: () => daemon.kill(),
  };
}

async function endProcess(pid) {
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  for (let waited = 0; waited < 5000; waited += 100) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
  }
  process.kill(pid, "SIGKILL");
}

// The application's real host (VORNAKEL_TEST_NATIVE_HOST, inside the application's bundle),
// which starts the real application on a session bus of the case's own, with settings that
// save downloads into the case's folder.
export async function realApplication(caseDir) {
  const receivedDir = join(caseDir, "received");
  const configDir = join(caseDir, "config");
  const runtimeDir = join(caseDir, "runtime");
  const settingsDir = join(configDir, process.env.VORNAKEL_BUNDLE_ID);
  mkdirSync(receivedDir, { recursive: true });
  mkdirSync(settingsDir, { recursive: true });
  mkdirSync(runtimeDir, { mode: 0o700 });
  writeFileSync(
    join(settingsDir, "settings.json"),
    JSON.stringify({
      defaultTargetFolder: receivedDir,
      autoStart: true,
      notificationStart: false,
      notificationDone: false,
      notificationError: false,
    }),
  );
  const bus = await startPrivateBus(caseDir);
  return {
    command: process.env.VORNAKEL_TEST_NATIVE_HOST,
    environment: {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      XDG_CONFIG_HOME: configDir,
      XDG_RUNTIME_DIR: runtimeDir,
      QT_QPA_PLATFORM: "offscreen",
    },
    receivedDir,
    messages: () => null,
    stop: async () => {
      const pid = bus.ownerPid(process.env.VORNAKEL_BUNDLE_ID);
      if (pid) {
        await endProcess(pid);
      }
      bus.stop();
    },
  };
}

// The receiver of the cases that go all the way to the application: the real host and
// application when the build has them, otherwise the stand-in host downloading in its place.
export function applicationReceiver(caseDir) {
  return process.env.VORNAKEL_TEST_NATIVE_HOST
    ? realApplication(caseDir)
    : standInHost(caseDir, { answer: "accept", fetchLikeTheApplication: true });
}
