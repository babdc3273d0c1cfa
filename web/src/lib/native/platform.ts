// Platform detection and external-link handling. The same client runs in a plain browser
// and inside the desktop window; everything that differs between the two is decided here.

export const isNativeTarget: boolean = __QUORVEL_TARGET__ === "native";

/** The shell installs its bridge object before any page script runs. */
export function shellPresent(): boolean {
  return typeof window !== "undefined" && window.__QUORVEL_SHELL__ != null;
}

export function isApp(): boolean {
  return isNativeTarget || shellPresent();
}

/** True only where native commands may be called: our own bundle inside our own shell. */
export function hasNativeBridge(): boolean {
  return isNativeTarget && shellPresent();
}

export type MobileOS = "android" | "ios" | null;

export function mobileOS(
  userAgent: string = navigator.userAgent,
  platform: string = navigator.platform,
  maxTouchPoints: number = navigator.maxTouchPoints ?? 0,
): MobileOS {
  if (/android/i.test(userAgent)) return "android";
  if (/iphone|ipad|ipod/i.test(userAgent)) return "ios";
  if (platform === "MacIntel" && maxTouchPoints > 1) return "ios";
  return null;
}

export function isNativeMobile(): boolean {
  return hasNativeBridge() && mobileOS() !== null;
}

export type PlatformLabel =
  | "ios-app"
  | "ios-browser"
  | "android-app"
  | "android-browser"
  | "desktop-firefox"
  | "desktop-safari"
  | "desktop-chromium";

export function platformLabel(
  userAgent: string = navigator.userAgent,
  os: MobileOS = mobileOS(),
  app = isApp(),
): PlatformLabel {
  if (os) return `${os}-${app ? "app" : "browser"}`;
  const ua = userAgent.toLowerCase();
  if (ua.includes("firefox")) return "desktop-firefox";
  if (ua.includes("safari") && !/chrome|chromium|crios|edg|opr/.test(ua)) return "desktop-safari";
  return "desktop-chromium";
}

/** A link leaves the client when it is mail, telephone, or a web address of another origin. */
export function isExternalHref(href: string, pageOrigin: string): boolean {
  let url: URL;
  try {
    url = new URL(href, pageOrigin);
  } catch {
    return false;
  }
  if (url.protocol === "mailto:" || url.protocol === "tel:") return true;
  if (url.protocol !== "http:" && url.protocol !== "https:") return false;
  return url.origin !== pageOrigin;
}

type Opener = (url: string) => Promise<unknown>;

function nativeOpen(url: string): Promise<unknown> {
  const shell = window.__QUORVEL_SHELL__;
  if (!shell) return Promise.reject(new Error("native bridge unavailable"));
  return shell.invoke("plugin:opener|open_url", { url });
}

/**
 * Opens an address outside the client: through the desktop's default handler in the app,
 * in a new browser window otherwise.
 */
export async function openExternal(url: string): Promise<void> {
  if (isApp() && shellPresent()) {
    try {
      await nativeOpen(url);
    } catch (error) {
      console.warn("could not open external link", error);
    }
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

/**
 * In the app, external anchors must open in the desktop browser rather than replace the
 * client inside the window. Returns the function that removes the listener.
 */
export function installExternalLinkHandler(doc: Document = document, open: Opener = nativeOpen): () => void {
  if (!isApp()) return () => {};
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const target = event.target as Element | null;
    const anchor = target?.closest?.("a[href]") as HTMLAnchorElement | null;
    if (!anchor) return;
    const href = anchor.getAttribute("href") ?? "";
    if (!isExternalHref(href, doc.location.origin)) return;
    event.preventDefault();
    const url = new URL(href, doc.location.origin).toString();
    open(url).catch((error) => console.warn("could not open external link", error));
  };
  doc.addEventListener("click", onClick, true);
  return () => doc.removeEventListener("click", onClick, true);
}
