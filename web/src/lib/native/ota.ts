// OTA status reader and the wrapper around the shell's key-value store files.
import { invoke } from "./native-plugin";
import { hasNativeBridge } from "./platform";

export const WEB_RELEASE = "1.58.0";
export const BUNDLE_VERSION = "1.58.0+local";

export type OtaStatus = {
  bundleVersion: string;
  appVersion: string;
  nativeApiLevel: number;
  channel: string;
  embeddedVersion: string;
  ota: boolean;
  pending: unknown;
};

function asStatus(value: unknown): OtaStatus | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.bundleVersion !== "string") return null;
  return {
    bundleVersion: v.bundleVersion,
    appVersion: typeof v.appVersion === "string" ? v.appVersion : "",
    nativeApiLevel: typeof v.nativeApiLevel === "number" ? v.nativeApiLevel : 0,
    channel: typeof v.channel === "string" ? v.channel : "",
    embeddedVersion: typeof v.embeddedVersion === "string" ? v.embeddedVersion : "",
    ota: v.ota === true,
    pending: v.pending ?? null,
  };
}

/** Any failure, or a page outside the program, means no status. */
export async function readOtaStatus(): Promise<OtaStatus | null> {
  if (!hasNativeBridge()) return null;
  try {
    return asStatus(await invoke("plugin:quorvel|ota_status"));
  } catch {
    return null;
  }
}

export type VersionLines = { line: string; pendingLine: boolean; tooltip: string | null; ota: boolean };

/** The build name is the bundle version without everything up to and including the first "+". */
export function buildName(bundleVersion: string): string {
  const plus = bundleVersion.indexOf("+");
  return plus < 0 ? bundleVersion : bundleVersion.slice(plus + 1);
}

export function versionLines(status: OtaStatus | null): VersionLines {
  const name = buildName(status?.bundleVersion ?? BUNDLE_VERSION);
  const ota = status?.ota === true;
  return {
    line: `${WEB_RELEASE} · bundle ${name}`,
    ota,
    pendingLine: status != null && status.pending != null && status.pending !== false,
    tooltip: status
      ? `app ${status.appVersion} · native API ${status.nativeApiLevel} · ${status.channel} · embedded ${status.embeddedVersion}`
      : null,
  };
}

/** The longest version label a push device registration takes. */
const DEVICE_VERSION_LABEL_MAX_LENGTH = 32;

/** Version label sent when a push device is registered. */
export function deviceVersionLabel(status: OtaStatus | null): string {
  const label =
    status?.appVersion && status.appVersion !== WEB_RELEASE ? `${status.appVersion}/${BUNDLE_VERSION}` : BUNDLE_VERSION;
  return label.slice(0, DEVICE_VERSION_LABEL_MAX_LENGTH);
}

export type StoreFile = "auth.json" | "settings.json";

// Each store file is opened once per page load and the resource id is shared by every caller.
const openStores = new Map<StoreFile, Promise<number>>();

function openStore(path: StoreFile): Promise<number> {
  let rid = openStores.get(path);
  if (!rid) {
    rid = invoke<number>("plugin:store|load", { path, options: { defaults: {}, autoSave: false } });
    // A failed open must not poison later attempts in this page load.
    rid.catch(() => openStores.delete(path));
    openStores.set(path, rid);
  }
  return rid;
}

export async function storeGet<T>(path: StoreFile, key: string): Promise<T | null> {
  if (!hasNativeBridge()) return null;
  try {
    const rid = await openStore(path);
    const answer = await invoke<unknown>("plugin:store|get", { rid, key });
    if (Array.isArray(answer)) return answer[1] === false ? null : ((answer[0] ?? null) as T | null);
    return (answer ?? null) as T | null;
  } catch {
    return null;
  }
}

/** Writing null deletes the key. Every change is saved at once; a failed write is not retried. */
export async function storeSet(path: StoreFile, key: string, value: unknown): Promise<boolean> {
  if (!hasNativeBridge()) return false;
  try {
    const rid = await openStore(path);
    if (value === null || value === undefined) await invoke("plugin:store|delete", { rid, key });
    else await invoke("plugin:store|set", { rid, key, value });
    await invoke("plugin:store|save", { rid });
    return true;
  } catch (error) {
    console.warn("store write failed", error);
    return false;
  }
}

/** Biometric status fails promptly on the desktop, where the plugin does not exist. */
export async function biometricAvailable(): Promise<boolean> {
  if (!hasNativeBridge()) return false;
  try {
    const status = await invoke<{ isAvailable?: boolean }>("plugin:biometric|status");
    return status?.isAvailable === true;
  } catch {
    return false;
  }
}

export function resetStoresForTests(): void {
  openStores.clear();
}
