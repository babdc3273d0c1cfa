import "./lib/zod-config";
import "./styles.css";
import { StrictMode, startTransition, use } from "react";
import { hydrateRoot } from "react-dom/client";
import { RouterProvider } from "@tanstack/react-router";
import { hydrateStart } from "@tanstack/react-start/client";
import { loadToken } from "./lib/api/token";
import { applyTheme, readTheme, watchSystemTheme } from "./lib/theme";
import { getLocale } from "./paraglide/runtime.js";
import { normalizeStartAddress } from "./lib/start-address";
import { reloadPrerenderedRoot } from "./router";

async function start() {
  normalizeStartAddress();
  document.documentElement.lang = getLocale();
  applyTheme(readTheme());
  watchSystemTheme();
  await loadToken();

  // Creates the data cache and the router, restores the prerendered root state, then runs the
  // root loading step for this user before anything is shown.
  const loaded = hydrateStart().then(reloadPrerenderedRoot);
  startTransition(() => {
    hydrateRoot(
      document,
      <StrictMode>
        <App loaded={loaded} />
      </StrictMode>,
    );
  });
}

function App({ loaded }: { loaded: ReturnType<typeof reloadPrerenderedRoot> }) {
  return <RouterProvider router={use(loaded)} />;
}

void start();
