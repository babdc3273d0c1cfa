declare const __QUORVEL_TARGET__: "native" | "web";
declare const __QUORVEL_API_ORIGIN__: string;
declare const __QUORVEL_CONTENT_ORIGIN__: string;

interface QuorvelShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

interface Window {
  __QUORVEL_SHELL__?: QuorvelShell;
  __QUORVEL__?: { apiUrl: string; build: string | null };
}
