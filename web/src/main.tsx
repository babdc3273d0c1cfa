import "./lib/zod-config";
import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { createAppRouter, createQueryClient } from "./router";
import { loadToken } from "./lib/api/token";
import { applyTheme, readTheme, watchSystemTheme } from "./lib/theme";
import { getLocale } from "./paraglide/runtime.js";
import { normalizeStartAddress } from "./lib/start-address";

async function start() {
  normalizeStartAddress();
  document.documentElement.lang = getLocale();
  applyTheme(readTheme());
  watchSystemTheme();
  await loadToken();

  const queryClient = createQueryClient();
  const router = createAppRouter(queryClient);
  await router.load();
  window.$_TSR?.h();

  const container = document.createElement("div");
  container.id = "app";
  document.body.appendChild(container);
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
}

void start();
