// Receives the URLs the program was started with and those delivered while it runs, and
// processes them strictly one after another.
import { invoke } from "@/lib/native/native-plugin";

export const NEW_URL_EVENT = "deep-link://new-url";

export function startDeepLinks(process: (url: string) => Promise<void>): () => void {
  let chain = Promise.resolve();
  let stopped = false;
  const enqueue = (urls: unknown) => {
    if (!Array.isArray(urls)) return;
    for (const url of urls) {
      if (typeof url !== "string") continue;
      chain = chain
        .then(() => (stopped ? undefined : process(url)))
        .catch((error) => console.warn("deep link failed", error));
    }
  };
  invoke<unknown>("plugin:deep-link|get_current").then(enqueue, () => {});

  const shell = window.__QUORVEL_SHELL__ as
    | (QuorvelShell & { transformCallback?(fn: (v: unknown) => void): number; unregisterCallback?(id: number): void })
    | undefined;
  let eventId: number | null = null;
  let handler: number | null = null;
  if (shell?.transformCallback) {
    handler = shell.transformCallback((message) => {
      const payload =
        message && typeof message === "object" && "payload" in message
          ? (message as { payload: unknown }).payload
          : message;
      enqueue(payload);
    });
    invoke<number>("plugin:event|listen", { event: NEW_URL_EVENT, target: { kind: "Any" }, handler }).then(
      (id) => {
        eventId = id;
        if (stopped) void invoke("plugin:event|unlisten", { event: NEW_URL_EVENT, eventId: id }).catch(() => {});
      },
      () => {},
    );
  }
  return () => {
    stopped = true;
    if (eventId !== null) void invoke("plugin:event|unlisten", { event: NEW_URL_EVENT, eventId }).catch(() => {});
    if (handler !== null) shell?.unregisterCallback?.(handler);
  };
}
