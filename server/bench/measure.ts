import fs from "node:fs";
import autocannon from "autocannon";

// One route under a fixed load on loopback, as the server benchmarks measure every route.
export const RATE = Number(process.env.BENCH_RATE ?? 200);
export const DURATION_S = Number(process.env.BENCH_SECONDS ?? 15);

export interface Result {
  name: string;
  p50: number;
  p99: number;
  rps: number;
  errors: number;
  /** Processor time the server spent per answered request, in milliseconds. */
  cpu: number;
}

// Latency on a machine busy with other work says little on its own; the processor time the
// server spends per request does not depend on what else runs.
let serverPid = 0;
const CLOCK_TICKS_PER_MS = 100 / 1000;

/** Names the server process whose processor time each measurement reads. */
export function watchServer(pid: number): void {
  serverPid = pid;
}

export function serverCpuMs(): number {
  if (!serverPid) return Number.NaN;
  const fields = fs.readFileSync(`/proc/${serverPid}/stat`, "utf8").split(") ")[1].split(" ");
  // utime and stime, the 14th and 15th fields of the whole line.
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS_PER_MS;
}

export function percentile(sorted: number[], p: number): number {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] : Number.NaN;
}

/** Measures the route at `rate` requests a second (`null`: as fast as it answers) over `connections`. */
export async function measure(
  name: string,
  url: string,
  requests: autocannon.Request[],
  options: { connections?: number; rate?: number | null } = {},
): Promise<Result> {
  // autocannon's own percentiles are whole milliseconds; loopback answers take a fraction of
  // one, so the response times it reports per request are collected instead.
  const times: number[] = [];
  // Without a callback autocannon answers its tracker, an event emitter that is also a promise.
  const instance = autocannon({
    url,
    connections: options.connections ?? 10,
    ...(options.rate === null ? {} : { overallRate: options.rate ?? RATE }),
    duration: DURATION_S,
    requests,
  }) as unknown as Promise<autocannon.Result> & import("node:events").EventEmitter;
  instance.on("response", (_client: unknown, _status: number, _bytes: number, responseTime: number) =>
    times.push(responseTime),
  );
  const cpuBefore = serverCpuMs();
  const result = await instance;
  const cpu = (serverCpuMs() - cpuBefore) / Math.max(1, times.length);
  times.sort((a, b) => a - b);
  const errors = result.errors + result.non2xx;
  return { name, p50: percentile(times, 50), p99: percentile(times, 99), rps: result.requests.average, errors, cpu };
}

/** Signs up the benchmark's user on the server and answers its authorization header. */
export async function benchUser(url: string, username: string): Promise<{ authorization: string }> {
  const signUp = await fetch(`${url}/v1/auth/sign-up/email`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      name: "Bench",
      email: `${username}@example.com`,
      password: "bench password 1",
      username,
    }),
  });
  const { token } = (await signUp.json()) as { token: string };
  return { authorization: `Bearer ${token}` };
}

/** The table of results, each route's p50 also as a multiple of the first (the trivial route). */
export function printResults(results: Result[]): void {
  const base = results[0].p50;
  console.log(`rate ${RATE} req/s for ${DURATION_S} s each unless named, 10 connections, loopback, autocannon`);
  console.log(["route".padEnd(32), "p50 ms", "p99 ms", "req/s", "errors", "p50 / trivial", "cpu ms/req"].join("\t"));
  for (const r of results) {
    console.log(
      [
        r.name.padEnd(32),
        r.p50.toFixed(3),
        r.p99.toFixed(3),
        r.rps.toFixed(0),
        String(r.errors),
        (r.p50 / base).toFixed(2),
        r.cpu.toFixed(3),
      ].join("\t"),
    );
  }
}
