#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own tree and runs each for a bounded time,
# seeded from the sample corpora. FUZZ_SECONDS (default 60) per target; BUILD (default
# build-fuzz); FUZZ_JOBS parallel workers per target (default 1).
#   bash fuzz/run.sh            # both targets
#   bash fuzz/run.sh xls        # one target
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
targets=${*:-xls xlsx}

mkdir -p "$build"
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLY_FUZZ=ON -DTALLY_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" > "$build/configure.log"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in $targets; do
  cmake --build "$build" --target "fuzz_$t" -j "$(nproc)" > "$build/build-$t.log"
  seeds="$build/seeds-$t"
  work="$build/corpus-$t"
  mkdir -p "$seeds" "$work"
  for dir in "$root/tests/$t/fixtures" "$root/samples" "$root/../shared/corpus/$t"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 2 -iname "*.$t" -size -400k -exec cp {} "$seeds/" \; || true
  done
  echo "fuzz_$t: ${seconds}s, seeds $(ls "$seeds" | wc -l)"
  if ! (cd "$build" && "./bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len=524288 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 "$work" "$seeds" \
        > "$build/fuzz-$t.log" 2>&1); then
    echo "fuzz_$t: FAILED, see $build/fuzz-$t.log and the crash-* files in $build"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb" "$build/fuzz-$t.log" | sed "s/^/  /"
  fi
done
exit $status
