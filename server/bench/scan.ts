import { benchFixtures, renderFixture } from "../test/scan/fixtures";
import { startServer } from "../test/server";

// Card recognition over rendered photos: time per image, the share of right, weak-or-none
// and wrong answers (a confident wrong card is the figure that must stay 0), and the
// throughput of batches of 4 sent at the scanner's throttle of 2 images per second.

const COUNT = Number(process.env.BENCH_SCAN_IMAGES ?? 24);
const BATCH = 4;
const MS_PER_IMAGE = 500;

const server = await startServer();
try {
  const suffix = Math.random().toString(16).slice(2, 10);
  const signUp = await fetch(`${server.url}/v1/auth/sign-up/email`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      name: "Bench",
      email: `b${suffix}@example.com`,
      password: "correct horse battery",
      username: `b_${suffix}`,
    }),
  });
  const { token } = (await signUp.json()) as { token: string };
  const set = benchFixtures(COUNT);
  const images = await Promise.all(set.map(renderFixture));

  const perImage: number[] = [];
  const results: Array<{ status: string; match?: string; pick?: { itemId: string } }> = [];
  const started = performance.now();
  let nextSend = started;
  for (let i = 0; i < images.length; i += BATCH) {
    const batch = images.slice(i, i + BATCH);
    const wait = nextSend - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    nextSend = Math.max(performance.now(), nextSend) + batch.length * MS_PER_IMAGE;
    const form = new FormData();
    for (const [j, bytes] of batch.entries())
      form.append("images", new Blob([bytes], { type: "image/jpeg" }), `scan-${j}.jpg`);
    const t = performance.now();
    const res = await fetch(`${server.url}/v1/scan/batch`, {
      method: "POST",
      headers: { authorization: `Bearer ${token}` },
      body: form,
    });
    if (res.status !== 200) throw new Error(`batch answered ${res.status}: ${await res.text()}`);
    const body = (await res.json()) as { items: typeof results };
    perImage.push(...batch.map(() => (performance.now() - t) / batch.length));
    results.push(...body.items);
  }
  const seconds = (performance.now() - started) / 1000;

  let right = 0;
  let weakOrNone = 0;
  let wrong = 0;
  let wrongConfident = 0;
  for (const [i, fixture] of set.entries()) {
    const r = results[i]!;
    const sure = r.status === "ok" && (r.match === "confident" || r.match === "card");
    if (sure && r.pick?.itemId === fixture.itemId) right++;
    else if (!sure) weakOrNone++;
    else {
      wrong++;
      if (r.match === "confident") wrongConfident++;
    }
  }
  perImage.sort((a, b) => a - b);
  const median = perImage[Math.floor(perImage.length / 2)]!;
  console.log(`scan recognition: ${set.length} photos`);
  console.log(`  time per image: median ${median.toFixed(0)} ms, slowest ${perImage.at(-1)!.toFixed(0)} ms`);
  console.log(`  right ${right}, weak or none ${weakOrNone}, wrong ${wrong} (wrong confident ${wrongConfident})`);
  console.log(`  throughput at the throttle: ${(set.length / seconds).toFixed(2)} images/s (throttle 2/s)`);
  if (wrongConfident > 0) {
    console.error("FAIL: a confident answer named the wrong card");
    process.exitCode = 1;
  }
} finally {
  await server.stop();
}
