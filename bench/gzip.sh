# The gzip thread against gzip -6 and pigz -6 (sourced by bench/run).
#   corpus: the mixed corpus of bench/corpus.sh (BENCH_MB MiB, default 1024)
#           packed file by file, by us and by gzip -6;
#   large:  one compressible file of the same size, by us and by pigz -6 on
#           all cores.
# Every contender starts with an empty page cache and ends with its files
# on the disk (a final sync), as the thread flushes each file it writes.
. bench/corpus.sh
mb=${BENCH_MB:-1024}
corpus=$BENCH_DIR/corpus
echo "making the corpus ($mb MiB) ..."
bench_corpus "$corpus" "$mb"
find "$corpus" -type f | sort >"$BENCH_DIR/files.txt"
in_bytes=$(xargs -d '\n' stat -c %s <"$BENCH_DIR/files.txt" | paste -sd+ | bc)
echo "corpus: $(wc -l <"$BENCH_DIR/files.txt") files, $in_bytes bytes"

gzip_files() {
  local out=$1 i=0 f
  while IFS= read -r f; do
    gzip -6 -c "$f" >"$out/$i.gz"
    i=$(( i + 1 ))
  done <"$BENCH_DIR/files.txt"
  sync
}
ours_files() {
  "$BENCH_BIN/bench_gzip" "$1" <"$BENCH_DIR/files.txt"
  sync
}

rm -rf "$BENCH_DIR/out_gzip" "$BENCH_DIR/out_ours"
mkdir -p "$BENCH_DIR/out_gzip" "$BENCH_DIR/out_ours"
bench_drop_caches
t_gzip=$(bench_time gzip_files "$BENCH_DIR/out_gzip")
bench_drop_caches
t_ours=$(bench_time ours_files "$BENCH_DIR/out_ours")
s_gzip=$(du -cb "$BENCH_DIR/out_gzip" | tail -1 | cut -f1)
s_ours=$(du -cb "$BENCH_DIR/out_ours" | tail -1 | cut -f1)
echo "corpus: gzip -6 ${t_gzip}s $s_gzip bytes; ours ${t_ours}s $s_ours bytes"
rm -rf "$BENCH_DIR/out_gzip" "$BENCH_DIR/out_ours" "$corpus"

large=$BENCH_DIR/large.txt
echo "making the large file ($mb MiB) ..."
bench_text_file "$large" "$mb"
echo "$large" >"$BENCH_DIR/large.lst"
mkdir -p "$BENCH_DIR/out_ours"
pigz_large() { pigz -6 -c "$large" >"$BENCH_DIR/large.pigz.gz"; sync; }
ours_large() { "$BENCH_BIN/bench_gzip" "$BENCH_DIR/out_ours" <"$BENCH_DIR/large.lst"; sync; }
bench_drop_caches
t_pigz=$(bench_time pigz_large)
bench_drop_caches
t_ours_large=$(bench_time ours_large)
echo "large: pigz -6 ${t_pigz}s $(stat -c %s "$BENCH_DIR/large.pigz.gz") bytes;" \
  "ours ${t_ours_large}s $(stat -c %s "$BENCH_DIR/out_ours/0.gz") bytes ($(nproc) cores)"
gzip -t "$BENCH_DIR/out_ours/0.gz"

# Speeds over the same bytes: the ratio of speeds is the inverse ratio of times.
bench_ratio gzip_speed "$t_gzip" "$t_ours"
bench_ratio gzip_size "$s_ours" "$s_gzip"
bench_ratio gzip_large_vs_pigz "$t_pigz" "$t_ours_large"
