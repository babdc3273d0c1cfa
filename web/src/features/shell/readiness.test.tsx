import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, cleanup } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { createAppRouter, createQueryClient } from "@/router";
import { setFetcher } from "@/lib/api/client";
import { loadToken, setToken } from "@/lib/api/token";
import { resetReadinessForTests } from "@/lib/native/native-plugin";
import { resetStoresForTests } from "@/lib/native/ota";
import { resetSessionForTests } from "@/features/session";

type MeAnswer = "signed-in" | "banned" | "offline" | "signed-out";

function installShell(token: string | null) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    if (command === "plugin:store|load") return 1;
    if (command === "plugin:store|get")
      return args.key === "quorvel.authToken" && token ? [token, true] : [null, false];
    if (command.startsWith("plugin:store|") || command === "plugin:quorvel|bundle_ready") return null;
    if (command === "plugin:deep-link|get_current") return null;
    throw new Error(`unknown command ${command}`);
  });
  window.__QUORVEL_SHELL__ = { invoke };
  return invoke;
}

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

const ME = {
  user: {
    id: "u1",
    name: "Ana",
    email: "ana@example.test",
    username: "ana",
    role: "user",
    emailVerified: true,
    createdAt: "2026-01-01T00:00:00.000Z",
  },
  profile: { displayName: "Ana", dateOfBirth: "1990-01-01", editionNoticeSeenAt: "2026-01-01T00:00:00.000Z" },
  settings: {},
};

function serveApi(me: MeAnswer) {
  setFetcher((async (url: string) => {
    if (me === "offline") throw new TypeError("network down");
    if (url.endsWith("/v1/me")) {
      if (me === "banned")
        return json(403, {
          error: { code: "user_banned", message: "banned", details: { kind: "ban", reason: "scam", note: null } },
        });
      if (me === "signed-out") return json(401, { error: { code: "unauthorized", message: "" } });
      return json(200, ME);
    }
    return json(404, { error: { code: "not_found", message: "" } });
  }) as typeof fetch);
}

async function startPage(me: MeAnswer, token: string | null = "tok") {
  resetReadinessForTests();
  resetStoresForTests();
  resetSessionForTests();
  const invoke = installShell(token);
  serveApi(me);
  await loadToken();
  const queryClient = createQueryClient();
  const router = createAppRouter(queryClient);
  await router.load();
  render(
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return { invoke, router };
}

const readyCalls = (invoke: ReturnType<typeof installShell>) =>
  invoke.mock.calls.filter(([c]) => c === "plugin:quorvel|bundle_ready").length;

afterEach(() => {
  cleanup();
  delete window.__QUORVEL_SHELL__;
  setToken(null);
  localStorage.clear();
  window.history.replaceState(null, "", "/");
});

describe("readiness report", () => {
  it.each<[MeAnswer, string | null]>([
    ["signed-in", "tok"],
    ["signed-out", null],
    ["offline", "tok"],
  ])("is sent once per page load (%s)", async (me, token) => {
    const { invoke, router } = await startPage(me, token);
    await waitFor(() => expect(document.documentElement.dataset.hydrated).toBe("true"));
    await waitFor(() => expect(readyCalls(invoke)).toBe(1));
    await router.navigate({ to: "/legal/terms" });
    await router.invalidate();
    expect(readyCalls(invoke)).toBe(1);
    cleanup();
    // A reload is a new page load, which reports again.
    const second = await startPage(me, token);
    await waitFor(() => expect(readyCalls(second.invoke)).toBe(1));
  });

  it("is not sent while the account restriction replaces the interface", async () => {
    const { invoke } = await startPage("banned");
    await screen.findByText("Your account was banned");
    expect(screen.getByText("Your account was banned from Quorvel. Reason: scam.")).toBeTruthy();
    await new Promise((r) => setTimeout(r, 50));
    expect(readyCalls(invoke)).toBe(0);
  });
});
