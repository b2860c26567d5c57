#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/<name>_fuzz.cpp) with clang, libFuzzer, ASan and UBSan, and
# runs each from its kept inputs (tests/fuzz/corpus/<name>/) for an equal share of
# CALVERA_FUZZ_SECONDS (60 in all unless set). Fails on any finding; the input that shows it is
# left in build/fuzz/findings/ (keep it in the target's corpus folder once the fault is mended).
# The product import's targets run under a resident-memory limit of 512 MB, so that an input that
# makes the import take memory beyond its bound is a finding; the store's load and the restore
# (store_load, restore) under 1024 MB, the others under 4096 MB.
# Fuzzing cuts every input at 16,384 bytes, but the kept inputs that show the store's memory bound
# are up to 8 MiB (an 8 MiB document of "[{},{},...]"): so store_load and restore first run each
# kept input whole, once, in one process, under the same 1024 MB, with ASan keeping at most 16 MB
# of freed memory aside (its quarantine, 256 MB unless set) so that the figure is the store's. The
# bound is 256 MB above the program's memory for any one document within the cap (json_store.h):
# those runs peak at about 400 MB (store_load) and 650 MB (restore), where a load without the bound
# took 1.3 GB and more for one of these inputs. Fuzzing peaks at about 420 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${CALVERA_FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
programs=(build/fuzz/*_fuzz)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
share=$(( total / ${#programs[@]} ))
[ "$share" -ge 1 ] || share=1
mkdir -p build/fuzz/findings
status=0
for program in "${programs[@]}"; do
  name=$(basename "$program" _fuzz)
  grown=build/fuzz/grown/$name
  mkdir -p "$grown"
  log=build/fuzz/$name.log
  case $name in
    xlsx | import_text) rss=512 ;;
    store_load | restore) rss=1024 ;;
    *) rss=4096 ;;
  esac
  if [ "$name" = store_load ] || [ "$name" = restore ]; then
    kept=("tests/fuzz/corpus/$name"/*)
    whole=build/fuzz/$name-whole.log
    echo "running the ${#kept[@]} kept inputs of $name whole"
    # File paths, not folders: libFuzzer runs each once, uncut, without fuzzing.
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$program" -timeout=120 -rss_limit_mb="$rss" \
        -artifact_prefix="build/fuzz/findings/$name-whole-" "${kept[@]}" >"$whole" 2>&1; then
      echo "fuzz target $name fails on a kept input run whole (log: $whole):" >&2
      tail -n 40 "$whole" >&2
      status=1
    fi
  fi
  echo "fuzzing $name for ${share}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$program" -max_total_time="$share" -timeout=20 -rss_limit_mb="$rss" -max_len=16384 \
      -artifact_prefix="build/fuzz/findings/$name-" "$grown" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz target $name found a fault (log: $log, input: build/fuzz/findings/):" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
