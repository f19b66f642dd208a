// Waiting for what a browser does in its own time.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Asks check() every 100 ms until it returns true; fails with its last other answer, shown as
// JSON, once timeoutMs have passed.
export async function eventually(check, what, timeoutMs = 20_000) {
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
    await pause(100);
  }
}

// Whether the file holds exactly these bytes.
export function holds(path, body) {
  return existsSync(path) && readFileSync(path).equals(body);
}
