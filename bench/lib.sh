# Shared by the bench jobs (sourced by bench/run).

# Seconds since the epoch with nanoseconds, for timing one command.
bench_now() { date +%s.%N; }

# Runs a command and prints how many seconds it took (to stdout, alone).
bench_time() {
  local t0 t1
  t0=$(bench_now)
  "$@" >/dev/null
  t1=$(bench_now)
  echo "$t1 - $t0" | bc -l
}

# Empties the page cache where we may (root), so every contender reads from disk.
bench_drop_caches() {
  sync
  if [ -w /proc/sys/vm/drop_caches ]; then echo 3 >/proc/sys/vm/drop_caches 2>/dev/null || true; fi
}

# A file of N MiB of random bytes.
bench_random_file() { head -c "$(( $2 * 1024 * 1024 ))" /dev/urandom >"$1"; }

# "ratio NAME VALUE" with VALUE = A / B, three decimals.
bench_ratio() { printf 'ratio %s %.3f\n' "$1" "$(echo "$2 / $3" | bc -l)"; }
