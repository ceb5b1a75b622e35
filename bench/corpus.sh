# A mixed corpus for the archive benchmarks (sourced by bench jobs):
#   bench_corpus DIR MB
# writes about MB MiB into DIR: text (C headers of the system, as documents,
# logs and source trees are: 45 %), binaries (the system's shared libraries:
# 30 %) and data that is already compressed (random bytes, as photos, videos
# and archives are: 25 %). Each kind has one large file of a quarter of its
# share and many files from 16 KiB to 20 MiB. The same MB gives the same files
# except for the random bytes.
#   bench_text_file FILE MB
# writes one compressible file of MB MiB made of the same text.

_bench_text_pool() {
  local pool=$1
  [ -s "$pool" ] && return 0
  find /usr/include -name '*.h' -type f -print0 | sort -z | xargs -0 cat >"$pool"
}

_bench_bin_pool() {
  local pool=$1
  [ -s "$pool" ] && return 0
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' -type f -print0 | sort -z | xargs -0 cat >"$pool"
}

# _bench_slice POOL OFFSET BYTES > FILE: BYTES bytes of POOL from OFFSET,
# going round to its start as often as needed.
_bench_slice() {
  local pool=$1 off=$2 bytes=$3 size
  size=$(stat -c %s "$pool")
  off=$(( off % size ))
  { while :; do tail -c +"$(( off + 1 ))" "$pool" || break; off=0; done; } 2>/dev/null | head -c "$bytes"
}

# _bench_fill KIND DIR BYTES POOL
_bench_fill() {
  local kind=$1 dir=$2 total=$3 pool=$4
  local sizes=(16384 204800 1048576 3145728 8388608 20971520)
  local large=$(( total / 4 )) left i=0 off=0 n
  mkdir -p "$dir"
  _bench_make "$kind" "$pool" "$off" "$large" >"$dir/large.$kind"
  left=$(( total - large ))
  while [ "$left" -gt 0 ]; do
    n=${sizes[$(( i % ${#sizes[@]} ))]}
    [ "$n" -gt "$left" ] && n=$left
    off=$(( off + 7919 * (i + 1) * 4096 ))
    _bench_make "$kind" "$pool" "$off" "$n" >"$dir/$(printf '%04d' "$i").$kind"
    left=$(( left - n ))
    i=$(( i + 1 ))
  done
}

_bench_make() {
  local kind=$1 pool=$2 off=$3 bytes=$4
  if [ "$kind" = packed ]; then
    head -c "$bytes" /dev/urandom
  else
    _bench_slice "$pool" "$off" "$bytes"
  fi
}

bench_corpus() {
  local dir=$1 mb=$2 total
  total=$(( mb * 1024 * 1024 ))
  mkdir -p "$dir" "$BENCH_DIR/pools"
  _bench_text_pool "$BENCH_DIR/pools/text"
  _bench_bin_pool "$BENCH_DIR/pools/bin"
  _bench_fill text "$dir/text" $(( total * 45 / 100 )) "$BENCH_DIR/pools/text"
  _bench_fill bin "$dir/bin" $(( total * 30 / 100 )) "$BENCH_DIR/pools/bin"
  _bench_fill packed "$dir/packed" $(( total * 25 / 100 )) ""
}

bench_text_file() {
  local file=$1 mb=$2
  mkdir -p "$BENCH_DIR/pools"
  _bench_text_pool "$BENCH_DIR/pools/text"
  _bench_slice "$BENCH_DIR/pools/text" 0 $(( mb * 1024 * 1024 )) >"$file"
}
