// The document around every screen: the head of the bootstrap page and the body that carries
// the router's stream scripts. It is prerendered once at build time; the client hydrates it.
import { HeadContent, Scripts } from "@tanstack/react-router";
import type { ReactNode } from "react";
// The page's inline scripts are kept as plain files beside the client, outside its sources.
// biome-ignore lint/style/noRestrictedImports: the bootstrap scripts are not part of any feature
import bootDiagnostics from "../../../bootstrap/boot-diagnostics.js?raw";
// biome-ignore lint/style/noRestrictedImports: as above
import themeScript from "../../../bootstrap/theme.js?raw";
import { isNativeTarget } from "@/lib/native/platform";

export const DESCRIPTION = "Track your Pokémon TCG collection and trade with collectors near you.";

// The program's window must not zoom like a web page; the browser edition leaves that to the user.
const VIEWPORT = isNativeTarget
  ? "width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover"
  : "width=device-width, initial-scale=1, viewport-fit=cover";

/** JSON that stays inert inside a script element. */
export function inlineJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, "\\u003c");
}

/** The two preconnect links to the API server, or none when the base is not a web address. */
export function apiPreconnects(base: string): Array<{ rel: string; href: string; crossOrigin?: "use-credentials" }> {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return [];
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return [];
  return [
    { rel: "preconnect", href: url.origin },
    { rel: "preconnect", href: url.origin, crossOrigin: "use-credentials" },
  ];
}

/**
 * The head parts of the bootstrap page. The inline scripts are static text: the program admits
 * inline scripts only by the hash of their exact text, so nothing in them may vary per load.
 */
export function documentHead() {
  return {
    meta: [
      { charSet: "utf-8" },
      { name: "viewport", content: VIEWPORT },
      { title: "Quorvel" },
      { name: "description", content: DESCRIPTION },
      { name: "mobile-web-app-capable", content: "yes" },
      { name: "apple-mobile-web-app-capable", content: "yes" },
      { name: "apple-mobile-web-app-title", content: "Quorvel" },
      { name: "apple-mobile-web-app-status-bar-style", content: "default" },
    ],
    links: [
      ...apiPreconnects(__QUORVEL_API_ORIGIN__),
      { rel: "icon", href: "/favicon.ico", sizes: "32x32" },
      { rel: "icon", href: "/brand/quorvel-favicon.svg", type: "image/svg+xml" },
      { rel: "apple-touch-icon", href: "/icons/apple-touch-icon.png" },
    ],
    scripts: [
      ...(isNativeTarget ? [{ children: bootDiagnostics.trim() }] : []),
      { children: themeScript.trim() },
      { children: `window.__QUORVEL__=${inlineJson({ apiUrl: __QUORVEL_API_ORIGIN__, build: null })}` },
    ],
  };
}

export function AppDocument({ children }: { children: ReactNode }) {
  // The start steps set the language and theme on `html` before hydration, so its attributes
  // legitimately differ from the prerendered ones.
  return (
    <html lang="en" suppressHydrationWarning>
      <head>
        {/* Two metas share the name "theme-color", which the route head would merge into one. */}
        <meta name="theme-color" media="(prefers-color-scheme: light)" content="#ffffff" />
        <meta name="theme-color" media="(prefers-color-scheme: dark)" content="#09090b" />
        <HeadContent />
      </head>
      <body>
        {children}
        <Scripts />
      </body>
    </html>
  );
}
