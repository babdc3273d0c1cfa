import { describe, expect, it } from "vitest";
import {
  address,
  binderPagePlan,
  catalogFilter,
  courierList,
  currencyForCountry,
  currencyForLocale,
  currencyPickerOrder,
  defaultCardLanguages,
  displayPrice,
  formatPhMobile,
  isValidProfileLink,
  normalizePaypalAccount,
  normalizePhMobile,
  parseRestriction,
  paymentMethod,
  restrictionMessage,
  sortCardLanguages,
  cleanContactMessage,
  cleanContactName,
  alertSettings,
  ownMeetupSpot,
  type PriceRecord,
} from "./index";

describe("Philippine mobile numbers", () => {
  it.each([
    ["09171234567", "+639171234567"],
    ["+63 917 123 4567", "+639171234567"],
    ["63-917-123-4567", "+639171234567"],
    ["(0917) 123-4567", "+639171234567"],
    ["9171234567", "+639171234567"],
    ["08171234567", null],
    ["0917123456", null],
    ["+6309171234567", null],
    ["091712345678", null],
  ])("%s -> %s", (input, stored) => {
    expect(normalizePhMobile(input)).toBe(stored);
  });

  it("shows the stored form in local groups", () => {
    expect(formatPhMobile("+639171234567")).toBe("0917 123 4567");
  });
});

describe("display price", () => {
  const both: PriceRecord = {
    usd: 10,
    source: "tcgplayer",
    basis: "market",
    flags: { estimatedFromCardmarket: false, allLanguages: false },
    cardmarket: { eur: 8, allLanguages: true },
  };
  const rates = { EUR: 0.8, CHF: 0.9, PHP: 56 };

  it.each([
    // CHF converts the European market price through the EUR rate.
    ["CHF", rates, { amount: 9, currency: "CHF", source: "cardmarket", nativeAmount: 8, allLanguages: true }],
    // Without an EUR rate the US price is converted instead.
    ["CHF", { CHF: 0.9 }, { amount: 9, currency: "CHF", source: "tcgplayer", nativeAmount: 10 }],
    ["EUR", { EUR: 0.8 }, { amount: 8, currency: "EUR", source: "cardmarket", estimate: false }],
    // Without its own rate even EUR falls back to US dollars.
    ["EUR", {}, { amount: 10, currency: "USD", source: "tcgplayer" }],
    ["PHP", rates, { amount: 560, currency: "PHP", source: "tcgplayer" }],
    // A currency without a rate is shown in US dollars.
    ["SGD", rates, { amount: 10, currency: "USD" }],
    ["SGD", { SGD: Number.NaN }, { amount: 10, currency: "USD" }],
  ] as const)("%s with %o", (wanted, r, expected) => {
    expect(displayPrice(both, wanted, r)).toMatchObject(expected);
  });

  it("has nothing to show without any usable price", () => {
    expect(displayPrice(null, "USD", {})).toBeNull();
    expect(displayPrice({ ...both, usd: null, cardmarket: null }, "EUR", {})).toBeNull();
    expect(displayPrice({ ...both, usd: null }, "PHP", rates)).toBeNull();
  });
});

describe("currencies", () => {
  it("maps countries and locales", () => {
    expect(currencyForCountry(" de ")).toBe("EUR");
    expect(currencyForCountry("LI")).toBe("CHF");
    expect(currencyForCountry("BR")).toBeNull();
    expect(currencyForLocale("fil-PH")).toBe("PHP");
    expect(currencyForLocale("en")).toBeNull();
  });

  it("orders the picker by edition", () => {
    expect(currencyPickerOrder("ph", "USD").slice(0, 2)).toEqual(["PHP", "USD"]);
    expect(currencyPickerOrder("global", "CHF").slice(0, 5)).toEqual(["CHF", "EUR", "USD", "GBP", "PHP"]);
    expect(currencyPickerOrder("global", "EUR", ["USD", "EUR", "JPY"])).toEqual(["EUR", "USD", "JPY"]);
  });
});

describe("catalogue languages", () => {
  it("defaults by edition and keeps table order", () => {
    expect(defaultCardLanguages("ph", "de")).toEqual(["en", "ja"]);
    expect(defaultCardLanguages("global", "de")).toEqual(["en", "de"]);
    expect(defaultCardLanguages("global", "tl")).toEqual(["en"]);
    expect(sortCardLanguages(["id", "ja", "en", "ja", "xx"])).toEqual(["en", "ja", "id"]);
  });
});

describe("input rules", () => {
  it("refuses duplicate couriers but allows differently named others", () => {
    expect(
      courierList.safeParse([{ id: "jnt" }, { id: "other", name: "Kuya Bong" }, { id: "other", name: "Tito" }]).success,
    ).toBe(true);
    const dup = courierList.safeParse([
      { id: "other", name: "Tito" },
      { id: "other", name: "Tito" },
    ]);
    expect(dup.success).toBe(false);
    expect(dup.error?.issues[0].message).toBe("duplicate courier");
    expect(courierList.safeParse([{ id: "other" }]).success).toBe(false);
    expect(courierList.safeParse([{ id: "lbc", name: "x" }]).success).toBe(false);
  });

  it("refuses a binder plan that sorts by the same key twice", () => {
    const section = (sort: unknown) => ({ sections: [{ name: "A", filter: {}, start: { kind: "continue" }, sort }] });
    expect(binderPagePlan.safeParse(section([{ key: "price" }, { key: "dex" }])).success).toBe(true);
    const twice = binderPagePlan.safeParse(section([{ key: "price" }, { key: "price", dir: "desc" }]));
    expect(twice.error?.issues[0].message).toBe("each sort key at most once");
  });

  it("rejects unknown catalogue filter keys and bad dates", () => {
    expect(catalogFilter.safeParse({ setIds: ["sv1"], not: { rarities: ["Common"] } }).success).toBe(true);
    expect(catalogFilter.safeParse({ colour: "red" }).success).toBe(false);
    expect(catalogFilter.safeParse({ not: { kind: "card" } }).success).toBe(false);
    expect(catalogFilter.safeParse({ releasedAfter: "2024/01/01" }).error?.issues[0].message).toBe(
      "expected YYYY-MM-DD",
    );
    expect(catalogFilter.safeParse({ dexIds: [5001] }).success).toBe(false);
  });

  it.each([
    ["facebook", "https://www.facebook.com/someone", true],
    ["facebook", "https://m.fb.com/someone", true],
    ["facebook", "http://facebook.com/someone", false],
    ["facebook", "https://user:pw@facebook.com/x", false],
    ["facebook", "https://facebook.com.evil.example/x", false],
    ["tiktok", "https://www.tiktok.com/@me", true],
    ["discord", "https://discord.gg/abc123", true],
    ["discord", "https://discord.com/invite/abc123", true],
    ["discord", "https://discord.com/channels/1", false],
  ] as const)("profile link %s %s", (network, link, ok) => {
    expect(isValidProfileLink(network, link)).toBe(ok);
  });

  it("stores PayPal accounts in their short form", () => {
    expect(normalizePaypalAccount("https://www.paypal.me/JuanDC")).toBe("paypal.me/JuanDC");
    expect(normalizePaypalAccount("paypal.me/JuanDC")).toBe("paypal.me/JuanDC");
    expect(normalizePaypalAccount("Juan@Example.COM")).toBe("juan@example.com");
    expect(normalizePaypalAccount("paypal.me/has space")).toBeNull();
  });

  it("normalises payment method accounts by type", () => {
    const bank = paymentMethod.parse({
      type: "bank_transfer",
      bankName: "BPI",
      account: "1234-5678 90",
      accountName: "Juan",
    });
    expect(bank.account).toBe("1234567890");
    const gcash = paymentMethod.parse({ type: "gcash", account: "0917 123 4567", accountName: "Juan" });
    expect(gcash.account).toBe("+639171234567");
    expect(paymentMethod.safeParse({ type: "cash_meetup", account: "x", accountName: "Juan" }).success).toBe(false);
    expect(
      paymentMethod.safeParse({ type: "bank_transfer", bankName: "BPI", account: "12345", accountName: "J" }).success,
    ).toBe(false);
  });

  it("checks addresses", () => {
    const base = {
      label: "Home",
      recipient: "Juan",
      phone: "09171234567",
      street: "1 Rizal St",
      regionCode: "1300000000",
      cityCode: "1380100000",
      postalCode: "1000",
    };
    expect(address.parse(base).phone).toBe("+639171234567");
    expect(address.safeParse({ ...base, postalCode: "100" }).error?.issues[0].message).toBe("four digits");
    expect(address.safeParse({ ...base, phone: "12345" }).error?.issues[0].message).toBe("invalid_ph_mobile");
  });

  it("keeps meetup days in week order", () => {
    const spot = ownMeetupSpot.parse({
      label: "SM",
      place: "SM North",
      regionCode: "1300000000",
      cityCode: "1380100000",
      days: ["sun", "mon", "sun"],
    });
    expect(spot.days).toEqual(["mon", "sun"]);
  });

  it("maps older alert distances", () => {
    expect(alertSettings.parse({ distance: "city" }).distance).toBe("km_25");
    expect(alertSettings.parse({ distance: "region" }).distance).toBe("any");
    expect(alertSettings.safeParse({ distance: "km_50" }).success).toBe(false);
  });

  it("cleans contact form text", () => {
    expect(cleanContactName(" Juan\n\tdela   Cruz ")).toBe("Juan dela Cruz");
    expect(cleanContactMessage("a\r\nb\r\n\r\n\r\n\r\n\r\nc\u0007")).toBe("a\nb\n\n\nc");
  });
});

describe("restriction text", () => {
  it("round-trips and refuses anything else", () => {
    const r = { kind: "suspension" as const, reason: "spam", note: null, until: "2030-01-01T00:00:00.000Z" };
    expect(parseRestriction(restrictionMessage(r))).toEqual(r);
    expect(parseRestriction('quorvel-restriction:{"kind":"warning"}')).toBeNull();
    expect(parseRestriction("quorvel-restriction:not json")).toBeNull();
    expect(parseRestriction("banned")).toBeNull();
  });
});
