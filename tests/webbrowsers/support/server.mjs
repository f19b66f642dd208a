// The web site of the browser tests, on 127.0.0.1 and a free port. Its page sets a session
// cookie (HttpOnly, so only the browser and its extensions see it) and links to three files:
//   /go/report   redirects to /files/report, served as an attachment named "Quarterly report.bin"
//   /files/data  a CSV file, linked with download="measurements.csv"
//   /files/slow  an attachment named "Slow archive.bin", sent slowly to its first requester (the
//                browser), so that the browser is still downloading when the extension hears back
// The files answer 403 to a request without the session cookie, as a site behind a login
// does. Every request to /files/ is recorded with its Cookie and Referer headers.
import { createHash, randomBytes } from "node:crypto";
import { createServer } from "node:http";

export const sessionCookie = { name: "session", value: randomBytes(12).toString("hex") };
// A cookie for another path, which must not travel with the files.
const otherPathCookie = "elsewhere=1; Path=/elsewhere";

// A deterministic, incompressible body of the given length.
function bytes(seed, length) {
  const chunks = [];
  for (let block = 0; chunks.length * 32 < length; block++) {
    chunks.push(createHash("sha256").update(`${seed}:${block}`).digest());
  }
  return Buffer.concat(chunks).subarray(0, length);
}

export const files = {
  report: {
    link: "attachment",
    name: "Quarterly report.bin",
    path: "/files/report",
    body: bytes("report", 384 * 1024 + 17),
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": 'attachment; filename="Quarterly report.bin"',
    },
  },
  data: {
    link: "named",
    name: "measurements.csv",
    path: "/files/data",
    body: Buffer.concat([Buffer.from("when,what,value\n2026-01-02,température,21.5\n"), bytes("data", 4096)]),
    headers: { "Content-Type": "text/csv; charset=utf-8" },
  },
  slow: {
    link: "slow",
    name: "Slow archive.bin",
    path: "/files/slow",
    body: bytes("slow", 2 * 1024 * 1024),
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": 'attachment; filename="Slow archive.bin"',
    },
    slowFirstRequest: true,
  },
};

const slowPiece = 64 * 1024;
const slowIntervalMs = 100; // 2 MiB in about 3 s

function sendSlowly(response, body) {
  let offset = 0;
  const timer = setInterval(() => {
    if (response.destroyed || offset >= body.length) {
      clearInterval(timer);
      response.end();
      return;
    }
    response.write(body.subarray(offset, offset + slowPiece));
    offset += slowPiece;
  }, slowIntervalMs);
}

const page = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Files</title></head><body>
<p><a id="attachment" href="/go/report">The quarterly report</a></p>
<p><a id="named" href="${files.data.path}" download="${files.data.name}">The measurements</a></p>
<p><a id="slow" href="${files.slow.path}">The slow archive</a></p>
</body></html>
`;

function hasSession(request) {
  const pairs = (request.headers.cookie ?? "").split(/;\s*/);
  return pairs.includes(`${sessionCookie.name}=${sessionCookie.value}`);
}

export async function startServer() {
  const requests = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path === "/page") {
      response.writeHead(200, {
        "Content-Type": "text/html; charset=utf-8",
        "Set-Cookie": [`${sessionCookie.name}=${sessionCookie.value}; Path=/; HttpOnly`, otherPathCookie],
      });
      response.end(page);
      return;
    }
    if (path === "/go/report") {
      response.writeHead(302, { Location: files.report.path });
      response.end();
      return;
    }
    const file = Object.values(files).find((candidate) => candidate.path === path);
    if (!file) {
      response.writeHead(404);
      response.end();
      return;
    }
    requests.push({
      path,
      cookie: request.headers.cookie ?? "",
      referer: request.headers.referer ?? "",
      userAgent: request.headers["user-agent"] ?? "",
    });
    if (!hasSession(request)) {
      response.writeHead(403, { "Content-Type": "text/plain" });
      response.end("Sign in first.\n");
      return;
    }
    response.writeHead(200, { ...file.headers, "Content-Length": file.body.length });
    const first = requests.filter((earlier) => earlier.path === path).length === 1;
    if (file.slowFirstRequest && first) {
      sendSlowly(response, file.body);
    } else {
      response.end(file.body);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    pageUrl: `${origin}/page`,
    requests,
    requestsFor: (file) => requests.filter((request) => request.path === file.path),
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
