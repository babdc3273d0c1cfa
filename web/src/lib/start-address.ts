// The program opens its first page as "/index.html", and a browser may be pointed at the file
// too. The bootstrap page is the client's root route, so that address is shown as "/" before
// the router reads it; otherwise the first screen would be the not-found page.
export function canonicalStartPath(pathname: string): string | null {
  return /^\/+index\.html$/.test(pathname) ? "/" : null;
}

export function normalizeStartAddress(location: Location = window.location, history: History = window.history): void {
  const path = canonicalStartPath(location.pathname);
  if (path !== null) history.replaceState(history.state, "", path + location.search + location.hash);
}
