#!/usr/bin/env bash
# Runs every speed and memory measurement and prints each figure beside its anchor, measured in
# the same run. Builds the benchmark programs first; the documents are made on first use
# (see bench_documents.hpp; the folder is $QV_BENCH_DATA or ~/.cache/quillvane-bench).
#   viewer/bench/run.sh            all measurements
#   viewer/bench/run.sh NAME ...   only the named ones (the names in BENCHES below)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${QV_BUILD_DIR:-build}
[[ -d "$build" ]] || ./scripts/build.sh
cmake --build "$build" --target qv_bench_all >/dev/null

pgfmanual=/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf  # texlive-pictures-doc
graphics() { "$build/viewer/bench/qv_bench_documents" 10 | tail -n 1; }

# name -> command (run from the source root); each prints its own figure lines.
declare -A BENCHES=(
  [export]="$build/viewer/bench/qv_export_bench"
  [page_view]="$build/viewer/bench/qv_page_view_bench"
  [page_commands]="$build/viewer/bench/qv_page_command_bench"
  [render]="$build/viewer/bench/qv_render_bench"
  [thumbnail]="$build/viewer/bench/qv_thumbnail_bench"
  [text_box]="$build/viewer/bench/qv_text_box_bench"
  [keep]="$build/viewer/bench/qv_keep_bench"
  [save]="$build/viewer/bench/qv_save_bench"
  [start]="$build/viewer/bench/qv_window_bench start"
  [memory]="$build/viewer/bench/qv_window_bench memory"
  [scroll]="$build/viewer/bench/qv_window_bench scroll"
  [search]="$build/viewer/bench/qv_window_bench search"
  [paging]="$build/viewer/bench/qv_window_bench paging"
  [zoom]="$build/viewer/bench/qv_window_bench zoom"
  [bitmap_format]="$build/viewer/bench/qv_bitmap_format_psnr vendor/pdfium 1088 $pgfmanual \$(graphics)"
)
ORDER=(export page_view page_commands render thumbnail text_box keep save start memory scroll search paging zoom bitmap_format)

want=("$@")
[[ ${#want[@]} -eq 0 ]] && want=("${ORDER[@]}")
for name in "${want[@]}"; do
  [[ -n "${BENCHES[$name]:-}" ]] || { echo "no such measurement: $name" >&2; exit 2; }
  echo "== $name"
  eval "${BENCHES[$name]}"
done
