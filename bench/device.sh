# Pocketsafe's device layer against a bare libmtp program, reading the same
# files from a real MTP device (QEMU's own responder in the machine of
# tests/support/mtp-vm), side by side in one run of that machine. Sourced by
# bench/run (BENCH_BIN, BENCH_DIR set).
#
#   BENCH_FILES  number of files, 64 KiB to 8 MiB each (default 200)
#   BENCH_RUNS   runs of each contender, the best counts (default 2)
#
# Both time their transfers alone, after opening the device and listing its
# files; both flush each file they write.

files=${BENCH_FILES:-200}
runs=${BENCH_RUNS:-2}
vm="$PWD/tests/support/mtp-vm/run-in-mtp-vm.sh"
data="$BENCH_DIR/data"
python3 - "$data" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(20261212)
for i in range(count):
    d = os.path.join(root, "DCIM", "%03d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    size = rnd.randint(64 * 1024, 8 * 1024 * 1024)
    with open(os.path.join(d, "IMG_%04d.jpg" % i), "wb") as f:
        f.write(os.urandom(size))
PY
chmod -R a+rX "$BENCH_DIR"
total=$(du -sm "$data" | cut -f1)
echo "device: $files files, $total MiB, best of $runs runs, in one QEMU machine"

# Inside the machine, into its memory: both contenders in turn, each run
# into an emptied folder.
cat > "$BENCH_DIR/inside.sh" <<SH
set -e
for r in \$(seq $runs); do
  for who in mtpget device; do
    rm -rf /tmp/out && mkdir /tmp/out
    "$BENCH_BIN/bench_\$who" /tmp/out | sed -n "s/^result /\$who /p"
  done
done
SH
out=$(cd "$BENCH_DIR" && TZ=UTC "$vm" -b qemu -d "$data" -w "$BENCH_DIR" -t 3600 -- sh "$BENCH_DIR/inside.sh" 2>&1 | tr -d '\r') ||
  { echo "$out" | tail -30 >&2; echo "device: the machine's run failed" >&2; exit 1; }
best() { grep "^$1 seconds" <<< "$out" | awk '{print $3}' | sort -g | head -1; }
t_lib=$(best mtpget)
t_our=$(best device)
[ -n "$t_lib" ] && [ -n "$t_our" ] || { echo "$out" >&2; echo "device: a contender failed" >&2; exit 1; }
printf 'libmtp %.3f s (%.1f MiB/s), ours %.3f s (%.1f MiB/s)\n' \
  "$t_lib" "$(echo "$total / $t_lib" | bc -l)" "$t_our" "$(echo "$total / $t_our" | bc -l)"
bench_ratio mtp_read_vs_libmtp "$t_lib" "$t_our"
