#!/usr/bin/env bash
# Builds the libFuzzer targets of the OTA core with clang 16 (ASan + UBSan) in build-fuzz
# and runs each for a while. `make fuzz` runs them for 60 s each; the test suite runs them
# for a few seconds each with `scripts/fuzz.sh --seconds 3`.
#
# clang 16 reads libstdc++ 12's <expected> only when it is told that its concepts support
# is complete; it is (conditionally trivial special members arrived in clang 16), so the
# feature macro is raised to the value libstdc++ checks for.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: scripts/fuzz.sh [--seconds N]" >&2; exit 2 ;;
  esac
done

targets=(envelope pointer manifest state page_hashes unpack)
build="build-fuzz"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DQUORVEL_FUZZ=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_ONLY="apps/native/plugins/quorvel-ota" \
  "-DCMAKE_CXX_FLAGS=-D__cpp_concepts=202002L -Wno-macro-redefined -Wno-builtin-macro-redefined -fsanitize=fuzzer-no-link" \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_ota_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
corpus_root="apps/native/plugins/quorvel-ota/fuzz/corpus"
for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  cp -r "$corpus_root/$target/." "$work/corpus/"
  echo "fuzz_ota_$target: ${seconds} s"
  if ! TMPDIR="$PWD/$work/tmp" "$build/bin/fuzz_ota_$target" -max_total_time="$seconds" -max_len=65536 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=0 "$work/corpus" >"$work/log" 2>&1; then
    tail -40 "$work/log"
    echo "fuzz_ota_$target found a failure; the input is in $work/artifacts" >&2
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/log" || true
  rm -rf "$work/tmp"
done
