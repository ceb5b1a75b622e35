# The runner's tick every minute, with 200 registered tasks and none due
# (sourced by bench/run; BENCH_BIN, BENCH_DIR, BUILD_DIR set).
#
#   BENCH_TASKS  registered tasks (default 200)
#   BENCH_TICKS  ticks timed after the first (default 50)
#
# Goal: a tick under 20 ms, since laptops on battery run one every minute.

tasks=${BENCH_TASKS:-200}
ticks=${BENCH_TICKS:-50}
cmake --build "$BUILD_DIR" --parallel "${BENCH_JOBS:-4}" --target bv-taskrun >/dev/null
runner="$PWD/$BUILD_DIR/bin/bv-taskrun"
echo "taskrun: $tasks tasks, none due, $ticks ticks, in $BENCH_DIR"
XDG_DATA_HOME="$BENCH_DIR/data" "$BENCH_BIN/bench_taskrun" "$runner" "$tasks" "$ticks" >"$BENCH_DIR/our.txt"
val() { sed -n "s/^$1 //p" "$BENCH_DIR/our.txt"; }
printf 'first tick (reads every task, writes the index): %s ms\n' "$(val first_tick_ms)"
printf 'figure tick_ms %s ms\n' "$(val tick_ms)"
printf 'figure tick_rss_mb %s MB\n' "$(val rss_mb)"
