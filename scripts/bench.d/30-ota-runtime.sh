#!/usr/bin/env bash
# The OTA runtime with an installed bundle of 800 files / 20 MB whose page imports 700 modules:
#   1. the start decision against reading and hashing the same files once (goal <= 1.25x);
#   2. process start to the first page loaded, installed against embedded (goal <= 1.1x plus
#      the verification cost of 1);
#   3. the page's own load time (navigation start to load event) installed against embedded
#      (goal <= 1.2x).
# The program variant embeds the same tree, so both sides serve identical bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
variant=${OTA_BENCH_BUILD:-$root/build-ota-bench}
runs=${BENCH_RUNS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$variant"

# make_tree DIR VERSION CREATED_AT
make_tree() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, os, random, sys
root, version, created = sys.argv[1:4]
os.makedirs(os.path.join(root, "assets"), exist_ok=True)
def put(path, data):
    with open(os.path.join(root, path), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
put("quorvel-bundle.json", json.dumps({"bundleVersion": version, "createdAt": created}))
put("index.html", '<!doctype html><html><head><meta charset="utf-8"><title>bench</title>'
    '<script type="module" src="/assets/entry.js"></script></head><body>bench</body></html>')
modules = 700
for i in range(modules):
    put(f"assets/m{i:03}.js", f"export const v{i} = {i};\n" + "// padding\n" * 90)
imports = "".join(f'import {{ v{i} }} from "./m{i:03}.js";\n' for i in range(modules))
total = " + ".join(f"v{i}" for i in range(modules))
put("assets/entry.js", imports + f"""
const sum = {total};
const shell = window.__QUORVEL_SHELL__;
window.addEventListener("load", () => setTimeout(() => {{
  const nav = performance.getEntriesByType("navigation")[0];
  shell.invoke("plugin:log|log", {{ level: 3, location: "webview",
    message: "bench loaded " + Date.now() + " " + (nav.loadEventStart - nav.startTime).toFixed(1) + " "
      + Math.round(performance.timeOrigin) + " " + sum }});
}}));
""")
rng = random.Random(7)
fillers = 800 - modules - 3
for i in range(fillers):
    put(f"assets/blob-{i:02}.bin", rng.randbytes(20_000_000 // fillers))
PY
}

embedded_tree="$variant/bench-embedded"
[[ -f $embedded_tree/index.html ]] || make_tree "$embedded_tree" 1.0.0+bench 2026-01-01T00:00:00.000Z
key="$variant/bench-ota.key"
configure() {
  cmake -S "$root" -B "$variant" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WEB_DIST="$embedded_tree" \
    -DQUORVEL_CONTENT_ORIGIN=http://127.0.0.1:9 "$@" >/dev/null
}
if [[ ! -f $key ]]; then
  configure
  cmake --build "$variant" -j "$(nproc)" --target quorvel-publish >/dev/null
  "$variant/bin/quorvel-publish" keygen --secret-out "$key" >"$variant/bench-ota.pub"
fi
public_key=$(head -n 1 "$variant/bench-ota.pub")
configure -DQUORVEL_OTA_PUBLIC_KEY="$public_key"
cmake --build "$variant" -j "$(nproc)" --target quorvel quorvel-publish quorvel_ota_runtime_bench >/dev/null

# The same tree as an installed, confirmed bundle.
make_tree "$work/installed-tree" 2.0.0+bench 2026-02-01T00:00:00.000Z
"$variant/bin/quorvel-publish" bundle --www "$work/installed-tree" --version 2.0.0+bench \
  --created-at 2026-02-01T00:00:00.000Z --app-version 1.58.0 --native-api-level 2 --key "$key" \
  --out "$work/bundle.tar.gz" >/dev/null
installed_home="$work/installed"
ota="$installed_home/data/dev.tallowin.quorvel/ota"
mkdir -p "$ota/2.0.0_bench" "$work/embedded"
tar xzf "$work/bundle.tar.gz" -C "$ota/2.0.0_bench"
printf '{"active":{"version":"2.0.0+bench","createdAt":"2026-02-01T00:00:00.000Z","confirmed":true,"boots":0}}' >"$ota/state.json"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# 1. The start decision and the hashing floor, alternating, warm caches on both sides.
read -r decide_ms hash_ms verify_ms < <("$variant/bin/quorvel_ota_runtime_bench" compare "$installed_home/data/dev.tallowin.quorvel" \
  "$public_key" "$ota/2.0.0_bench/www" "$((runs * 3))")

# 2 and 3, alternating sides under one X session:
# "NAME START_TO_LOADED_MS PAGE_LOAD_MS START_TO_NAVIGATION_MS".
cat >"$work/measure.sh" <<'INNER'
set -u
program=$1 work=$2 runs=$3
measure() {
  local name=$1 home=$2
  local log="$home/data/dev.tallowin.quorvel/logs/Quorvel.log"
  rm -f "$log"
  local start
  start=$(date +%s%3N)
  HOME="$home" XDG_DATA_HOME="$home/data" "$program" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 3000); do
    grep -q 'bench loaded' "$log" 2>/dev/null && break
    sleep 0.01
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  sed -n 's/.*bench loaded \([0-9]*\) \([0-9.]*\) \([0-9]*\) .*/\1 \2 \3/p' "$log" | head -1 |
    awk -v s="$start" -v n="$name" '{ printf "%s %d %.1f %d\n", n, $1 - s, $2, $3 - s }'
}
for run in $(seq 1 "$runs"); do
  if ((run % 2)); then
    measure installed "$work/installed"; measure embedded "$work/embedded"
  else
    measure embedded "$work/embedded"; measure installed "$work/installed"
  fi
done
INNER
results=$(xvfb-run -a dbus-run-session -- bash "$work/measure.sh" "$variant/bin/quorvel" "$work" "$runs" 2>/dev/null)
pick() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' <<<"$results" | median; }
start_installed=$(pick installed 2)
start_embedded=$(pick embedded 2)
page_installed=$(pick installed 3)
page_embedded=$(pick embedded 3)
nav_installed=$(pick installed 4)
nav_embedded=$(pick embedded 4)
[[ -n $start_installed && -n $start_embedded ]] || { echo "no page reported its load; results: $results"; exit 1; }

awk -v d="$decide_ms" -v h="$hash_ms" -v v="$verify_ms" -v si="$start_installed" -v se="$start_embedded" \
  -v pi="$page_installed" -v pe="$page_embedded" -v ni="$nav_installed" -v ne="$nav_embedded" -v runs="$runs" 'BEGIN {
  printf "median of %d runs, 800 files / 20 MB, a page of 700 modules\n", runs
  printf "start decision vs hashing once        %8.1f ms %8.1f ms  %.2fx (goal <= 1.25)\n", d, h, d / h
  printf "  of which bundle verification        %8.1f ms %8.1f ms  %.2fx\n", v, h, v / h
  printf "start to page loaded, inst. vs emb.   %8.1f ms %8.1f ms  %.2fx (goal <= 1.10 + %.2f verification)\n", si, se, si / se, d / se
  printf "  of which start to navigation        %8.1f ms %8.1f ms  %.2fx\n", ni, ne, ni / ne
  printf "page load (700 modules), inst. vs emb.%8.1f ms %8.1f ms  %.2fx (goal <= 1.20)\n", pi, pe, pi / pe
}'
