#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the workbook readers, the number-format renderer and the reading
# helper over its socket under ASan and UBSan with libFuzzer (clang), seeded
# from tests/data and from the inputs of tests/fuzz/reproducers.
# FUZZ_SECONDS per target (default 120), FUZZ_JOBS processes per target
# (default 1), FUZZ_TARGETS to pick some (default all), one target at a time.
# Inputs that crash, leak, run out of memory or hang land in
# build-fuzz/findings/<target>/; each target's totals are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
jobs=${FUZZ_JOBS:-1}
all_targets="fuzz_workbook fuzz_biff fuzz_parts fuzz_csv fuzz_wire fuzz_numberformat"
targets=${FUZZ_TARGETS:-$all_targets}

# clang and its runtime of sanitizers and libFuzzer (Debian: libclang-rt-14-dev)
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
# shellcheck disable=SC2086
nice cmake --build build-fuzz -j "${JOBS:-2}" --target $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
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

# Seeds of fuzz_numberformat: a value as 8 bytes of a double, then a code;
# the codes of the unit's tests and of the workbooks' styles.
seed_numberformats() {
  python3 - "$1" <<'PY'
import ast, hashlib, os, re, struct, sys, zipfile
codes = set()
test = open("tests/workbooks/tst_numberformat.cpp", encoding="utf-8").read()
for m in re.finditer(r'QTest::newRow\("[^"]*"\)\s*<<\s*("(?:[^"\\]|\\.)*")', test):
    try:
        codes.add(ast.literal_eval(m.group(1)))
    except Exception:
        pass
for root, _, files in os.walk("tests/data"):
    for f in files:
        if f.endswith(".xlsx"):
            try:
                styles = zipfile.ZipFile(os.path.join(root, f)).read("xl/styles.xml").decode("utf-8")
            except Exception:
                continue
            for m in re.finditer(r'formatCode="([^"]*)"', styles):
                codes.add(m.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
                          .replace("&amp;", "&"))
values = [1234.5, -0.25, 0.0, 45678.5625, 1e20]
for i, code in enumerate(sorted(codes)):
    body = struct.pack("<d", values[i % len(values)]) + code.encode("utf-8")
    open(os.path.join(sys.argv[1], hashlib.sha1(body).hexdigest()), "wb").write(body)
PY
}

# Seeds of fuzz_wire that send requests of their own: every sheet the file
# names, some of their columns, header rows out of range, and a field that
# is not there.
seed_requests() {
  python3 - "$1" "${@:2}" <<'PY'
import hashlib, os, re, struct, sys, zipfile
def text(t):
    units = t.encode("utf-16-le")
    return struct.pack("<H", len(units) // 2) + units
for path in sys.argv[2:]:
    names = []
    try:
        z = zipfile.ZipFile(path)
        for part, pattern in (("xl/workbook.xml", r'<sheet [^>]*name="([^"]*)"'),
                              ("content.xml", r'<table:table [^>]*table:name="([^"]*)"')):
            if part in z.namelist():
                names += re.findall(pattern, z.read(part).decode("utf-8", "replace"))
    except Exception:
        pass
    names += ["表", "Sheet1"]
    requests = b""
    for row, name in enumerate(names[:4]):
        requests += b"S" + text(name) + struct.pack("<I", row + 1)
        requests += b"C" + struct.pack("<I", 0) + b"C" + struct.pack("<I", 1)
    requests += b"S" + text(names[0]) + struct.pack("<I", 0) + b"C" + struct.pack("<I", 0xFFFFFFFF)
    requests += b"S" + text(names[0]) + struct.pack("<I", 0xFFFFFFFF) + b"C" + struct.pack("<I", 0)
    body = b"\x81" + struct.pack("<H", len(requests)) + requests + open(path, "rb").read()
    open(os.path.join(sys.argv[1], hashlib.sha1(body).hexdigest()), "wb").write(body)
PY
}

tables=(-name '*.xls' -o -name '*.xlsx' -o -name '*.ods' -o -name '*.fods' -o -name '*.csv' -o -name '*.tsv'
        -o -name '*.txt' -o -name '*.htm' -o -name '*.html' -o -name '*.xml')
for target in $targets; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  case $target in
    fuzz_parts) seed_parts "$corpus" ;;
    fuzz_numberformat) seed_numberformats "$corpus" ;;
    fuzz_csv) find tests/data -type f \( -name '*.csv' -o -name '*.tsv' -o -name '*.txt' \) -size -200k \
         -exec cp -n {} "$corpus"/ \; ;;
    # The helper's input: a byte of the header row and the requests' form, then the file
    # (see fuzz_wire.cpp).
    fuzz_wire) find tests/data -type f \( "${tables[@]}" \) -size -200k | while read -r f; do
           { printf '\001'; cat "$f"; } >"$corpus/$(sha1sum "$f" | cut -c1-40)"
         done
       mapfile -t files < <(find tests/data -type f \( "${tables[@]}" \) -size -200k)
       seed_requests "$corpus" "${files[@]}" ;;
    *) find tests/data -type f \( "${tables[@]}" \) -size -200k -exec cp -n {} "$corpus"/ \; ;;
  esac
  if [ -d "tests/fuzz/reproducers/$target" ]; then
    cp -n "tests/fuzz/reproducers/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  log=build-fuzz/$target.log
  # Fork mode goes on after a finding, so one run lists every kind it meets.
  (cd build-fuzz && nice tests/fuzz/$target -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=262144 \
      -artifact_prefix="findings/$target/" "corpus/$target" >"$target.log" 2>&1) || true
  runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  # This run's findings (leaks count as crashes), then all kept so far.
  found=$(grep -o 'oom/timeout/crash: [0-9/]*' "$log" | tail -1 | cut -d' ' -f2)
  kept=$(find "$findings" -type f | wc -l)
  echo "FUZZ target=$target seconds=$seconds runs=${runs:-0} ${cov:-cov: ?} oom/timeout/crash=${found:-?}" \
       "findings_kept=$kept log=$log"
done
