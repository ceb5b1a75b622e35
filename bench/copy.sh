# The copy thread against cp (sourced by bench/run; BENCH_BIN, BENCH_DIR set).
#
#   BENCH_MB     size of the large file in MiB (default 1024)
#   BENCH_FILES  number of small files (default 15000)
#   BENCH_RUNS   runs of each contender, the best counts (default 3)
#
# Every contender starts with the page cache emptied (when we may) and a
# fresh destination. Our copies are flushed to the disk before they replace
# a target (the small files in batches, as the watchdog copies them); cp's
# are not, so cp is also timed with one sync after it.

mb=${BENCH_MB:-1024}
files=${BENCH_FILES:-15000}
runs=${BENCH_RUNS:-3}
drv="$BENCH_BIN/bench_copy"

# best_of CLEANUP -- COMMAND...: the shortest wall time of $runs runs, each
# after CLEANUP and an emptied cache.
best_of() {
  local cleanup=$1 best="" t i
  shift 2
  for ((i = 0; i < runs; i++)); do
    eval "$cleanup"
    bench_drop_caches
    t=$(bench_time "$@")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

cp_sync() { cp "$1" "$2" && sync; }
cp_a_sync() { cp -a "$1" "$2" && sync; }

echo "copy: large file $mb MiB, $files small files, best of $runs runs, in $BENCH_DIR"

# --- one large file ---------------------------------------------------------
large="$BENCH_DIR/large.bin"
bench_random_file "$large" "$mb"
t_cp=$(best_of 'rm -f "$BENCH_DIR/cp.bin"' -- cp "$large" "$BENCH_DIR/cp.bin")
t_cps=$(best_of 'rm -f "$BENCH_DIR/cp.bin"' -- cp_sync "$large" "$BENCH_DIR/cp.bin")
rm -f "$BENCH_DIR/cp.bin"
t_our=$(best_of 'rm -f "$BENCH_DIR/our.bin"' -- "$drv" file "$large" "$BENCH_DIR/our.bin")
cmp "$large" "$BENCH_DIR/our.bin" || { echo "copy_large: the copy differs" >&2; exit 1; }
t_ver=$(best_of 'rm -f "$BENCH_DIR/our.bin"' -- "$drv" file "$large" "$BENCH_DIR/our.bin" verify)
cmp "$large" "$BENCH_DIR/our.bin" || { echo "copy_large verified: the copy differs" >&2; exit 1; }
rm -f "$BENCH_DIR/our.bin" "$large"
printf 'large: cp %.3f s (%.0f MiB/s), cp+sync %.3f s (%.0f MiB/s), ours %.3f s (%.0f MiB/s), verified %.3f s\n' \
  "$t_cp" "$(echo "$mb / $t_cp" | bc -l)" "$t_cps" "$(echo "$mb / $t_cps" | bc -l)" \
  "$t_our" "$(echo "$mb / $t_our" | bc -l)" "$t_ver"
bench_ratio copy_large_vs_cp_sync "$t_cps" "$t_our"

# --- many small files -------------------------------------------------------
small="$BENCH_DIR/small"
python3 - "$small" "$files" <<'EOF'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
rnd = random.Random(20261212)
modes = [0o644, 0o600, 0o640, 0o755, 0o444]
for i in range(count):
    p = os.path.join(root, "f%05d.dat" % i)
    with open(p, "wb") as f:
        f.write(os.urandom(rnd.randint(1024, 16384)))
    os.chmod(p, rnd.choice(modes))
    t = rnd.randint(1_000_000_000, 1_700_000_000) * 1_000_000_000 + rnd.randint(0, 999_999_999)
    os.utime(p, ns=(t, t))
EOF
t_cpa=$(best_of 'rm -rf "$BENCH_DIR/cp-small"' -- cp_a_sync "$small" "$BENCH_DIR/cp-small")
rm -rf "$BENCH_DIR/cp-small"
t_tree=$(best_of 'rm -rf "$BENCH_DIR/our-small"' -- "$drv" tree "$small" "$BENCH_DIR/our-small")
diff -r "$small" "$BENCH_DIR/our-small" >/dev/null || { echo "copy_small: the copies differ" >&2; exit 1; }
# The same once more under strace, counting only the flushes, to tell how
# much of our time they take.
flush_share=""
if command -v strace >/dev/null 2>&1; then
  rm -rf "$BENCH_DIR/our-small"
  bench_drop_caches
  strace -f --seccomp-bpf -c -w -e trace=fdatasync,syncfs -o "$BENCH_DIR/strace.txt" \
    "$drv" tree "$small" "$BENCH_DIR/our-small" >"$BENCH_DIR/tree.txt"
  t_traced=$(sed -n 's/^seconds //p' "$BENCH_DIR/tree.txt")
  t_flush=$(awk '$NF == "fdatasync" || $NF == "syncfs" {s += $2} END {if (s != "") print s}' "$BENCH_DIR/strace.txt")
  [ -n "$t_flush" ] && flush_share=$(printf '%.0f' "$(echo "100 * $t_flush / $t_traced" | bc -l)")
fi
rm -rf "$BENCH_DIR/our-small" "$small"
printf 'small: cp -a + sync %.3f s (%.0f files/s), ours %.3f s (%.0f files/s)%s\n' \
  "$t_cpa" "$(echo "$files / $t_cpa" | bc -l)" "$t_tree" "$(echo "$files / $t_tree" | bc -l)" \
  "${flush_share:+, flushes ${flush_share}% of our time}"

bench_ratio copy_large "$t_cp" "$t_our"
bench_ratio copy_small "$t_cpa" "$t_tree"
bench_ratio verified_over_plain "$t_ver" "$t_our"
