#!/usr/bin/env bash
# Whole-process conversions by quillo beside ffmpeg and ttconv on the same files in one run, with wall time
# (the best of RUNS runs) and peak memory: SCC -> SRT, SCC -> VTT, SRT -> VTT, VTT -> SRT and SCC -> SCC on a
# one-hour SCC file and on its 23-hour copy (bench/make_long_scc.py). Leaves nothing in the temporary folder.
#
#   bench/compare_conversions.sh [QUILLO] [SCC_FILE] [RUNS]
#
# QUILLO defaults to build/quillo, SCC_FILE to the corpus film Plan9fromOuterSpace.scc beside the repository.
# When the full program quillo-full lies beside QUILLO, a second table sets the converter beside it (the same
# conversions with the editor's and the media libraries loaded), the two run in turn so that both see the
# same load. NO_TTCONV=1 leaves ttconv out (it takes minutes on the 23-hour file).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quillo=${1:-$here/build/quillo}
scc=${2:-$here/../shared/corpus/caption-inspector/Plan9fromOuterSpace.scc}
runs=${3:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$quillo" ] || { echo "no quillo at $quillo" >&2; exit 2; }
[ -f "$scc" ] || { echo "no SCC file at $scc" >&2; exit 2; }

cp "$scc" "$tmp/1h.scc"
python3 "$here/bench/make_long_scc.py" "$scc" "$tmp/23h.scc"
for size in 1h 23h; do
  # The cue inputs are what quillo writes from the SCC file, so that every tool reads the same file.
  "$quillo" -ImportType=04 -ImportFile="$tmp/$size.scc" -ExportType=65 -ExportOutFile="$tmp/$size.srt"
  "$quillo" -ImportType=04 -ImportFile="$tmp/$size.scc" -ExportType=91 -ExportOutFile="$tmp/$size.vtt"
done

ids() { case $1 in scc) echo 04 ;; srt) echo 65 ;; vtt) echo 91 ;; esac; }

# measure NAME COMMAND...: the best wall time of $runs runs and the peak resident memory of that run.
measure() {
  local best="" mem="" i line t m start
  for ((i = 0; i < runs; i++)); do
    # The wall time to the millisecond (time's own %e has hundredths only): the clock around the run.
    start=$EPOCHREALTIME
    /usr/bin/time -o "$tmp/time.txt" -f "%e %M" "$@" >/dev/null 2>&1 </dev/null || true
    t=$(awk "BEGIN{printf \"%.3f\", $EPOCHREALTIME - $start}")
    line=$(tail -1 "$tmp/time.txt")
    m=${line#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; mem=$m; fi
  done
  printf '%s %s\n' "$best" "$mem"
}

printf '%-6s %-12s %10s %10s %10s %10s %10s %10s %8s %8s\n' size conversion quillo_s quillo_MB ffmpeg_s ffmpeg_MB \
  ttconv_s ttconv_MB vs_ff vs_tt
for size in 1h 23h; do
  insize=$(stat -c %s "$tmp/$size.scc")
  for conv in scc:srt scc:vtt srt:vtt vtt:srt scc:scc; do
    from=${conv%:*}
    to=${conv#*:}
    in="$tmp/$size.$from"
    read -r qt qm < <(measure "$quillo" -ImportType="$(ids "$from")" -ImportFile="$in" -ExportType="$(ids "$to")" \
      -ExportOutFile="$tmp/out.q.$to")
    ft=- fm=- tt=- tm=- vf=- vt=-
    if [ "$conv" != scc:scc ] && command -v ffmpeg >/dev/null; then
      read -r ft fm < <(measure ffmpeg -v error -y -i "$in" "$tmp/out.f.$to")
      vf=$(awk "BEGIN{printf \"%.1fx\", $ft / ($qt > 0 ? $qt : 0.001)}")
    fi
    if [ "$conv" = scc:srt ] && [ -z "${NO_TTCONV:-}" ] && command -v ttconv >/dev/null; then
      # One run: ttconv takes tens of times as long, so the best of several changes nothing but the wait.
      read -r tt tm < <(runs=1 measure ttconv convert -i "$in" -o "$tmp/out.t.$to")
      vt=$(awk "BEGIN{printf \"%.1fx\", $tt / ($qt > 0 ? $qt : 0.001)}")
    fi
    mb() { [ "$1" = - ] && echo - || awk "BEGIN{printf \"%.1f\", $1 / 1024}"; }
    printf '%-6s %-12s %10s %10s %10s %10s %10s %10s %8s %8s\n' "$size" "$from->$to" "$qt" "$(mb "$qm")" "$ft" \
      "$(mb "$fm")" "$tt" "$(mb "$tm")" "$vf" "$vt"
  done
  printf '%-6s input SCC %s bytes (%.1f MB)\n' "$size" "$insize" "$(awk "BEGIN{print $insize / 1048576}")"
done

full="$(dirname "$quillo")/quillo-full"
if [ -x "$full" ]; then
  echo
  printf '%-6s %-12s %10s %10s %10s %10s %8s\n' size conversion quillo_s quillo_MB full_s full_MB vs_full
  for size in 1h 23h; do
    for conv in scc:srt scc:vtt srt:vtt vtt:srt scc:scc; do
      from=${conv%:*}
      to=${conv#*:}
      args=(-ImportType="$(ids "$from")" -ImportFile="$tmp/$size.$from" -ExportType="$(ids "$to")")
      qt="" qm="" pt="" pm=""
      for ((r = 0; r < runs; r++)); do
        read -r t m < <(runs=1 measure "$quillo" "${args[@]}" -ExportOutFile="$tmp/out.q.$to")
        if [ -z "$qt" ] || awk "BEGIN{exit !($t < $qt)}"; then qt=$t qm=$m; fi
        read -r t m < <(runs=1 measure "$full" "${args[@]}" -ExportOutFile="$tmp/out.p.$to")
        if [ -z "$pt" ] || awk "BEGIN{exit !($t < $pt)}"; then pt=$t pm=$m; fi
      done
      printf '%-6s %-12s %10s %10s %10s %10s %8s\n' "$size" "$from->$to" "$qt" "$(awk "BEGIN{printf \"%.1f\", $qm / 1024}")" \
        "$pt" "$(awk "BEGIN{printf \"%.1f\", $pm / 1024}")" "$(awk "BEGIN{printf \"%.1fx\", $pt / ($qt > 0 ? $qt : 0.001)}")"
    done
  done
fi
