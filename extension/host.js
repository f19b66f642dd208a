// The conversation with the application's native-messaging host. Each request is one
// message and one answer (runtime.sendNativeMessage starts the host for it):
//   {"type":"download","url":…,"file":…,"referrer":…,"cookie":…}
//       → {"accepted":true} or {"accepted":false,"reason":…}
//   {"type":"hello"} → {"type":"hello","version":…}
// The host answers yes only once the application has listed the download, so anything
// but an explicit yes (no host, an error, a refusal, no answer in time) means no.
import { api } from "./browser-api.js";
import { nativeHostName } from "./native-host-name.js";

// Long enough for the host to start the application and have the download listed.
const answerTimeoutMs = 60_000;

function ask(message) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error("Vornakel Downloader did not answer in time")),
      answerTimeoutMs,
    );
  });
  return Promise.race([api.runtime.sendNativeMessage(nativeHostName, message), timeout]).finally(
    () => clearTimeout(timer),
  );
}

// The cookies of a cookies.getAll() answer as one Cookie header value.
export function cookieHeader(cookies) {
  return cookies.map((cookie) => (cookie.name ? `${cookie.name}=${cookie.value}` : cookie.value)).join("; ");
}

// Hands one download over; resolves to { accepted: true } or { accepted: false, reason }.
export async function handOver({ url, file, referrer, cookie }) {
  try {
    const answer = await ask({ type: "download", url, file, referrer, cookie });
    if (answer?.accepted === true) {
      return { accepted: true };
    }
    const reason = typeof answer?.reason === "string" ? answer.reason : "no acceptance in the answer";
    return { accepted: false, reason };
  } catch (error) {
    return { accepted: false, reason: String(error?.message ?? error) };
  }
}

// The host's version when it answers, for the options page; throws when it does not.
export async function hostVersion() {
  const answer = await ask({ type: "hello" });
  if (answer?.type !== "hello" || typeof answer.version !== "string") {
    throw new Error("the helper program gave an unexpected answer");
  }
  return answer.version;
}
