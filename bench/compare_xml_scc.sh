#!/usr/bin/env bash
# The SCC re-encoding and the timed-text writers beside their peers, as whole processes in one run, at one
# hour and at 23 hours (bench/make_long_scc.py): SCC -> SCC beside ffmpeg's packet copy ("-c:s copy"),
# SCC -> IMSC text subtitles (112) and SRT -> SMPTE-TT (75) beside ttconv's TTML, and the memory of
# SCC -> SMPTE-TT (75) and SCC -> IMSC text captions (110), and the timed-text reader: SMPTE-TT (75) -> SRT
# beside ttconv's SubRip. Each pair runs quillo, then the peer, PAIRS times
# in turn; the table gives the medians of the wall times and of the pair ratios (quillo / peer), and the
# peak memory with its multiple of the input's size. The SCC re-encoding runs a third time on a 23-hour file
# whose copies have their letters rotated (--vary-text, size "23hv"), so that no caption text of one copy
# comes back in another: the cost of texts that the shared row texts cannot save. A fourth time (size "23hb")
# every row of the 23-hour file carries a background attribute after its preamble (--background), as
# broadcast files do: the cost of the attribute codes. Leaves nothing in the temporary folder.
#
#   bench/compare_xml_scc.sh [QUILLO] [SCC_FILE] [PAIRS] [TTCONV_PAIRS]
#
# QUILLO defaults to build/quillo, SCC_FILE to the corpus film Plan9fromOuterSpace.scc beside the repository,
# PAIRS to 7 and TTCONV_PAIRS (the pairs with ttconv, which takes seconds to minutes) to 3. VARY=1 makes
# the 23-hour copy with --vary-text, so that no caption repeats. ONLY=REGEX runs only the rows whose
# conversion name matches (ONLY='75|110', ONLY='scc->112').
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quillo=${1:-$here/build/quillo}
scc=${2:-$here/../shared/corpus/caption-inspector/Plan9fromOuterSpace.scc}
pairs=${3:-7}
ttpairs=${4:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$quillo" ] || { echo "no quillo at $quillo" >&2; exit 2; }
[ -f "$scc" ] || { echo "no SCC file at $scc" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "no ffmpeg" >&2; exit 2; }
command -v ttconv >/dev/null || { echo "no ttconv (python3-ttconv)" >&2; exit 2; }

cp "$scc" "$tmp/1h.scc"
python3 "$here/bench/make_long_scc.py" ${VARY:+--vary-text} "$scc" "$tmp/23h.scc"
python3 "$here/bench/make_long_scc.py" --vary-text "$scc" "$tmp/23hv.scc"
python3 "$here/bench/make_long_scc.py" --background "$scc" "$tmp/23hb.scc"
for size in 1h 23h; do
  # The SubRip input is what quillo writes from the SCC file, so that both tools read the same file.
  "$quillo" -ImportType=04 -ImportFile="$tmp/$size.scc" -ExportType=65 -ExportOutFile="$tmp/$size.srt"
  # So is the SMPTE-TT document.
  "$quillo" -ImportType=04 -ImportFile="$tmp/$size.scc" -ExportType=75 -ExportOutFile="$tmp/$size.ttml"
done

. "$here/bench/paired.sh"

# pair NAME INPUT N -- QUILLO_ARGS... -- PEER_COMMAND...: N interleaved pairs, one table line.
pair() {
  local name=$1 in=$2 n=$3
  shift 4
  if [ -n "${ONLY:-}" ] && ! [[ $name =~ $ONLY ]]; then return 0; fi
  local qargs=() peer=()
  while [ "$1" != "--" ]; do qargs+=("$1"); shift; done
  shift
  peer=("$@")
  local qs=() ps=() rs=() qm=0 pm=0 i t m
  for ((i = 0; i < n; i++)); do
    read -r t m < <(run "$quillo" "${qargs[@]}")
    qs+=("$t"); [ "$m" -gt "$qm" ] && qm=$m
    local qt=$t
    if [ ${#peer[@]} -gt 0 ]; then
      read -r t m < <(run "${peer[@]}")
      ps+=("$t"); [ "$m" -gt "$pm" ] && pm=$m
      rs+=("$(awk "BEGIN{printf \"%.4f\", $qt / ($t > 0 ? $t : 0.001)}")")
    fi
  done
  local insize pt=- ratio=- pmb=-
  insize=$(stat -c %s "$in")
  if [ ${#peer[@]} -gt 0 ]; then
    pt=$(median "${ps[@]}")
    ratio=$(median "${rs[@]}")
    pmb=$(awk "BEGIN{printf \"%.1f\", $pm / 1024}")
  fi
  printf '%-5s %-16s %9.2f %10s %10s %8s %9.1f %8s %8.1f %7.1fx\n' "$size" "$name" \
    "$(awk "BEGIN{print $insize / 1048576}")" "$(median "${qs[@]}")" "$pt" "$ratio" \
    "$(awk "BEGIN{print $qm / 1024}")" "$pmb" "$(awk "BEGIN{print ($qm - $base) / 1024}")" \
    "$(awk "BEGIN{print $qm * 1024 / $insize}")"
}

# The process's own memory: quillo converting an empty SubRip file (which ends with "no rows").
: >"$tmp/empty.srt"
/usr/bin/time -o "$tmp/time.txt" -f "%M" "$quillo" -ImportType=65 -ImportFile="$tmp/empty.srt" -ExportType=75 \
  -ExportOutFile="$tmp/empty.xml" >/dev/null 2>&1 </dev/null || true
base=$(tail -1 "$tmp/time.txt")

printf '%-5s %-16s %9s %10s %10s %8s %9s %8s %8s %8s\n' size conversion input_MB quillo_s peer_s ratio \
  quillo_MB peer_MB grown_MB x_input
for size in 1h 23h; do
  s="$tmp/$size.scc" r="$tmp/$size.srt"
  pair "scc->scc/ffmpeg" "$s" "$pairs" -- -ImportType=04 -ImportFile="$s" -ExportType=04 -ExportOutFile="$tmp/q.scc" \
    -- ffmpeg -nostdin -loglevel error -y -i "$s" -c:s copy "$tmp/f.scc"
  pair "scc->112/ttconv" "$s" "$ttpairs" -- -ImportType=04 -ImportFile="$s" -ExportType=112 -ExportOutFile="$tmp/q.ttml" \
    -- ttconv convert -i "$s" -o "$tmp/t.ttml"
  pair "srt->75/ttconv" "$r" "$ttpairs" -- -ImportType=65 -ImportFile="$r" -ExportType=75 -ExportOutFile="$tmp/q.xml" \
    -- ttconv convert -i "$r" -o "$tmp/t.ttml"
  pair "scc->75" "$s" "$pairs" -- -ImportType=04 -ImportFile="$s" -ExportType=75 -ExportOutFile="$tmp/q.xml" --
  pair "scc->110" "$s" "$pairs" -- -ImportType=04 -ImportFile="$s" -ExportType=110 -ExportOutFile="$tmp/q.ttml" --
  pair "75->srt/ttconv" "$tmp/$size.ttml" "$ttpairs" -- -ImportType=75 -ImportFile="$tmp/$size.ttml" -ExportType=65 \
    -ExportOutFile="$tmp/q.srt" -- ttconv convert -i "$tmp/$size.ttml" -o "$tmp/t.srt"
done
for size in 23hv 23hb; do
  s="$tmp/$size.scc"
  pair "scc->scc/ffmpeg" "$s" "$pairs" -- -ImportType=04 -ImportFile="$s" -ExportType=04 -ExportOutFile="$tmp/q.scc" \
    -- ffmpeg -nostdin -loglevel error -y -i "$s" -c:s copy "$tmp/f.scc"
done
printf 'grown_MB: peak memory above the process converting an empty file (%.1f MB)\n' "$(awk "BEGIN{print $base / 1024}")"
