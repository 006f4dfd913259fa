#!/usr/bin/env bash
# Writes app/main/converter.order: the code sections of the functions the converter runs in its common
# conversions, which its link lays out together (CMakeLists.txt), so that a conversion maps a few hundred
# kilobytes of code instead of most of the program's text.
#
#     tools/layout/make_converter_order.sh [QUILLO] [SCC_FILE]
#
# QUILLO is a converter built with -ffunction-sections (build/quillo); SCC_FILE the caption file the runs start
# from (the corpus film beside the repository, else samples/sample.scc). Needs valgrind (callgrind). Run it
# again after large changes to the readers and writers; a stale list costs memory, never correctness.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
quillo=${1:-$here/build/quillo}
scc=${2:-$here/../shared/corpus/caption-inspector/Plan9fromOuterSpace.scc}
[ -f "$scc" ] || scc=$here/samples/sample.scc
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

run() {  # run OUT-NAME QUILLO-ARGS...
  valgrind --tool=callgrind --demangle=no --compress-strings=no --callgrind-out-file="$tmp/cg.$1" \
    "$quillo" "${@:2}" >/dev/null 2>&1 || true
}
cp "$scc" "$tmp/in.scc"
"$quillo" -ImportType=04 -ImportFile="$tmp/in.scc" -ExportType=65 -ExportOutFile="$tmp/in.srt"
"$quillo" -ImportType=04 -ImportFile="$tmp/in.scc" -ExportType=91 -ExportOutFile="$tmp/in.vtt"
# The conversions between SCC, SubRip and WebVTT, and SCC into the other text formats the converter writes.
for to in 04 65 91 60 75 76 11 21; do run "scc.$to" -ImportType=04 -ImportFile="$tmp/in.scc" -ExportType=$to -ExportOutFile="$tmp/out"; done
for to in 65 91; do
  run "srt.$to" -ImportType=65 -ImportFile="$tmp/in.srt" -ExportType=$to -ExportOutFile="$tmp/out"
  run "vtt.$to" -ImportType=91 -ImportFile="$tmp/in.vtt" -ExportType=$to -ExportOutFile="$tmp/out"
done
# Every function that ran, once, as the name of the section GCC puts it in (static initialisers run from
# .text.startup.*). The linker reads one section name per line and takes no comments.
out="$here/app/main/converter.order"
grep -h '^c\?fn=' "$tmp"/cg.* | sed 's/^c\?fn=//; s/ .*//' | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' | sort -u |
  awk '/^_GLOBAL__sub_I/ || $0 == "main" {print ".text.startup." $0; next}
       {print ".text." $0}
       # A complete-object constructor or destructor shares the section of its base-object twin.
       /[CD]1[EI]/ {v = $0; sub(/C1E/, "C2E", v); sub(/C1I/, "C2I", v); sub(/D1E/, "D2E", v); sub(/D1I/, "D2I", v);
                    if (v != $0) print ".text." v}' | sort -u > "$out.tmp"
mv "$out.tmp" "$out"
echo "$(wc -l < "$out") sections in $out"
