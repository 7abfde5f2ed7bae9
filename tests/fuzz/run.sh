#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for a bounded time,
# starting from its committed corpus. New inputs go to a scratch folder; FUZZ_MERGE=1 merges the
# ones that add coverage into the committed corpus afterwards. Prints a summary; fails when any
# target found a fault (the input is kept as a crash-* file in the scratch folder).
#
# Usage: run.sh BUILD_DIR   Environment: FUZZ_SECONDS (per target, default 60), FUZZ_TARGETS
# (names, default all), FUZZ_RSS_MB (default 2048), FUZZ_MALLOC_MB (default 512), FUZZ_MERGE.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
rss_mb=${FUZZ_RSS_MB:-2048}
malloc_mb=${FUZZ_MALLOC_MB:-512}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_WERROR=ON -DNORVA_TESTS=ON \
  -DNORVA_CORE_ONLY=ON -DNORVA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets

targets=${FUZZ_TARGETS:-$(cd "$here/corpus" && ls)}
scratch="$build/fuzz-runs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

summary=()
failed=0
for t in $targets; do
  corpus="$scratch/$t/corpus"
  artifacts="$scratch/$t/"
  mkdir -p "$corpus"
  log="$scratch/$t/log.txt"
  dict=()
  [ -f "$here/dict/$t.dict" ] && dict=(-dict="$here/dict/$t.dict")
  echo "== fuzz $t for ${seconds}s"
  status=0
  # The scratch corpus comes first: libFuzzer writes new inputs to the first folder only.
  "$build/bin/fuzz_$t" "$corpus" "$here/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" -timeout=30 \
    -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  new=$(find "$corpus" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    summary+=("$(printf '%-20s ok      %10s runs  %5s new inputs' "$t" "${runs:-?}" "$new")")
  else
    failed=1
    crash=$(ls -t "$artifacts" 2>/dev/null | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | head -1 || true)
    summary+=("$(printf '%-20s FAILED  %10s runs  input: %s' "$t" "${runs:-?}" "${crash:+$artifacts$crash}")")
    grep -E 'fuzz invariant violated|ERROR: |SUMMARY: ' "$log" | head -3 | sed 's/^/    /' || true
  fi
  if [ "${FUZZ_MERGE:-0}" = 1 ] && [ "$new" -gt 0 ]; then
    "$build/bin/fuzz_$t" -merge=1 "$here/corpus/$t" "$corpus" -rss_limit_mb="$rss_mb" \
      -malloc_limit_mb="$malloc_mb" >>"$log" 2>&1 || true
  fi
done

echo
echo "Fuzzing summary (${seconds}s per target; logs and inputs in $scratch):"
printf '  %s\n' "${summary[@]}"
exit $failed
