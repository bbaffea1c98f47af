#!/usr/bin/env bash
# Fuzzes the in-process workbook readers under ASan and UBSan with libFuzzer,
# seeded with the workbooks of tests/data. FUZZ_SECONDS per target (default
# 300), FUZZ_JOBS processes per target (default 2). Inputs that crash land in
# build-fuzz/findings/<target>/; each target's totals are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-300}
jobs=${FUZZ_JOBS:-2}
need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNAMESMITH_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${JOBS:-2}" --target fuzz_workbook fuzz_biff

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in fuzz_workbook fuzz_biff; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  find tests/data -type f \( -name '*.xls' -o -name '*.xlsx' -o -name '*.ods' -o -name '*.csv' \) \
    -size -200k -exec cp -n {} "$corpus"/ \;
  log=build-fuzz/$target.log
  # Fork mode goes on after a crash, so one run lists every kind it meets.
  (cd build-fuzz && tests/fuzz/$target -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=262144 \
      -artifact_prefix="findings/$target/" "corpus/$target" >"$target.log" 2>&1) || true
  runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  crashes=$(ls "$findings" | grep -c '^crash-' || true)
  ooms=$(ls "$findings" | grep -c '^oom-' || true)
  timeouts=$(ls "$findings" | grep -c '^timeout-' || true)
  echo "FUZZ target=$target runs=${runs:-0} crashes=$crashes ooms=$ooms timeouts=$timeouts log=$log"
done
