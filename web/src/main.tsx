import "./lib/zod-config";
import "./styles.css";
import { StrictMode, startTransition, use } from "react";
import { hydrateRoot } from "react-dom/client";
import { RouterProvider } from "@tanstack/react-router";
import { hydrate } from "@tanstack/router-core/ssr/client";
import { loadToken } from "./lib/api/token";
import { setFetcher } from "./lib/api/client";
import { isNativeTarget } from "./lib/native/platform";
import { loadOffline } from "./lib/offline/lazy";
import { applyTheme, readTheme, watchSystemTheme } from "./lib/theme";
import { getLocale } from "./paraglide/runtime.js";
import { normalizeStartAddress } from "./lib/start-address";
import { getRouter, reloadPrerenderedRoot, type AppRouter } from "./router";

async function start() {
  normalizeStartAddress();
  document.documentElement.lang = getLocale();
  applyTheme(readTheme());
  watchSystemTheme();
  await loadToken();
  // Every request of the app passes the offline layer, which keeps and serves saved answers.
  if (isNativeTarget) setFetcher((await loadOffline()).pageOffline().fetch);

  const loaded = hydrateRouter();
  startTransition(() => {
    hydrateRoot(
      document,
      <StrictMode>
        <App loaded={loaded} />
      </StrictMode>,
    );
  });
}

/**
 * Creates the data cache and the router, restores the prerendered root state from the page's
 * stream, and runs the root loading step for this user before anything is shown. The router's
 * own hydration is used rather than the framework's client start: that one also brings the
 * client of server functions, which a bundle served from files can never call.
 */
async function hydrateRouter(): Promise<AppRouter> {
  const router = getRouter();
  await hydrate(router);
  try {
    await reloadPrerenderedRoot(router);
  } finally {
    window.$_TSR?.h();
  }
  return router;
}

function App({ loaded }: { loaded: Promise<AppRouter> }) {
  return <RouterProvider router={use(loaded)} />;
}

void start();
