import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import type { MeRecord } from "@quorvel/domain";
import { FALLBACK_META } from "@/lib/meta";
import { LinkedAccountsSection } from "./sections/account-sections";

function renderSection(extra: Record<string, unknown>, socialProviders: string[]) {
  const client = new QueryClient();
  client.setQueryData(["meta"], { ...FALLBACK_META, fallback: false, socialProviders });
  // The user record carries more than the session schema names; the screen reads the extra field.
  const user = {
    id: "u1",
    name: "Ana",
    email: "ana@example.test",
    username: "ana",
    role: "user",
    emailVerified: true,
    createdAt: "2026-01-01",
    ...extra,
  };
  const me: MeRecord = {
    user,
    profile: {
      displayName: "Ana",
      bio: null,
      dateOfBirth: null,
      edition: "ph",
      language: "en",
      currency: "PHP",
      timeZone: "Asia/Manila",
      regionCode: null,
      provinceCode: null,
      cityCode: null,
      editionNoticeSeenAt: null,
      visibility: "public",
    },
    settings: {
      analyticsConsent: null,
      catalogLangs: ["en"],
      defaultCondition: "NM",
      defaultLanguage: "en",
      hidePrices: false,
      biometricLock: false,
    },
  };
  render(
    <QueryClientProvider client={client}>
      <LinkedAccountsSection me={me} />
    </QueryClientProvider>,
  );
}

describe("linked accounts", () => {
  afterEach(cleanup);

  it("shows the e-mail sign-in as linked and says when the server offers no providers", () => {
    renderSection({}, []);
    expect(screen.getByText("ana@example.test")).toBeTruthy();
    expect(screen.getAllByText("Linked")).toHaveLength(1);
    expect(screen.getByText("No sign-in providers are available right now.")).toBeTruthy();
  });

  it("marks the providers the server reports as linked and offers the others", () => {
    renderSection({ linkedProviders: ["google"] }, ["google", "discord"]);
    expect(screen.getAllByText("Linked")).toHaveLength(2);
    expect(screen.getAllByRole("button", { name: "Link" })).toHaveLength(1);
    expect(screen.getByText("Discord").closest("li")?.querySelector("button")).toBeTruthy();
  });
});
