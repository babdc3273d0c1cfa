import { createRouter } from "@tanstack/react-router";
import { QueryClient, onlineManager } from "@tanstack/react-query";
import { setupRouterSsrQueryIntegration } from "@tanstack/react-router-ssr-query";
import { routeTree } from "./routes/tree";
import { NotFound, RouteError } from "./features/shell/not-found";
import { isNativeTarget } from "./lib/native/platform";

/** How long a read counts as fresh before a screen that shows it asks again. */
const QUERY_STALE_MS = 30_000;
/** A failed read is tried once more before the screen shows the error. */
const QUERY_RETRIES = 1;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: QUERY_STALE_MS,
        retry: QUERY_RETRIES,
        // The app starts without network more often than a web page does: try once, then wait.
        networkMode: isNativeTarget ? "offlineFirst" : "online",
      },
    },
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

// Every link, navigation and route API in the client is checked against this router's tree.
declare module "@tanstack/react-router" {
  interface Register {
    router: AppRouter;
  }
}

// The router's own reload, kept because the native build narrows `invalidate` below.
const fullReload = new WeakMap<object, () => Promise<void>>();

export function createAppRouter(queryClient: QueryClient) {
  const router = createRouter({
    routeTree,
    context: { queryClient },
    scrollRestoration: true,
    defaultPreload: "intent",
    defaultPreloadStaleTime: 0,
    defaultErrorComponent: RouteError,
    defaultNotFoundComponent: NotFound,
  });
  // The prerendered page carries the data cache as a stream for the client to restore. It is
  // always empty: answers a build computed without a session must never stand in for a user's.
  setupRouterSsrQueryIntegration({ router, queryClient, dehydrateOptions: { shouldDehydrateQuery: () => false } });
  const invalidate = router.invalidate.bind(router);
  fullReload.set(router, () => invalidate());
  if (isNativeTarget) {
    // Reloading route data offline would only replace good screens with error screens.
    router.invalidate = ((options?: Parameters<typeof invalidate>[0]) => {
      const anyError = router.state.matches.some((match) => match.status === "error");
      if (!onlineManager.isOnline() && !anyError) return Promise.resolve();
      return invalidate(options);
    }) as typeof router.invalidate;
  }
  return router;
}

/**
 * The router as the page starts it: with a fresh data cache, both when the bootstrap page is
 * prerendered and when the client hydrates it.
 */
export function getRouter() {
  return createAppRouter(createQueryClient());
}

/**
 * The prerendered root state was computed at build time, without a session, storage or
 * network. After hydration the client runs the root loading step again for this user, and the
 * screens below it load with that context; `router` is returned once everything has loaded.
 * This happens offline too: the session then comes from the answers saved earlier.
 */
export async function reloadPrerenderedRoot<R extends AppRouter>(router: R): Promise<R> {
  await fullReload.get(router)!();
  return router;
}
