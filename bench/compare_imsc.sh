#!/usr/bin/env bash
# The one-hour SCC film as an IMSC 1 text document, by quillo (export 112) beside ttconv (python3-ttconv) in
# one run, as whole processes: wall time and peak memory. Leaves nothing in the temporary folder.
#
#   bench/compare_imsc.sh [QUILLO] [SCC_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quillo=${1:-$here/build/quillo}
scc=${2:-$here/../shared/corpus/caption-inspector/Plan9fromOuterSpace.scc}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$quillo" ] || { echo "no quillo at $quillo" >&2; exit 2; }
[ -f "$scc" ] || { echo "no SCC file at $scc" >&2; exit 2; }
command -v ttconv >/dev/null || { echo "no ttconv (python3-ttconv)" >&2; exit 2; }

run() {
  /usr/bin/time -o "$tmp/time.txt" -f "%e %M" "$@" </dev/null >/dev/null 2>&1 || echo "failed: $*" >&2
  tail -1 "$tmp/time.txt"
}
read -r qt qm < <(run "$quillo" -ImportType=04 -ImportFile="$scc" -ExportType=112 -ExportOutFile="$tmp/q.xml")
read -r tt tm < <(run ttconv convert -i "$scc" -o "$tmp/t.ttml")
printf '%-8s %8s %8s\n' tool seconds MB
printf '%-8s %8s %8.1f\n' quillo "$qt" "$(awk "BEGIN{print $qm / 1024}")"
printf '%-8s %8s %8.1f\n' ttconv "$tt" "$(awk "BEGIN{print $tm / 1024}")"
awk "BEGIN{printf \"ttconv / quillo: %.1fx\n\", $tt / ($qt > 0 ? $qt : 0.001)}"
