import { afterEach, expect, it } from "vitest";
import { onlineManager } from "@tanstack/react-query";
import { createAppRouter, createQueryClient, reloadPrerenderedRoot } from "@/router";
import { setFetcher } from "@/lib/api/client";
import { FALLBACK_META } from "@/lib/meta";

afterEach(() => onlineManager.setOnline(true));

it("runs the root loading step after hydration even while the device reports no network", async () => {
  setFetcher((async () => {
    throw new TypeError("Failed to fetch");
  }) as typeof fetch);
  onlineManager.setOnline(false);
  const router = createAppRouter(createQueryClient());
  // The narrowed reload of the native build leaves a router without errors alone offline ...
  await router.invalidate();
  expect(router.state.matches).toEqual([]);
  // ... but the start must still compute the root context for this user.
  await reloadPrerenderedRoot(router);
  expect(router.state.matches[0]?.context).toMatchObject({ me: null, restriction: null, meta: FALLBACK_META });
});
