# Pocketsafe's unattended run on a device folder against cp -a + sync
# (sourced by bench/run; BENCH_BIN, BENCH_DIR set).
#
#   BENCH_FILES    small files, 1 to 16 KiB each (default 5000)
#   BENCH_FOLDERS  folders they are spread over (default 50)
#   BENCH_RUNS     runs of each contender, the best counts (default 3)
#
# The device is a folder named in Pocketsafe.ini; the task copies its one
# storage plainly (no compression, every file) into an empty destination, as
# "Pocketsafe <task> /force /close" without a display runs it. The whole
# program is timed, start-up, device scan and log included. Every contender
# starts with the page cache emptied (when we may) and a fresh destination;
# our copies reach the disk before they take their names, cp's are flushed
# by the sync after it.

files=${BENCH_FILES:-5000}
folders=${BENCH_FOLDERS:-50}
runs=${BENCH_RUNS:-3}
case $BUILD_DIR in /*) prog="$BUILD_DIR/bin/Pocketsafe" ;; *) prog="$PWD/$BUILD_DIR/bin/Pocketsafe" ;; esac

cmake --build "$BUILD_DIR" --parallel "${BENCH_JOBS:-4}" --target Pocketsafe >/dev/null
if cmake --build "$BUILD_DIR" --target help 2>/dev/null | grep -q bv_icon_sets; then
  cmake --build "$BUILD_DIR" --target bv_icon_sets >/dev/null
fi

phone="$BENCH_DIR/phone"
storage="$phone/Internal storage"
home="$BENCH_DIR/home"
out="$BENCH_DIR/out"
python3 - "$storage" "$files" "$folders" <<'PY'
import os, random, sys
root, count, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(20261213)
for i in range(count):
    d = os.path.join(root, "DCIM", "%03d" % (i % folders))
    os.makedirs(d, exist_ok=True)
    p = os.path.join(d, "IMG_%05d.jpg" % i)
    with open(p, "wb") as f:
        f.write(os.urandom(rnd.randint(1024, 16384)))
    t = rnd.randint(1_500_000_000, 1_700_000_000)
    os.utime(p, (t, t))
PY
mkdir -p "$home/.config/Borvane6" "$home/Documents/Borvane"
# Both files as UTF-8 ini files, which the suite reads as well as its own UTF-16 ones.
printf '[Devices]\nPhone=%s\n' "$phone" > "$home/.config/Borvane6/Pocketsafe.ini"
cat > "$home/Documents/Borvane/Bench.dbj" <<INI
[Config]
DeviceName=Phone
Destination=$out/%device%
Overwrite=2
ArchBit=0
Compress=0
CompressAsZip=0
DirCount=1

[TimeSlot]
TimeMode=0

[Directories]
Dir00=Internal storage
INI
total=$(du -sm "$storage" | cut -f1)
echo "device_folder: $files files in $folders folders, $total MiB, best of $runs runs, in $BENCH_DIR"

pocketsafe() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen "$prog" Bench /force /close
}
cp_a_sync() { cp -a "$storage" "$out/cp" && sync; }

# best_of COMMAND...: the shortest wall time of $runs runs, each into an
# emptied destination after an emptied cache.
best_of() {
  local best="" t i
  for ((i = 0; i < runs; i++)); do
    rm -rf "$out" && mkdir -p "$out"
    bench_drop_caches
    t=$(bench_time "$@")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

t_cp=$(best_of cp_a_sync)
t_our=$(best_of pocketsafe)
# Every file is there, byte for byte (beside the records of the names given).
diff -r -x .pocketsafe-names "$storage" "$out/Phone/Internal storage" >/dev/null ||
  { echo "device_folder: the backup differs from the device" >&2; exit 1; }
grep -q '\*\*\*' "$home/.config/Borvane6/db-Bench.log" &&
  { echo "device_folder: the run logged errors" >&2; exit 1; }
printf 'small files: cp -a + sync %.3f s (%.0f files/s), Pocketsafe %.3f s (%.0f files/s)\n' \
  "$t_cp" "$(echo "$files / $t_cp" | bc -l)" "$t_our" "$(echo "$files / $t_our" | bc -l)"
bench_ratio device_folder_small_vs_cp_sync "$t_cp" "$t_our"
