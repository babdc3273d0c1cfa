import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { blocksQueryOptions, exportsQueryOptions } from "./api";
import { BlockedSection, YourDataSection } from "./sections/more-sections";

function renderWith(setup: (client: QueryClient) => void, ui: React.ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity } } });
  setup(client);
  render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>);
}

describe("settings lists whose records may lack a field", () => {
  afterEach(cleanup);

  it("offers unblocking only for a blocked user with a username, the key the request needs", () => {
    renderWith(
      (c) =>
        c.setQueryData(blocksQueryOptions.queryKey, [
          { userId: "u2", username: "ana", name: "Ana", blockedAt: "2026-01-01T00:00:00.000Z" },
          { userId: "u3", username: null, name: "Ben", blockedAt: "2026-01-01T00:00:00.000Z" },
        ]),
      <BlockedSection />,
    );
    expect(screen.getByText("@ana")).toBeTruthy();
    expect(screen.queryByText("@null")).toBeNull();
    expect(screen.getAllByRole("button", { name: "Unblock" })).toHaveLength(1);
  });

  it("shows no size for an export whose file is not ready", () => {
    const at = "2026-01-01T00:00:00.000Z";
    renderWith(
      (c) =>
        c.setQueryData(exportsQueryOptions.queryKey, [
          { id: "e1", status: "ready", createdAt: at, readyAt: at, size: 4096, url: "/x/e1" },
          { id: "e2", status: "pending", createdAt: at, readyAt: null, size: null, url: "/x/e2" },
        ]),
      <YourDataSection deleteRequested={false} scheduledAt={null} />,
    );
    expect(screen.getAllByText(/KB/)).toHaveLength(1);
    expect(screen.getByText(/4 KB/)).toBeTruthy();
  });
});
