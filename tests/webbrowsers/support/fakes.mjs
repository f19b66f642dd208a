// Stand-ins for what the extension's modules get from the browser, for the tests without one:
// a clock whose timers run only when the test moves it, and native-messaging ports.

export class ManualClock {
  #now = 0;
  #timers = new Map();
  #nextId = 1;

  now = () => this.#now;

  setTimeout = (callback, ms) => {
    const id = this.#nextId++;
    this.#timers.set(id, { at: this.#now + Math.max(0, ms), callback });
    return id;
  };

  clearTimeout = (id) => {
    this.#timers.delete(id);
  };

  get pending() {
    return this.#timers.size;
  }

  // Moves the clock on, running each timer that falls due on the way, in order.
  advance(ms) {
    const until = this.#now + ms;
    for (;;) {
      const due = [...this.#timers].filter(([, timer]) => timer.at <= until).sort((a, b) => a[1].at - b[1].at || a[0] - b[0]);
      if (due.length === 0) {
        break;
      }
      const [id, timer] = due[0];
      this.#timers.delete(id);
      this.#now = timer.at;
      timer.callback();
    }
    this.#now = until;
  }
}

class Listeners {
  #listeners = [];
  addListener(listener) {
    this.#listeners.push(listener);
  }
  fire(...values) {
    for (const listener of this.#listeners) {
      listener(...values);
    }
  }
}

// The ports a HostLink opens, through connect(); each records what was posted on it.
export class FakeHost {
  ports = [];
  mostOpen = 0;

  connect = () => {
    const port = new FakePort(this);
    this.ports.push(port);
    this.mostOpen = Math.max(this.mostOpen, this.open().length);
    return port;
  };

  open() {
    return this.ports.filter((port) => port.connected);
  }

  get latest() {
    return this.ports.at(-1);
  }
}

class FakePort {
  onMessage = new Listeners();
  onDisconnect = new Listeners();
  posted = [];
  connected = true;
  closedByExtension = false;

  postMessage(message) {
    if (!this.connected) {
      throw new Error("Attempting to use a disconnected port object");
    }
    this.posted.push(structuredClone(message));
  }

  disconnect() {
    this.connected = false;
    this.closedByExtension = true;
  }

  // The host's side: an answer, or the host going away (with Firefox's error on the port).
  answer(message) {
    this.onMessage.fire(message);
  }

  end(reason = "The helper ended") {
    this.connected = false;
    this.error = new Error(reason);
    this.onDisconnect.fire(this);
  }
}
