#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the workbook readers, and the reading helper over its socket, under ASan and UBSan with libFuzzer,
# seeded with the workbooks of tests/data (fuzz_parts: with their XML parts).
# FUZZ_SECONDS per target (default 300), FUZZ_JOBS processes per target
# (default 2). Inputs that crash land in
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
cmake --build build-fuzz -j "${JOBS:-2}" --target fuzz_workbook fuzz_biff fuzz_parts fuzz_csv fuzz_wire

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Seeds of fuzz_parts: each XML part of the workbooks in tests/data, after the
# byte that tells the target which part it stands for.
seed_parts() {
  python3 - "$1" <<'PY'
import hashlib, os, sys, zipfile
parts = {"[Content_Types].xml": 0, "_rels/.rels": 1, "xl/workbook.xml": 2, "xl/_rels/workbook.xml.rels": 3,
         "xl/sharedStrings.xml": 4, "xl/styles.xml": 5, "xl/worksheets/sheet1.xml": 6,
         "xl/worksheets/sheet2.xml": 6, "mimetype": 7, "styles.xml": 8, "content.xml": 9}
for root, _, files in os.walk("tests/data"):
    for f in files:
        if not f.endswith((".xlsx", ".ods")):
            continue
        try:
            z = zipfile.ZipFile(os.path.join(root, f))
            for name, pick in parts.items():
                if name in z.namelist() and z.getinfo(name).file_size < 200000:
                    body = bytes([pick]) + z.read(name)
                    open(os.path.join(sys.argv[1], hashlib.sha1(body).hexdigest()), "wb").write(body)
        except Exception:
            pass  # the damaged ones
PY
}

for target in fuzz_workbook fuzz_biff fuzz_parts fuzz_csv fuzz_wire; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  case $target in
    fuzz_parts) seed_parts "$corpus" ;;
    fuzz_csv) find tests/data -type f \( -name '*.csv' -o -name '*.tsv' -o -name '*.txt' \) -size -200k -exec cp -n {} "$corpus"/ \; ;;
    # The helper's input: a header row byte, then the file.
    fuzz_wire) find tests/data -type f \( -name '*.xls' -o -name '*.xlsx' -o -name '*.ods' -o -name '*.csv' -o -name '*.txt' \) \
         -size -200k | while read -r f; do
           { printf '\001'; cat "$f"; } >"$corpus/$(sha1sum "$f" | cut -c1-40)"
         done ;;
    *) find tests/data -type f \( -name '*.xls' -o -name '*.xlsx' -o -name '*.ods' -o -name '*.csv' \) \
         -size -200k -exec cp -n {} "$corpus"/ \; ;;
  esac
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
