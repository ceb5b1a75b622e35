# The zip writer against zip -6 and 7-Zip (sourced by bench/run).
#   corpus: the mixed corpus of bench/corpus.sh (BENCH_MB MiB, default 1024)
#           into one archive, by us and by zip -6 -r; then by us again
#           with AES-256;
#   large:  one compressible file of the same size as one AES-256
#           encryption container, by us and by 7z (stored, AES-256).
# Every contender starts with an empty page cache and ends with its archive
# on the disk (a final sync), as the writer flushes the archive it completes.
. bench/corpus.sh
mb=${BENCH_MB:-1024}
pwd_bench="bench password 2026"
corpus=$BENCH_DIR/corpus
echo "making the corpus ($mb MiB) ..."
bench_corpus "$corpus" "$mb"
(cd "$corpus" && find . -type f | sort) >"$BENCH_DIR/rel.txt"
sed "s|^\.|$corpus|" "$BENCH_DIR/rel.txt" >"$BENCH_DIR/files.txt"
in_bytes=$(xargs -d '\n' stat -c %s <"$BENCH_DIR/files.txt" | paste -sd+ | bc)
echo "corpus: $(wc -l <"$BENCH_DIR/files.txt") files, $in_bytes bytes"

zip_corpus() {
  rm -f "$BENCH_DIR/zip.zip"
  (cd "$corpus" && zip -6 -q "$BENCH_DIR/zip.zip" -@ <"$BENCH_DIR/rel.txt")
  sync
}
ours_corpus() {
  rm -f "$BENCH_DIR/ours.zip"
  "$BENCH_BIN/bench_zip" zip "$BENCH_DIR/ours.zip" "$corpus" <"$BENCH_DIR/files.txt"
  sync
}
ours_corpus_aes() {
  rm -f "$BENCH_DIR/ours-aes.zip"
  "$BENCH_BIN/bench_zip" zip "$BENCH_DIR/ours-aes.zip" "$corpus" "$pwd_bench" <"$BENCH_DIR/files.txt"
  sync
}

bench_drop_caches
t_zip=$(bench_time zip_corpus)
bench_drop_caches
t_ours=$(bench_time ours_corpus)
bench_drop_caches
t_ours_aes=$(bench_time ours_corpus_aes)
echo "corpus: zip -6 ${t_zip}s $(stat -c %s "$BENCH_DIR/zip.zip") bytes;" \
  "ours ${t_ours}s $(stat -c %s "$BENCH_DIR/ours.zip") bytes;" \
  "ours AES-256 ${t_ours_aes}s $(stat -c %s "$BENCH_DIR/ours-aes.zip") bytes"
unzip -tq "$BENCH_DIR/ours.zip" >/dev/null
7z t -p"$pwd_bench" "$BENCH_DIR/ours-aes.zip" >/dev/null
rm -rf "$BENCH_DIR/zip.zip" "$BENCH_DIR/ours.zip" "$BENCH_DIR/ours-aes.zip" "$corpus"

large=$BENCH_DIR/large.txt
echo "making the large file ($mb MiB) ..."
bench_text_file "$large" "$mb"
sevenzip_large() {
  rm -f "$BENCH_DIR/large.7z.zip"
  7z a -tzip -mx=0 -mem=AES256 -p"$pwd_bench" "$BENCH_DIR/large.7z.zip" "$large" >/dev/null
  sync
}
ours_large() {
  "$BENCH_BIN/bench_zip" aes "$large" "$BENCH_DIR/large.aes" "$pwd_bench"
  sync
}
bench_drop_caches
t_7z=$(bench_time sevenzip_large)
bench_drop_caches
t_ours_large=$(bench_time ours_large)
echo "large: 7z AES-256 stored ${t_7z}s; ours container ${t_ours_large}s ($(stat -c %s "$large") bytes)"

# Speeds over the same bytes: the ratio of speeds is the inverse ratio of times.
bench_ratio zip_speed "$t_zip" "$t_ours"
bench_ratio zip_aes_cost "$t_ours_aes" "$t_ours"
bench_ratio aes_vs_7z "$t_7z" "$t_ours_large"
