import { createRouter } from "@tanstack/react-router";
import { QueryClient, onlineManager } from "@tanstack/react-query";
import { routeTree } from "./routes/tree";
import { NotFound, RouteError } from "./features/shell/not-found";
import { isNativeTarget } from "./lib/native/platform";

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        retry: 1,
        // The app starts without network more often than a web page does: try once, then wait.
        networkMode: isNativeTarget ? "offlineFirst" : "online",
      },
    },
  });
}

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
  if (isNativeTarget) {
    // Reloading route data offline would only replace good screens with error screens.
    const invalidate = router.invalidate.bind(router);
    router.invalidate = ((options?: Parameters<typeof invalidate>[0]) => {
      const anyError = router.state.matches.some((match) => match.status === "error");
      if (!onlineManager.isOnline() && !anyError) return Promise.resolve();
      return invalidate(options);
    }) as typeof router.invalidate;
  }
  return router;
}
