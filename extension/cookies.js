// The Cookie header of a download that the extension did not see the browser send: the
// cookies the browser holds for the file's own address (its cookies.getAll({url}), which
// applies domain, path and Secure), less those that a top-level navigation from the page
// would not carry. No browser API here.

// The cookies of a cookies.getAll() answer as one Cookie header value.
export function cookieHeader(cookies) {
  return cookies.map((cookie) => (cookie.name ? `${cookie.name}=${cookie.value}` : cookie.value)).join("; ");
}

function parsed(address) {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

function isIpAddress(host) {
  return /^[\d.]+$/.test(host) || host.startsWith("[");
}

// Whether two addresses are of the same site, as SameSite means it (same scheme, same
// registrable domain). Without the list of public suffixes only the sure cases count: the
// same host, or one host a subdomain of the other. Hosts that merely share a parent
// (a.example.org and b.example.org) count as different sites, which withholds a Strict
// cookie that the browser might have sent rather than send one it withheld.
export function sameSite(first, second) {
  const a = parsed(first);
  const b = parsed(second);
  if (a === null || b === null || a.protocol !== b.protocol) {
    return false;
  }
  const [hostA, hostB] = [a.hostname.toLowerCase(), b.hostname.toLowerCase()];
  if (hostA === hostB) {
    return true;
  }
  if (isIpAddress(hostA) || isIpAddress(hostB)) {
    return false;
  }
  const [shorter, longer] = hostA.length < hostB.length ? [hostA, hostB] : [hostB, hostA];
  return shorter.includes(".") && longer.endsWith(`.${shorter}`);
}

// The cookies a top-level navigation (a GET) from the page to the address carries: Lax and
// None ones always, Strict ones only from a page of the same site. No page (an address typed
// or opened from outside) counts as the same site.
export function navigationCookies(cookies, { address, page }) {
  const fromSameSite = !page || sameSite(page, address);
  return cookies.filter((cookie) => fromSameSite || cookie.sameSite !== "strict");
}
