// The web site of the browser tests, on 127.0.0.1 and a free port. Its page sets a session
// cookie (HttpOnly, so only the browser and its extensions see it), a SameSite=Strict cookie,
// a cookie each for the paths of the report and the data file only and one for another path,
// and links to these files:
//   /go/report   redirects to /files/report, served as an attachment named "Quarterly report.bin"
//   /files/data  a CSV file, linked with download="measurements.csv"
//   /files/slow  an attachment named "Slow archive.bin", sent slowly to its first requester (the
//                browser), so that the browser is still downloading when the extension hears back
//   /files/small an attachment of 64 KiB
// and has two forms that send a POST: to /post/report, answered with an attachment (a GET of it
// is refused with 405), and to /post/redirect, answered with a 303 to /files/report.
// /burst?count=N is a page that starts N downloads at once, /burst/file/1 … /burst/file/N.
// The same site answers on a second address, 127.0.0.2, which is another site for the browser:
// its /cross-page links to the report on the first.
// The files answer 403 to a request without the session cookie, as a site behind a login
// does. Every request to a file is recorded with its method and its Cookie, Referer and
// User-Agent headers.
import { createHash, randomBytes } from "node:crypto";
import { createServer } from "node:http";

export const sessionCookie = { name: "session", value: randomBytes(12).toString("hex") };
// Sent by the browser only on requests from a page of the same site.
export const strictCookie = { name: "keeper", value: randomBytes(6).toString("hex") };
// Cookies for one file's path only, which travel with that file and no other.
export const pathCookies = [
  { path: "/files/report", name: "report-only", value: randomBytes(6).toString("hex") },
  { path: "/files/data", name: "data-only", value: randomBytes(6).toString("hex") },
];
// A cookie for another path, which must not travel with the files.
const otherPathCookie = "elsewhere=1; Path=/elsewhere";
const siteCookies = [
  `${sessionCookie.name}=${sessionCookie.value}; Path=/; HttpOnly`,
  `${strictCookie.name}=${strictCookie.value}; Path=/; SameSite=Strict`,
  ...pathCookies.map((cookie) => `${cookie.name}=${cookie.value}; Path=${cookie.path}`),
  otherPathCookie,
];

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
  small: {
    link: "small",
    name: "Small note.bin",
    path: "/files/small",
    body: bytes("small", 64 * 1024),
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": 'attachment; filename="Small note.bin"',
    },
  },
  posted: {
    form: "post-form",
    name: "Posted report.bin",
    path: "/post/report",
    method: "POST",
    body: bytes("posted", 96 * 1024 + 5),
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": 'attachment; filename="Posted report.bin"',
    },
  },
};

// A form whose POST is answered with a 303 to the report: the browser fetches that with a GET.
export const redirectingForm = "post-redirect-form";

// The files of a burst page: small attachments of their own name.
export function burstFile(number) {
  return {
    name: `burst-${number}.bin`,
    path: `/burst/file/${number}`,
    body: bytes(`burst:${number}`, 1024),
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": `attachment; filename="burst-${number}.bin"`,
    },
  };
}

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
<p><a id="small" href="${files.small.path}">A small note</a></p>
<form id="${files.posted.form}" method="post" action="${files.posted.path}">
  <input name="quarter" value="3"><button>Make the report</button>
</form>
<form id="${redirectingForm}" method="post" action="/post/redirect">
  <input name="quarter" value="3"><button>Find the report</button>
</form>
</body></html>
`;

const crossPage = (origin) => `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Elsewhere</title></head><body>
<p><a id="attachment" href="${origin}${files.report.path}">Their quarterly report</a></p>
</body></html>
`;

const burstPage = (count) => `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Many files</title></head><body>
<script>
for (let number = 1; number <= ${count}; number++) {
  const link = document.createElement("a");
  link.href = "/burst/file/" + number;
  link.download = ""; // a download each, not a navigation that the next click would cancel
  document.body.append(link);
  link.click();
}
</script>
</body></html>
`;

function hasSession(request) {
  const pairs = (request.headers.cookie ?? "").split(/;\s*/);
  return pairs.includes(`${sessionCookie.name}=${sessionCookie.value}`);
}

function fileAt(path) {
  const known = Object.values(files).find((candidate) => candidate.path === path);
  if (known) {
    return known;
  }
  const burst = /^\/burst\/file\/(\d+)$/.exec(path);
  return burst ? burstFile(Number(burst[1])) : null;
}

function html(response, body, cookies = siteCookies) {
  response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Set-Cookie": cookies });
  response.end(body);
}

export async function startServer() {
  const requests = [];
  let origin;
  const handler = (request, response) => {
    const address = new URL(request.url, "http://127.0.0.1");
    const path = address.pathname;
    if (path === "/page") {
      html(response, page);
      return;
    }
    if (path === "/cross-page") {
      html(response, crossPage(origin), []);
      return;
    }
    if (path === "/burst") {
      html(response, burstPage(Number(address.searchParams.get("count"))));
      return;
    }
    if (path === "/go/report") {
      response.writeHead(302, { Location: files.report.path });
      response.end();
      return;
    }
    const record = {
      path,
      method: request.method,
      cookie: request.headers.cookie ?? "",
      referer: request.headers.referer ?? "",
      userAgent: request.headers["user-agent"] ?? "",
    };
    if (path === "/post/redirect" && request.method === "POST") {
      requests.push(record);
      request.resume();
      response.writeHead(303, { Location: files.report.path });
      response.end();
      return;
    }
    const file = fileAt(path);
    if (!file) {
      response.writeHead(404);
      response.end();
      return;
    }
    requests.push(record);
    request.resume();
    if (request.method !== (file.method ?? "GET")) {
      response.writeHead(405, { Allow: file.method ?? "GET", "Content-Type": "text/plain" });
      response.end("Not like this.\n");
      return;
    }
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
  };
  const servers = [createServer(handler), createServer(handler)];
  await new Promise((resolve) => servers[0].listen(0, "127.0.0.1", resolve));
  await new Promise((resolve) => servers[1].listen(0, "127.0.0.2", resolve));
  origin = `http://127.0.0.1:${servers[0].address().port}`;
  const otherSite = `http://127.0.0.2:${servers[1].address().port}`;
  return {
    origin,
    pageUrl: `${origin}/page`,
    crossPageUrl: `${otherSite}/cross-page`,
    burstUrl: (count) => `${origin}/burst?count=${count}`,
    requests,
    requestsFor: (file) => requests.filter((request) => request.path === file.path),
    close: () =>
      Promise.all(
        servers.map((server) => {
          server.closeAllConnections();
          return new Promise((resolve) => server.close(resolve));
        }),
      ),
  };
}
