import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installExternalLinkHandler, isExternalHref, mobileOS, platformLabel } from "./platform";
import {
  readOtaStatus,
  resetStoresForTests,
  storeGet,
  storeSet,
  versionLines,
  biometricAvailable,
  deviceVersionLabel,
} from "./ota";

type Handler = (command: string, args: Record<string, unknown>) => unknown;
function installShell(handler: Handler) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => handler(command, args));
  window.__QUORVEL_SHELL__ = { invoke };
  return invoke;
}

afterEach(() => {
  delete window.__QUORVEL_SHELL__;
  resetStoresForTests();
});

describe("platform", () => {
  const WEBKITGTK =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
  it.each([
    [WEBKITGTK, "Linux x86_64", 0, "desktop-safari"],
    ["Mozilla/5.0 (X11; Linux x86_64) Chrome/120 Safari/537.36", "Linux x86_64", 0, "desktop-chromium"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:120) Gecko Firefox/120", "Linux x86_64", 0, "desktop-firefox"],
    ["Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile", "Linux armv8l", 5, "android-app"],
    ["Mozilla/5.0 (Macintosh) Safari/605", "MacIntel", 5, "ios-app"],
  ])("labels %s", (ua, platform, touch, label) => {
    expect(platformLabel(ua, mobileOS(ua, platform, touch), true)).toBe(label);
  });

  it.each([
    ["mailto:a@b.test", true],
    ["tel:+639171234567", true],
    ["https://example.test/x", true],
    ["/settings", false],
    ["http://localhost:3000/board", false],
    ["javascript:alert(1)", false],
  ])("%s is external: %s", (href, external) => {
    expect(isExternalHref(href, "http://localhost:3000")).toBe(external);
  });

  it("opens external anchors through the opener and leaves own links alone", () => {
    const open = vi.fn(async () => undefined);
    const stop = installExternalLinkHandler(document, open);
    document.body.innerHTML =
      '<a id="mail" href="mailto:a@b.test"><span>mail</span></a><a id="own" href="/board">own</a>';
    const click = (id: string) => {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
      (document.querySelector(`#${id} span`) ?? document.getElementById(id))!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(click("mail")).toBe(true);
    expect(open).toHaveBeenCalledWith("mailto:a@b.test");
    expect(click("own")).toBe(false);
    expect(open).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe("native stores and status", () => {
  beforeEach(() => resetStoresForTests());

  it("opens each store file once, saves after every change and deletes on null", async () => {
    const data = new Map<string, unknown>();
    const invoke = installShell((command, args) => {
      if (command === "plugin:store|load") return 7;
      if (command === "plugin:store|get") return [data.get(args.key as string) ?? null, data.has(args.key as string)];
      if (command === "plugin:store|set") data.set(args.key as string, args.value);
      if (command === "plugin:store|delete") data.delete(args.key as string);
      return null;
    });
    await Promise.all([storeSet("auth.json", "quorvel.authToken", "tok"), storeGet("auth.json", "other")]);
    expect(await storeGet("auth.json", "quorvel.authToken")).toBe("tok");
    await storeSet("auth.json", "quorvel.authToken", null);
    expect(await storeGet("auth.json", "quorvel.authToken")).toBeNull();
    const commands = invoke.mock.calls.map(([c]) => c);
    expect(commands.filter((c) => c === "plugin:store|load")).toHaveLength(1);
    expect(invoke).toHaveBeenCalledWith("plugin:store|load", {
      path: "auth.json",
      options: { defaults: {}, autoSave: false },
    });
    const changes = commands.filter((c) => c === "plugin:store|set" || c === "plugin:store|delete").length;
    expect(commands.filter((c) => c === "plugin:store|save")).toHaveLength(changes);
  });

  it("treats failures and a plain browser as no value", async () => {
    expect(await readOtaStatus()).toBeNull();
    expect(await storeGet("settings.json", "biometricLock")).toBeNull();
    installShell(() => {
      throw new Error("command refused");
    });
    expect(await readOtaStatus()).toBeNull();
    expect(await storeGet("settings.json", "biometricLock")).toBeNull();
    expect(await biometricAvailable()).toBe(false);
  });

  it("builds the About lines from the status", async () => {
    expect(versionLines(null)).toEqual({
      line: "1.58.0 · bundle local",
      ota: false,
      pendingLine: false,
      tooltip: null,
    });
    installShell(() => ({
      bundleVersion: "1.59.0+build.7",
      appVersion: "1.58.2",
      nativeApiLevel: 2,
      channel: "production",
      embeddedVersion: "1.58.0+local",
      ota: true,
      pending: { version: "1.60.0" },
    }));
    const status = await readOtaStatus();
    expect(versionLines(status)).toEqual({
      line: "1.58.0 · bundle build.7",
      ota: true,
      pendingLine: true,
      tooltip: "app 1.58.2 · native API 2 · production · embedded 1.58.0+local",
    });
    expect(deviceVersionLabel(status)).toBe("1.58.2/1.58.0+local");
    expect(versionLines({ ...status!, bundleVersion: "plain" }).line).toBe("1.58.0 · bundle plain");
  });
});
