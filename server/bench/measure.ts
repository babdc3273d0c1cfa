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
}

export function percentile(sorted: number[], p: number): number {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] : Number.NaN;
}

export async function measure(name: string, url: string, requests: autocannon.Request[], rate = RATE): Promise<Result> {
  // autocannon's own percentiles are whole milliseconds; loopback answers take a fraction of
  // one, so the response times it reports per request are collected instead.
  const times: number[] = [];
  // Without a callback autocannon answers its tracker, an event emitter that is also a promise.
  const instance = autocannon({
    url,
    connections: 10,
    overallRate: rate,
    duration: DURATION_S,
    requests,
  }) as unknown as Promise<autocannon.Result> & import("node:events").EventEmitter;
  instance.on("response", (_client: unknown, _status: number, _bytes: number, responseTime: number) =>
    times.push(responseTime),
  );
  const result = await instance;
  times.sort((a, b) => a - b);
  const errors = result.errors + result.non2xx;
  return { name, p50: percentile(times, 50), p99: percentile(times, 99), rps: result.requests.average, errors };
}
