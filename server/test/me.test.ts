import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";

const address = {
  label: "Home",
  recipient: "Juan dela Cruz",
  phone: "0917 123 4567",
  street: "12 Rizal Ave",
  regionCode: "1300000000",
  cityCode: "1380600000",
  postalCode: "1000",
};

describe("session record and profile", () => {
  it("needs a token", async () => {
    const res = await api("/v1/me");
    expect(res.status).toBe(401);
    expect(res.body.error).toMatchObject({ code: "unauthorized" });
  });

  it("takes the client headers for a new account and patches the profile", async () => {
    const user = await signUp();
    const patched = await api("/v1/me/profile", {
      method: "PATCH",
      token: user.token,
      body: {
        displayName: "  Juan  ",
        bio: "Collector",
        timeZone: "Europe/Berlin",
        links: { instagram: "https://www.instagram.com/juan" },
        contactMethods: [{ channel: "viber", value: "0917" }],
      },
    });
    expect(patched.status).toBe(200);
    expect(patched.body.profile).toMatchObject({
      displayName: "Juan",
      timeZone: "Europe/Berlin",
      links: { instagram: "https://www.instagram.com/juan" },
    });
  });

  it.each([
    [{ timeZone: "Mars/Olympus" }],
    [{ links: { facebook: "https://facebook.com.evil.example/x" } }],
    [{ regionCode: "999" }],
    [{ displayName: "" }],
    [{ contactMethods: Array.from({ length: 9 }, () => ({ channel: "email", value: "a@b.c" })) }],
    [{ nickname: "x" }],
  ])("refuses the profile patch %o", async (patch) => {
    const user = await signUp();
    const res = await api("/v1/me/profile", { method: "PATCH", token: user.token, body: patch });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
  });

  it("checks and changes the username", async () => {
    const [a, b] = await Promise.all([signUp(), signUp()]);
    const check = (username: string) => api("/v1/me/username/availability", { token: a.token, body: { username } });
    expect((await check(b.username)).body).toMatchObject({ available: false, valid: true });
    expect((await check("Fresh_Name_1")).body).toMatchObject({ username: "fresh_name_1", available: true });
    expect((await check("no!")).body).toMatchObject({ valid: false });
    expect((await api("/v1/me/username", { token: a.token, body: { username: b.username } })).body.error.code).toBe(
      "username_taken",
    );
    const renamed = await api("/v1/me/username", { token: a.token, body: { username: `${a.username}_x` } });
    expect(renamed.body.user.username).toBe(`${a.username}_x`);
  });

  it("keeps the date of birth once set and refuses children", async () => {
    const user = await signUp();
    const young = new Date(Date.now() - 10 * 365 * 86_400_000).toISOString().slice(0, 10);
    expect(
      (await api("/v1/me/date-of-birth", { method: "PUT", token: user.token, body: { dateOfBirth: young } })).body.error
        .code,
    ).toBe("age_restricted");
    expect(
      (await api("/v1/me/date-of-birth", { method: "PUT", token: user.token, body: { dateOfBirth: "1990-02-30" } }))
        .status,
    ).toBe(400);
    expect(
      (await api("/v1/me/date-of-birth", { method: "PUT", token: user.token, body: { dateOfBirth: "1990-02-28" } }))
        .body.profile.dateOfBirth,
    ).toBe("1990-02-28");
    expect(
      (await api("/v1/me/date-of-birth", { method: "PUT", token: user.token, body: { dateOfBirth: "1991-01-01" } }))
        .status,
    ).toBe(409);
  });

  it("merges settings and refuses the biometric lock on the desktop", async () => {
    const user = await signUp();
    const res = await api("/v1/me/settings", {
      method: "PATCH",
      token: user.token,
      body: { analyticsConsent: true, catalogLangs: ["ja", "en", "fr"] },
    });
    expect(res.body).toMatchObject({
      analyticsConsent: true,
      catalogLangs: ["en", "ja", "fr"],
      defaultCondition: "NM",
    });
    expect(
      (await api("/v1/me/settings", { method: "PATCH", token: user.token, body: { biometricLock: true } })).status,
    ).toBe(400);
    const edition = await api("/v1/me/edition", { method: "PUT", token: user.token, body: { edition: "global" } });
    expect(edition.body.profile.edition).toBe("global");
  });
});

describe("own records", () => {
  it("stores addresses in normal form, keeps one default and hides them from others", async () => {
    const [user, other] = await Promise.all([signUp(), signUp()]);
    const first = await api("/v1/me/addresses", { token: user.token, body: address });
    expect(first.status).toBe(201);
    expect(first.body).toMatchObject({ phone: "+639171234567", isDefault: true });
    const second = await api("/v1/me/addresses", {
      token: user.token,
      body: { ...address, label: "Office", isDefault: true },
    });
    const list = await api("/v1/me/addresses", { token: user.token });
    expect(list.body.items.map((a: { label: string; isDefault: boolean }) => [a.label, a.isDefault])).toEqual([
      ["Office", true],
      ["Home", false],
    ]);
    expect(
      (await api(`/v1/me/addresses/${second.body.id}`, { method: "PUT", token: other.token, body: address })).status,
    ).toBe(404);
    expect((await api(`/v1/me/addresses/${second.body.id}`, { method: "DELETE", token: other.token })).status).toBe(
      404,
    );
    expect((await api(`/v1/me/addresses/${second.body.id}`, { method: "DELETE", token: user.token })).status).toBe(204);
    const after = await api("/v1/me/addresses", { token: user.token });
    expect(after.body.items).toEqual([expect.objectContaining({ label: "Home", isDefault: true })]);
    const bad = await api("/v1/me/addresses", {
      token: user.token,
      body: { ...address, postalCode: "12345", phone: "0817 123 4567" },
    });
    expect(bad.body.error.details.issues.map((i: { message: string }) => i.message).sort()).toEqual([
      "four digits",
      "invalid_ph_mobile",
    ]);
  });

  it("normalises payment methods and refuses cash as a stored method", async () => {
    const user = await signUp();
    const paypal = await api("/v1/me/payment-methods", {
      token: user.token,
      body: { type: "paypal", account: "https://www.paypal.me/JuanDC", accountName: "Juan" },
    });
    expect(paypal.body.account).toBe("paypal.me/JuanDC");
    expect(
      (
        await api("/v1/me/payment-methods", {
          token: user.token,
          body: { type: "cash_meetup", account: "x", accountName: "Juan" },
        })
      ).status,
    ).toBe(400);
  });

  it("refuses duplicate couriers and stores a valid list", async () => {
    const user = await signUp();
    const dup = await api("/v1/me/couriers", {
      method: "PUT",
      token: user.token,
      body: {
        items: [
          { id: "other", name: "Kuya" },
          { id: "other", name: "kuya" },
        ],
      },
    });
    expect(dup.body.error.details.issues[0].message).toBe("duplicate courier");
    await api("/v1/me/couriers", { method: "PUT", token: user.token, body: { items: [{ id: "jnt" }, { id: "lbc" }] } });
    expect((await api("/v1/me/couriers", { token: user.token })).body.items).toEqual([{ id: "jnt" }, { id: "lbc" }]);
  });

  it("merges settings records over their defaults", async () => {
    const user = await signUp();
    const alert = await api("/v1/me/alert-settings", {
      method: "PATCH",
      token: user.token,
      body: { distance: "province" },
    });
    expect(alert.body).toMatchObject({ distance: "any", frequency: "immediate", maxPrice: { kind: "any" } });
    const chat = await api("/v1/me/chat-settings", {
      method: "PATCH",
      token: user.token,
      body: { readReceipts: false },
    });
    expect(chat.body).toMatchObject({ readReceipts: false, showPresence: true });
    const notif = await api("/v1/me/notification-settings", {
      method: "PUT",
      token: user.token,
      body: { categories: { deals: { email: false } } },
    });
    expect(notif.body.categories).toEqual({ deals: { email: false } });
    expect(
      (await api("/v1/me/trade-settings", { method: "PATCH", token: user.token, body: { openToTrades: "yes" } }))
        .status,
    ).toBe(400);
  });

  it("blocks by username and lists blocks", async () => {
    const [user, other] = await Promise.all([signUp(), signUp()]);
    await api(`/v1/users/${other.username}/block`, { token: user.token, body: {} });
    expect((await api("/v1/me/blocks", { token: user.token })).body.items).toEqual([
      expect.objectContaining({ username: other.username }),
    ]);
    expect((await api(`/v1/users/${user.username}/block`, { token: user.token, body: {} })).status).toBe(404);
  });
});

describe("referral, export and deletion", () => {
  it("records a referral once and never to oneself", async () => {
    const [referrer, newcomer] = await Promise.all([signUp(), signUp()]);
    const tag = (await api("/v1/me", { token: referrer.token })).body.profile.referralTag;
    expect((await api("/v1/me/referral", { token: referrer.token, body: { tag } })).status).toBe(409);
    expect((await api("/v1/me/referral", { token: newcomer.token, body: { tag } })).status).toBe(200);
    expect((await api("/v1/me/referral", { token: newcomer.token, body: { tag } })).status).toBe(409);
    expect((await api("/v1/me/referrals", { token: referrer.token })).body.items).toEqual([
      expect.objectContaining({ username: newcomer.username }),
    ]);
  });

  it("exports the account data for its owner only", async () => {
    const [user, other] = await Promise.all([signUp(), signUp()]);
    await api("/v1/me/addresses", { token: user.token, body: address });
    const made = await api("/v1/me/export", { token: user.token, body: {} });
    expect(made.status).toBe(201);
    const file = await api(made.body.url, { token: user.token });
    expect(file.body.addresses).toHaveLength(1);
    expect(file.body.account.user.id).toBe(user.id);
    expect((await api(made.body.url, { token: other.token })).status).toBe(404);
  });

  it("schedules deletion only with the password, and cancels it", async () => {
    const user = await signUp();
    expect((await api("/v1/me/delete", { token: user.token, body: {} })).body.error.code).toBe("reauth_required");
    expect(
      (await api("/v1/me/delete", { token: user.token, body: { password: "wrong password" } })).body.error.code,
    ).toBe("invalid_password");
    const scheduled = await api("/v1/me/delete", { token: user.token, body: { password: user.password } });
    expect(Date.parse(scheduled.body.deletionScheduledAt)).toBeGreaterThan(Date.now() + 29 * 86_400_000);
    await api("/v1/me/delete/cancel", { token: user.token, body: {} });
    expect((await api("/v1/me", { token: user.token })).body.profile.deletionScheduledAt).toBeNull();
  });
});

describe("conventions", () => {
  it.each([
    ["http://localhost:5173", true],
    ["quorvel://localhost", true],
    ["https://evil.example", false],
  ])("CORS for %s", async (origin, allowed) => {
    const res = await fetch(`${(await import("./helpers")).baseUrl()}/v1/me`, {
      method: "OPTIONS",
      headers: {
        origin,
        "access-control-request-method": "GET",
        "access-control-request-headers": "authorization,idempotency-key",
      },
    });
    expect(res.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
    if (allowed) expect(res.headers.get("access-control-allow-headers")).toMatch(/idempotency-key/);
  });

  it("refuses oversized and malformed bodies with the error envelope", async () => {
    const big = await api("/v1/auth/sign-in/email", {
      body: JSON.stringify({ email: "a@b.c", password: "x".repeat(2 * 1024 * 1024) }),
    });
    expect(big.status).toBe(413);
    expect(big.body.error.code).toBe("payload_too_large");
    const broken = await api("/v1/catalog/browse", { body: '{"filter":' });
    expect(broken.status).toBe(400);
    expect(broken.body.error.code).toBe("validation_failed");
    const unknown = await api("/v1/nothing-here");
    expect(unknown.body.error.code).toBe("not_found");
  });
});
