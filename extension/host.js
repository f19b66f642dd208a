// The conversation with the application's native-messaging host. The extension keeps one
// port (runtime.connectNative, so one host process) open while there is something to say,
// and closes it after `idleMs` with nothing waiting:
//   {"type":"download","id":…,"url":…,"file":…,"referrer":…,"cookie":…,"userAgent":…}
//       → {"id":…,"accepted":true} or {"id":…,"accepted":false,"reason":…}
//   {"type":"hello","id":…} → {"type":"hello","id":…,"version":…}
// Each message has an id of its own, which its answer echoes; answers may come in any order.
// An answer without an id (an older host, which answers strictly in order) belongs to the
// oldest message still unanswered. At most `maxInFlight` messages are unanswered at a time;
// the rest wait their turn.
//
// The host answers yes only once the application has listed the download, so anything but an
// explicit yes (no host, an error, a refusal, no answer in time) means no. When the port
// closes under a message, the message is sent once more, with the same id, on a new port (the
// application answers a repeated id with its first answer); a second loss is a no.
import { api } from "./browser-api.js";
import { nativeHostName } from "./native-host-name.js";

export const hostLinkDefaults = Object.freeze({
  maxInFlight: 32,
  // Long enough for the host to start the application and have the download listed.
  answerTimeoutMs: 60_000,
  idleMs: 3000,
  attempts: 2,
});

class Conversation {
  constructor(message, resolve, reject) {
    this.message = message;
    this.resolve = resolve;
    this.reject = reject;
    this.attempts = 0;
    this.timer = undefined;
  }
}

export class HostLink {
  #connect;
  #timers;
  #newId;
  #options;
  #waiting = []; // conversations not sent yet, or to be sent again, in order
  #port = null; // { port, unanswered: conversations in the order they were sent }
  #idleTimer = undefined;

  // connect() returns a new port; it is the browser's runtime.connectNative outside tests.
  constructor(connect, { timers = globalThis, newId = () => crypto.randomUUID(), ...options } = {}) {
    this.#connect = connect;
    this.#timers = timers;
    this.#newId = newId;
    this.#options = { ...hostLinkDefaults, ...options };
  }

  // Sends the message with an id of its own; resolves to the host's answer, rejects with the
  // reason when there is none.
  ask(message) {
    return new Promise((resolve, reject) => {
      this.#waiting.push(new Conversation({ ...message, id: this.#newId() }, resolve, reject));
      this.#pump();
    });
  }

  #pump() {
    this.#timers.clearTimeout(this.#idleTimer);
    this.#idleTimer = undefined;
    while (this.#waiting.length > 0 && (this.#port?.unanswered.length ?? 0) < this.#options.maxInFlight) {
      const link = this.#port ?? this.#open();
      if (link === null) {
        return; // every waiting conversation has been answered with the failure
      }
      const conversation = this.#waiting.shift();
      conversation.attempts += 1;
      link.unanswered.push(conversation);
      conversation.timer = this.#timers.setTimeout(() => this.#timedOut(link, conversation), this.#options.answerTimeoutMs);
      try {
        link.port.postMessage(conversation.message);
      } catch (error) {
        this.#giveUp(link, String(error?.message ?? error));
      }
    }
    if (this.#port !== null && this.#port.unanswered.length === 0 && this.#waiting.length === 0) {
      const link = this.#port;
      this.#idleTimer = this.#timers.setTimeout(() => this.#close(link), this.#options.idleMs);
    }
  }

  #open() {
    let port;
    try {
      port = this.#connect();
    } catch (error) {
      const reason = String(error?.message ?? error);
      for (const conversation of this.#waiting.splice(0)) {
        conversation.reject(new Error(reason));
      }
      return null;
    }
    const link = { port, unanswered: [] };
    this.#port = link;
    port.onMessage.addListener((answer) => this.#answered(link, answer));
    port.onDisconnect.addListener((closed) => {
      // Chromium tells why in runtime.lastError, Firefox in the port's error.
      const reason = closed?.error?.message ?? api?.runtime?.lastError?.message;
      this.#lost(link, reason ?? "Vornakel Downloader's helper program ended before it answered");
    });
    return link;
  }

  #answered(link, answer) {
    const id = answer?.id;
    const index = typeof id === "string" ? link.unanswered.findIndex((c) => c.message.id === id) : 0;
    if (index < 0 || link.unanswered.length === 0) {
      return; // an answer to nothing asked, or asked and given up on
    }
    const [conversation] = link.unanswered.splice(index, 1);
    this.#timers.clearTimeout(conversation.timer);
    conversation.resolve(answer);
    if (link === this.#port) {
      this.#pump();
    }
  }

  // A message unanswered for too long: the host is stuck. The message is not asked again (it
  // had its time); what else the host still owes is, on a new port.
  #timedOut(link, conversation) {
    link.unanswered.splice(link.unanswered.indexOf(conversation), 1);
    conversation.reject(new Error("Vornakel Downloader did not answer in time"));
    this.#close(link);
    this.#giveUp(link, "Vornakel Downloader did not answer in time");
    this.#pump();
  }

  #lost(link, reason) {
    this.#giveUp(link, reason);
    this.#pump();
  }

  // The port is gone: what it owes is sent again while it has attempts left, else answered no.
  #giveUp(link, reason) {
    if (this.#port === link) {
      this.#port = null;
    }
    const again = [];
    for (const conversation of link.unanswered.splice(0)) {
      this.#timers.clearTimeout(conversation.timer);
      if (conversation.attempts < this.#options.attempts) {
        again.push(conversation);
      } else {
        conversation.reject(new Error(reason));
      }
    }
    this.#waiting.unshift(...again);
  }

  #close(link) {
    try {
      link.port.disconnect();
    } catch {
      // closed already
    }
    if (this.#port === link && link.unanswered.length === 0) {
      this.#port = null;
    }
  }
}

const link = new HostLink(() => api.runtime.connectNative(nativeHostName));

// Hands one download over; resolves to { accepted: true } or { accepted: false, reason }.
export async function handOver({ url, file, referrer, cookie, userAgent }) {
  try {
    const answer = await link.ask({ type: "download", url, file, referrer, cookie, userAgent });
    if (answer?.accepted === true) {
      return { accepted: true };
    }
    const reason = typeof answer?.reason === "string" ? answer.reason : "no acceptance in the answer";
    return { accepted: false, reason };
  } catch (error) {
    return { accepted: false, reason: String(error?.message ?? error) };
  }
}

// The host's version when it answers; throws when it does not.
export async function hostVersion() {
  const answer = await link.ask({ type: "hello" });
  if (answer?.type !== "hello" || typeof answer.version !== "string") {
    throw new Error("the helper program gave an unexpected answer");
  }
  return answer.version;
}
