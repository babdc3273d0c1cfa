import { afterEach, describe, expect, it } from "vitest";
import { consentComplete, formatConsent, parseConsent } from "./consent";
import { readReferral, rememberReferral, REFERRAL_KEY, REFERRAL_MAX_AGE_MS } from "./referral";
import { canChangeRole, isAdmin, isStaff } from "./roles";
import { isPublicPath, isSafeRedirect } from "./paths";

describe("consent", () => {
  it.each([
    ["v2.a1.d0", { analytics: true, advertising: false }],
    ["v2.a0.d1", { analytics: false, advertising: true }],
    ["analytics", { analytics: true, advertising: null }],
    ["essential", { analytics: false, advertising: null }],
    ["v2.a2.d0", null],
    ["v1.a1", null],
    ["", null],
  ])("reads %j", (stored, expected) => {
    expect(parseConsent(stored)).toEqual(expected);
  });

  it("counts an old choice as complete only where advertising does not exist", () => {
    const old = parseConsent("analytics");
    expect(consentComplete(old, "ph")).toBe(true);
    expect(consentComplete(old, "global")).toBe(false);
    expect(consentComplete(null, "ph")).toBe(false);
    expect(parseConsent(formatConsent({ analytics: true, advertising: true }))).toEqual({
      analytics: true,
      advertising: true,
    });
  });
});

describe("referral tags", () => {
  afterEach(() => localStorage.clear());

  it.each([
    ["abcd2345", true],
    ["ABCD2345", false],
    ["abcd1234", false], // 1 is not in the alphabet
    ["abcd234", false],
    ["abcd23456", false],
  ])("accepts %s: %s", (tag, ok) => {
    expect(rememberReferral(tag, 1000)).toBe(ok);
    expect(readReferral(1000)).toBe(ok ? tag : null);
  });

  it("discards a tag older than 30 days or a damaged record when read", () => {
    rememberReferral("abcd2345", 0);
    expect(readReferral(REFERRAL_MAX_AGE_MS)).toBe("abcd2345");
    expect(readReferral(REFERRAL_MAX_AGE_MS + 1)).toBeNull();
    expect(localStorage.getItem(REFERRAL_KEY)).toBeNull();
    localStorage.setItem(REFERRAL_KEY, "{not json");
    expect(readReferral(0)).toBeNull();
    expect(localStorage.getItem(REFERRAL_KEY)).toBeNull();
  });
});

describe("roles", () => {
  it("knows staff and admins, and treats unknown roles as users", () => {
    expect([isStaff("user"), isStaff("moderator"), isStaff("superuser")]).toEqual([false, true, false]);
    expect([isAdmin("moderator"), isAdmin("admin"), isAdmin("owner")]).toEqual([false, true, true]);
  });

  it.each([
    ["moderator", "user", "moderator", false],
    ["admin", "user", "moderator", true],
    ["admin", "moderator", "admin", false],
    ["owner", "moderator", "admin", true],
    ["owner", "admin", "user", true],
    ["owner", "owner", "admin", false],
    ["admin", "admin", "user", false],
  ])("%s changing %s to %s: %s", (actor, from, to, allowed) => {
    expect(canChangeRole(actor, from, to)).toBe(allowed);
  });
});

describe("paths", () => {
  it.each([
    ["/", true],
    ["/sign-in", true],
    ["/costs", true],
    ["/legal/terms", true],
    ["/help/shipping", true],
    ["/s/tok", true],
    ["/dev/login", true],
    ["/board", false],
    ["/settings", false],
    ["/wishlists/w1", false],
    ["/legalese", false],
  ])("%s is public: %s", (path, expected) => {
    expect(isPublicPath(path)).toBe(expected);
  });

  it.each([
    ["/board", true],
    ["/board?x=1", true],
    ["board", false],
    ["https://evil.test/", false],
    ["//evil.test", false],
    ["/\\evil.test", false],
  ])("redirect %s is safe: %s", (value, expected) => {
    expect(isSafeRedirect(value)).toBe(expected);
  });
});
