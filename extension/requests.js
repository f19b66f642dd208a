// What the browser's own requests were, remembered for a short while, so that a download can
// be tied to the request that brought it: its method (a download the application cannot
// repeat stays in the browser), the Cookie, Referer and User-Agent headers it carried, and the
// length its answer announced. No browser API here: the background script feeds it the webRequest
// events, and the unit tests feed it their own.
//
// Neither browser names the request of a download (nor its tab), so a download is tied to one
// by its address and time: the request whose final answer (not a redirect) came for the same
// address, no later than the download started; of several, the latest. Firefox reports a
// download before the webRequest events of its request (about 0.1 s, more under load), so
// take() waits for them a while; Chromium reports them first. A request that is never tied to
// a download is forgotten after `lifetimeMs`, and at most `capacity` are kept.

export const requestMemoryDefaults = Object.freeze({
  lifetimeMs: 120_000,
  capacity: 2000,
  // How long a download waits for its request's events.
  waitMs: 3000,
  // Answers this much older than the download may belong to an earlier look at the same
  // address: they are taken only when no newer one comes within waitMs.
  recentMs: 10_000,
  // The clocks of both events are the browser's, but rounded differently.
  slackMs: 1000,
});

// The address without its fragment, which no request carries.
export function addressKey(url) {
  const hash = url.indexOf("#");
  return hash >= 0 ? url.slice(0, hash) : url;
}

// The value of a header in webRequest's list of { name, value } (or binaryValue), or null.
export function headerValue(headers, name) {
  const wanted = name.toLowerCase();
  const values = (headers ?? [])
    .filter((header) => header.name.toLowerCase() === wanted)
    .map((header) => header.value ?? String.fromCharCode(...(header.binaryValue ?? [])));
  return values.length > 0 ? values.join(name.toLowerCase() === "cookie" ? "; " : ", ") : null;
}

function mediaType(contentType) {
  return (contentType ?? "").split(";")[0].trim().toLowerCase();
}

const isRedirect = (status) => status >= 300 && status < 400 && status !== 304;

export class RequestMemory {
  #entries = new Map(); // requestId -> entry, the least recently heard of first
  #byAddress = new Map(); // address key -> Set of requestIds
  #waiters = new Map(); // address key -> Set of waiting take()s
  #now;
  #timers;
  #options;

  constructor({ now = () => Date.now(), timers = globalThis, ...options } = {}) {
    this.#now = now;
    this.#timers = timers;
    this.#options = { ...requestMemoryDefaults, ...options };
  }

  get size() {
    return this.#entries.size;
  }

  // webRequest.onBeforeRequest: a request begins, or goes on at a redirect's new address
  // (with the method the redirect gives it: a POST answered by 303 goes on as a GET).
  began({ requestId, url, method }) {
    const entry = this.#touch(requestId, url);
    Object.assign(entry, { method, requestHeaders: null, answer: null });
  }

  // webRequest.onSendHeaders: the headers as they went out.
  sent({ requestId, url, method, requestHeaders }) {
    const entry = this.#touch(requestId, url);
    entry.method = method;
    entry.requestHeaders = requestHeaders ?? null;
  }

  // webRequest.onHeadersReceived: an answer; a redirect's is not the final one.
  answered({ requestId, url, method, statusCode, responseHeaders, timeStamp }) {
    if (isRedirect(statusCode)) {
      return;
    }
    const entry = this.#touch(requestId, url);
    entry.method = method ?? entry.method;
    const length = Number(headerValue(responseHeaders, "content-length") ?? "-1");
    entry.answer = {
      at: timeStamp ?? this.#now(),
      status: statusCode,
      size: Number.isSafeInteger(length) && length >= 0 ? length : -1,
      mime: mediaType(headerValue(responseHeaders, "content-type")),
    };
    for (const waiter of this.#waiters.get(addressKey(url)) ?? []) {
      waiter.check(false);
    }
  }

  // The facts of the request that brought a download, or null when none was seen; the
  // request is forgotten then. download: { url, mime, startedAt (ms) }.
  take(download) {
    const key = addressKey(download.url);
    return new Promise((resolve) => {
      const waiter = {
        check: (final) => {
          const found = this.#best(key, download, !final);
          if (found === null && !final) {
            return;
          }
          this.#timers.clearTimeout(waiter.timer);
          const waiting = this.#waiters.get(key);
          waiting?.delete(waiter);
          if (waiting?.size === 0) {
            this.#waiters.delete(key);
          }
          resolve(found === null ? null : this.#consume(found));
        },
      };
      if (!this.#waiters.has(key)) {
        this.#waiters.set(key, new Set());
      }
      this.#waiters.get(key).add(waiter);
      waiter.timer = this.#timers.setTimeout(() => waiter.check(true), this.#options.waitMs);
      waiter.check(false);
    });
  }

  #best(key, { mime, startedAt }, recentOnly) {
    const wantedMime = mediaType(mime);
    const latestAnswer = startedAt + this.#options.slackMs;
    const earliestAnswer = recentOnly ? startedAt - this.#options.recentMs : -Infinity;
    let best = null;
    for (const requestId of this.#byAddress.get(key) ?? []) {
      const answer = this.#entries.get(requestId).answer;
      if (answer === null || answer.at > latestAnswer || answer.at < earliestAnswer) {
        continue;
      }
      if (wantedMime !== "" && answer.mime !== "" && wantedMime !== answer.mime) {
        continue;
      }
      if (best === null || answer.at >= best.answer.at) {
        best = { requestId, answer };
      }
    }
    return best === null ? null : best.requestId;
  }

  #consume(requestId) {
    const entry = this.#entries.get(requestId);
    this.#forget(requestId);
    const headers = entry.requestHeaders;
    // A request's headers as the extension sees them always name the browser; a list without
    // a User-Agent is not what went out (Chromium shows none for some downloads it starts).
    const userAgent = headerValue(headers, "user-agent");
    const seen = userAgent !== null;
    return {
      method: (entry.method ?? "").toUpperCase(),
      cookie: seen ? (headerValue(headers, "cookie") ?? "") : null,
      referrer: seen ? (headerValue(headers, "referer") ?? "") : null,
      userAgent: seen ? userAgent : null,
      size: entry.answer.size,
    };
  }

  // The entry of a request, at its (new) address and moved to the end of the age order; what
  // is too old or too many is dropped from the front.
  #touch(requestId, url) {
    const now = this.#now();
    let entry = this.#entries.get(requestId);
    if (entry) {
      this.#entries.delete(requestId);
    } else {
      entry = { key: null, method: "", requestHeaders: null, answer: null };
    }
    const key = addressKey(url);
    if (entry.key !== key) {
      this.#byAddress.get(entry.key)?.delete(requestId);
      if (this.#byAddress.get(entry.key)?.size === 0) {
        this.#byAddress.delete(entry.key);
      }
      if (!this.#byAddress.has(key)) {
        this.#byAddress.set(key, new Set());
      }
      this.#byAddress.get(key).add(requestId);
      Object.assign(entry, { key, requestHeaders: null, answer: null });
    }
    entry.heardAt = now;
    this.#entries.set(requestId, entry);
    for (const [id, oldest] of this.#entries) {
      const tooMany = this.#entries.size > this.#options.capacity;
      if (!tooMany && now - oldest.heardAt <= this.#options.lifetimeMs) {
        break;
      }
      this.#forget(id);
    }
    return entry;
  }

  #forget(requestId) {
    const key = this.#entries.get(requestId)?.key;
    this.#entries.delete(requestId);
    const ids = this.#byAddress.get(key);
    ids?.delete(requestId);
    if (ids?.size === 0) {
      this.#byAddress.delete(key);
    }
  }
}
