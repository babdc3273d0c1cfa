// Wrapper around the shell's command bridge for the program's own `quorvel` plugin.
import { hasNativeBridge } from "./platform";

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = window.__QUORVEL_SHELL__;
  if (!shell) return Promise.reject(new Error("native bridge unavailable"));
  try {
    return Promise.resolve(shell.invoke(command, args)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A line in the program's log (level 3 info, 2 warning), for diagnostics of the app. */
export function logToProgram(message: string, level: 2 | 3 = 3): void {
  if (!hasNativeBridge()) return;
  invoke("plugin:log|log", {
    level,
    message: `[webview] ${message}`,
    location: "webview",
    file: null,
    line: null,
    keyValues: null,
  }).catch(() => {});
}

let readinessReported = false;

/**
 * Tells the native side that this bundle started. It confirms an over-the-air bundle, so it
 * is sent once per page load, never retried: a bundle that cannot start must stay silent.
 */
export function reportBundleReady(): void {
  if (readinessReported || !hasNativeBridge()) return;
  readinessReported = true;
  invoke("plugin:quorvel|bundle_ready").then(
    // One line in the program's log marks when the client came up, for start-up diagnostics.
    () => logToProgram("bundle ready reported"),
    (error) => console.error("bundle_ready failed", error),
  );
}

/** Only for tests, which simulate several page loads in one module instance. */
export function resetReadinessForTests(): void {
  readinessReported = false;
}
