# The measuring helpers of the paired benchmarks (compare_insertion.sh, compare_xml_scc.sh), sourced after the
# script has made its temporary folder $tmp.

# run COMMAND...: the wall time to the millisecond and the peak resident memory in KiB, on one line.
run() {
  local start t
  start=$EPOCHREALTIME
  /usr/bin/time -o "$tmp/time.txt" -f "%M" "$@" >/dev/null 2>&1 </dev/null || echo "failed: $*" >&2
  t=$(awk "BEGIN{printf \"%.3f\", $EPOCHREALTIME - $start}")
  printf '%s %s\n' "$t" "$(tail -1 "$tmp/time.txt")"
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
