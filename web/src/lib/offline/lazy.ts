// The offline layer is loaded as a chunk of its own, so that the first screens of the web
// edition, which never use it, do not carry it.
let loading: Promise<typeof import("./index")> | null = null;

export function loadOffline(): Promise<typeof import("./index")> {
  loading ??= import("./index");
  return loading;
}
