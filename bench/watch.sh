# The directory watch against inotifywait (sourced by bench/run; BENCH_BIN,
# BENCH_DIR set).
#
#   BENCH_FOLDERS  folders of the tree (default 100000)
#   BENCH_CHANGES  files changed one by one (default 10000)
#   BENCH_BURST    files made in one burst (default 200000)
#
# Both watchers need a watch per folder: they run one after the other, so
# fs.inotify.max_user_watches must hold the tree once.

folders=${BENCH_FOLDERS:-100000}
changes=${BENCH_CHANGES:-10000}
burst=${BENCH_BURST:-200000}
drv="$BENCH_BIN/bench_watch"
tree="$BENCH_DIR/tree"

limit=$(cat /proc/sys/fs/inotify/max_user_watches)
if [ "$limit" -lt $((folders + 1000)) ]; then
  echo "watch: fs.inotify.max_user_watches is $limit; the tree needs $((folders + 1000))" >&2
  exit 1
fi
echo "watch: $folders folders, $changes changes one by one, a burst of $burst, in $BENCH_DIR"

python3 - "$tree" "$folders" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    os.makedirs(os.path.join(root, "d%d" % (i // 1000), "e%d" % (i % 1000)))
PY
find "$tree" >/dev/null  # the same warm cache for both

# wait_for_line FILE TEXT: polls until FILE holds TEXT (at most a minute).
wait_for_line() {
  local i
  for ((i = 0; i < 60000; i++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.001
  done
  return 1
}

# inotifywait: from its start until it says its watches are set.
t0=$(bench_now)
inotifywait -r -m "$tree" >/dev/null 2>"$BENCH_DIR/iw.txt" &
iw=$!
wait_for_line "$BENCH_DIR/iw.txt" "Watches established" || { echo "inotifywait never got ready" >&2; kill $iw; exit 1; }
t1=$(bench_now)
kill $iw
wait $iw 2>/dev/null || true
t_iw=$(echo "$t1 - $t0" | bc -l)

# Ours, timed the same way from outside.
t0=$(bench_now)
"$drv" "$tree" "$folders" "$changes" "$burst" >"$BENCH_DIR/our.txt" &
ours=$!
wait_for_line "$BENCH_DIR/our.txt" "^ready$" || { echo "the watch never got ready" >&2; kill $ours; exit 1; }
t1=$(bench_now)
t_our=$(echo "$t1 - $t0" | bc -l)
wait $ours
val() { sed -n "s/^$1 //p" "$BENCH_DIR/our.txt"; }

printf 'ready: inotifywait %.3f s, ours %.3f s (%.3f s inside the program); %s lost-change reports in the burst, which took %s s\n' \
  "$t_iw" "$t_our" "$(val ready_s)" "$(val lost_errors)" "$(val burst_s)"
bench_ratio watch_ready_vs_inotifywait "$t_our" "$t_iw"
printf 'figure watch_ready_s %.3f s\n' "$t_our"
printf 'figure watch_rss_mb %s MB\n' "$(val rss_mb)"
printf 'figure change_to_owner_median_ms %s ms\n' "$(val median_ms)"
printf 'figure change_to_owner_p99_ms %s ms\n' "$(val p99_ms)"
printf 'figure burst_lost %s files\n' "$(val burst_lost)"
