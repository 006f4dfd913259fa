#!/usr/bin/env bash
# The caption insertions into MPEG-2 video beside FFmpeg's stream copy of the same file, as whole processes in
# one run, at two lengths (5 and 20 minutes unless LENGTHS says otherwise): the 608/708 user data export (93)
# into a transport stream and an elementary stream, the ATSC export (51) into an elementary stream, a
# program stream and a transport stream (with -UseManzanita=1), the H.264 SEI export (87) into an H.264 byte
# stream and a transport stream, and the web movie export (86) into a QuickTime movie; and the extraction (85)
# of the captions 93 wrote into the transport stream (also copied into a program and an elementary stream, and
# re-encoded to H.264 in a transport stream), beside FFmpeg's caption reading (subcc) of it. The inputs are made
# with FFmpeg: 720x480 MPEG-2 at 29.97 with B-frames (open GOPs) and MPEG audio, the same picture as H.264 with
# B-frames and AAC audio in a movie with a time-code track, and a SubRip file with a caption every few seconds.
# Each pair runs quillo, then "ffmpeg -i IN -c copy OUT", PAIRS times in turn; the table gives the medians of
# the wall times and of the pair ratios (quillo / ffmpeg), the peak memory of each, and quillo's memory above
# its run on a file that is not a video. Leaves nothing in the temporary folder.
#
#   bench/compare_insertion.sh [QUILLO] [PAIRS]
#
# QUILLO defaults to build/quillo, PAIRS to 5; LENGTHS="5 20" (minutes) and RATE=1M (the video's bit rate).
# ONLY=REGEX runs only the rows whose name matches (ONLY='51 (ps|ts)').
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quillo=${1:-$here/build/quillo}
pairs=${2:-5}
lengths=${LENGTHS:-5 20}
rate=${RATE:-1M}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$quillo" ] || { echo "no quillo at $quillo" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "no ffmpeg" >&2; exit 2; }

. "$here/bench/paired.sh"

# pair NAME INPUT -- QUILLO_ARGS... -- PEER_COMMAND...: PAIRS interleaved pairs, one table line.
pair() {
  local name=$1 in=$2
  shift 3
  if [ -n "${ONLY:-}" ] && ! [[ $name =~ $ONLY ]]; then return 0; fi
  local qargs=() peer=()
  while [ "$1" != "--" ]; do qargs+=("$1"); shift; done
  shift
  peer=("$@")
  local qs=() ps=() rs=() qm=0 pm=0 i t m qt
  for ((i = 0; i < pairs; i++)); do
    read -r t m < <(run "$quillo" "${qargs[@]}")
    qs+=("$t"); [ "$m" -gt "$qm" ] && qm=$m
    qt=$t
    read -r t m < <(run "${peer[@]}")
    ps+=("$t"); [ "$m" -gt "$pm" ] && pm=$m
    rs+=("$(awk "BEGIN{printf \"%.4f\", $qt / ($t > 0 ? $t : 0.001)}")")
  done
  printf '%-4s %-14s %9.1f %9s %9s %7s %9.1f %8.1f %8.1f\n' "$len" "$name" \
    "$(awk "BEGIN{print $(stat -c %s "$in") / 1048576}")" "$(median "${qs[@]}")" "$(median "${ps[@]}")" \
    "$(median "${rs[@]}")" "$(awk "BEGIN{print $qm / 1024}")" "$(awk "BEGIN{print $pm / 1024}")" \
    "$(awk "BEGIN{print ($qm - $base) / 1024}")"
}

# The process's own memory: the export refusing a file that is not a video.
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nX\r\n\r\n' >"$tmp/one.srt"
/usr/bin/time -o "$tmp/time.txt" -f "%M" "$quillo" -ImportType=65 -ImportFile="$tmp/one.srt" -ExportType=93 \
  -ExportInFile="$tmp/one.srt" -ExportOutFile="$tmp/none.ts" >/dev/null 2>&1 </dev/null || true
base=$(tail -1 "$tmp/time.txt")

printf '%-4s %-14s %9s %9s %9s %7s %9s %8s %8s\n' min export input_MB quillo_s ffmpeg_s ratio quillo_MB \
  ffmpeg_MB grown_MB
for len in $lengths; do
  secs=$((len * 60))
  v="$tmp/v$len"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -f lavfi -i "sine=d=$secs" \
    -t "$secs" -c:v mpeg2video -b:v "$rate" -bf 2 -c:a mp2 -f mpegts "$v.ts"
  ffmpeg -nostdin -loglevel error -y -i "$v.ts" -c copy -f mpeg2video "$v.m2v"
  ffmpeg -nostdin -loglevel error -y -i "$v.ts" -c copy -f vob "$v.mpg"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -f lavfi -i "sine=d=$secs" \
    -t "$secs" -c:v libx264 -preset veryfast -b:v "$rate" -bf 2 -c:a aac -timecode '00:00:00;00' "$v.mov"
  ffmpeg -nostdin -loglevel error -y -i "$v.mov" -map 0:v -map 0:a -c copy -f mpegts "$v.h.ts"
  ffmpeg -nostdin -loglevel error -y -i "$v.mov" -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 "$v.h264"
  # A two-second caption every five seconds up to ten seconds before the end.
  awk -v n=$(((secs - 10) / 5)) 'BEGIN {
    for (i = 1; i <= n; i++) {
      s = i * 5; printf "%d\r\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,000\r\nCAPTION %d\r\n\r\n", i,
        s / 3600, s / 60 % 60, s % 60, (s + 2) / 3600, (s + 2) / 60 % 60, (s + 2) % 60, i } }' >"$v.srt"
  q=(-ImportType=65 -ImportFile="$v.srt")
  pair "93 ts" "$v.ts" -- "${q[@]}" -ExportType=93 -ExportInFile="$v.ts" -ExportOutFile="$tmp/q.ts" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.ts" -c copy "$tmp/f.ts"
  pair "93 es" "$v.m2v" -- "${q[@]}" -ExportType=93 -ExportInFile="$v.m2v" -ExportOutFile="$tmp/q.m2v" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.m2v" -c copy -f mpeg2video "$tmp/f.m2v"
  pair "51 es" "$v.m2v" -- "${q[@]}" -ExportType=51 -ExportInFile="$v.m2v" -ExportOutFile="$tmp/q.m2v" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.m2v" -c copy -f mpeg2video "$tmp/f.m2v"
  pair "51 ps" "$v.mpg" -- "${q[@]}" -ExportType=51 -ExportInFile="$v.mpg" -ExportOutFile="$tmp/q.mpg" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.mpg" -c copy -f vob "$tmp/f.mpg"
  pair "51 ts" "$v.ts" -- "${q[@]}" -ExportType=51 -UseManzanita=1 -ExportInFile="$v.ts" -ExportOutFile="$tmp/q.ts" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.ts" -c copy "$tmp/f.ts"
  pair "87 es" "$v.h264" -- "${q[@]}" -ExportType=87 -ExportInFile="$v.h264" -ExportOutFile="$tmp/q.h264" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.h264" -c copy -f h264 "$tmp/f.h264"
  pair "87 ts" "$v.h.ts" -- "${q[@]}" -ExportType=87 -ExportInFile="$v.h.ts" -ExportOutFile="$tmp/q.ts" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.h.ts" -c copy "$tmp/f.ts"
  pair "86 mov" "$v.mov" -- "${q[@]}" -ExportType=86 -ExportInFile="$v.mov" -ExportOutFile="$tmp/q.mov" \
    -- ffmpeg -nostdin -loglevel error -y -i "$v.mov" -c copy "$tmp/f.mov"
  # The extraction (85) of the captions 93 put into the transport stream, to SubRip, beside FFmpeg's
  # caption reading of the same file: as it stands, copied into a program stream and an elementary stream,
  # and re-encoded with x264 (B-frames, the captions carried over as SEI) in a transport stream. (FFmpeg
  # reads no captions from a raw H.264 stream, whose packets have no times: no pair for one.)
  if [ -z "${ONLY:-}" ] || [[ "85 ts 85 ps 85 es 85 h264 ts" =~ $ONLY ]]; then
    "$quillo" "${q[@]}" -ExportType=93 -ExportInFile="$v.ts" -ExportOutFile="$tmp/c.ts" >/dev/null 2>&1 </dev/null
    ffmpeg -nostdin -loglevel error -y -i "$tmp/c.ts" -c copy -f vob "$tmp/c.mpg"
    ffmpeg -nostdin -loglevel error -y -i "$tmp/c.ts" -c copy -f mpeg2video "$tmp/c.m2v"
    ffmpeg -nostdin -loglevel error -y -i "$tmp/c.ts" -c:v libx264 -preset veryfast -b:v "$rate" -c:a copy \
      -f mpegts "$tmp/c.h264.ts"
    for c in "85 ts:c.ts" "85 ps:c.mpg" "85 es:c.m2v" "85 h264 ts:c.h264.ts"; do
      pair "${c%%:*}" "$tmp/${c#*:}" -- -ImportType=85 -ImportFile="$tmp/${c#*:}" -ExportType=65 \
        -ExportOutFile="$tmp/q.srt" -- ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "movie=$tmp/${c#*:}[out0+subcc]" -map 0:1 "$tmp/f.srt"
    done
  fi
  rm -f "$v".* "$tmp"/q.* "$tmp"/f.* "$tmp"/c.*
done
printf 'grown_MB: quillo'"'"'s peak memory above its run on a file that is not a video (%.1f MB)\n' \
  "$(awk "BEGIN{print $base / 1024}")"
