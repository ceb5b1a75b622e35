# The compression streams against gzip -6 on one core (sourced by bench/run):
# one compressible file of BENCH_MB MiB (default 512) deflated, then inflated
# again, by us (raw deflate through the streams) and by gzip. Both run on the
# same zlib level, so the ratios show what the stream layer costs.
. bench/corpus.sh
mb=${BENCH_MB:-512}
src=$BENCH_DIR/large.txt
echo "making the file ($mb MiB) ..."
bench_text_file "$src" "$mb"

gzip_c() { gzip -6 -c "$src" >"$BENCH_DIR/large.gz"; sync; }
ours_c() { "$BENCH_BIN/bench_zlibex" c "$src" "$BENCH_DIR/large.deflate"; sync; }
gzip_d() { gzip -dc "$BENCH_DIR/large.gz" >"$BENCH_DIR/back.gzip"; sync; }
ours_d() { "$BENCH_BIN/bench_zlibex" d "$BENCH_DIR/large.deflate" "$BENCH_DIR/back.ours"; sync; }

bench_drop_caches
t_gzip_c=$(bench_time gzip_c)
bench_drop_caches
t_ours_c=$(bench_time ours_c)
bench_drop_caches
t_gzip_d=$(bench_time gzip_d)
bench_drop_caches
t_ours_d=$(bench_time ours_d)
cmp "$src" "$BENCH_DIR/back.ours"
cmp "$src" "$BENCH_DIR/back.gzip"
echo "deflate: gzip -6 ${t_gzip_c}s $(stat -c %s "$BENCH_DIR/large.gz") bytes;" \
  "ours ${t_ours_c}s $(stat -c %s "$BENCH_DIR/large.deflate") bytes"
echo "inflate: gzip -d ${t_gzip_d}s; ours ${t_ours_d}s"

bench_ratio zlibex_deflate_speed "$t_gzip_c" "$t_ours_c"
bench_ratio zlibex_inflate_speed "$t_gzip_d" "$t_ours_d"
