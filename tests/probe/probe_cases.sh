#!/usr/bin/env bash
# The one-line answers of quillo-probe that scripts rely on, checked word for word.
#   probe_cases.sh PROBE SOURCE_DIR
set -u
probe=$1
src=$2
fails=0
check() {
  local want=$1
  shift
  local got
  got=$("$probe" "$@" 2>&1)
  if [ "$got" != "$want" ]; then
    printf 'FAIL: quillo-probe %s\n  want: %s\n  got:  %s\n' "$*" "$want" "$got"
    fails=$((fails + 1))
  fi
}

# Conversions through the format registry: a sample SCC as SubRip; a setting for the run by name; an id
# without a writer; an unknown setting.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check "" convert 4 "$src/samples/sample.scc" 65 "$tmp/a.srt"
if ! grep -q "00:00:02,135 --> 00:00:04,004" "$tmp/a.srt"; then
  printf 'FAIL: quillo-probe convert 4 -> 65 wrote\n%s\n' "$(head -4 "$tmp/a.srt")"
  fails=$((fails + 1))
fi
check "" convert 4 "$src/samples/sample.scc" 13 "$tmp/a.txt" ExportMultiLine=0
check "$(printf 'Error: 9990\n\nThis format is not available in this build.')" convert 4 "$src/samples/sample.scc" 77 "$tmp/a.xml"
# The USF conversion reads its cue list from ExportInputFile: without one it says so and ends with the cue-list
# error.
check "$(printf 'Error opening USF file: no cue list is given.\nError: 9236\n\nError reading the USF file or one of its images.')" convert 4 "$src/samples/sample.scc" 105 "$tmp/a.xml"
# The text documents of the image export: well-formed XML, and an STL script of caption lines.
for id in 109 112 115; do
  check "" convert 4 "$src/samples/sample.scc" "$id" "$tmp/text$id.xml" VideoMode=5
  if ! xmllint --noout "$tmp/text$id.xml"; then
    printf 'FAIL: quillo-probe convert 4 -> %s is not well-formed XML\n' "$id"
    fails=$((fails + 1))
  fi
done
check "" convert 4 "$src/samples/sample.scc" 46 "$tmp/ext.stl"
if ! grep -q '^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]:[0-9][0-9] , ' "$tmp/ext.stl"; then
  printf 'FAIL: quillo-probe convert 4 -> 46 wrote no caption line\n'
  fails=$((fails + 1))
fi
# An image-subtitle package: the images in order, the script last; UHD refused for the TIFF ids.
check "" convert 4 "$src/samples/sample.scc" 18 "$tmp/sonic.zip" EnaDvdDir=0
if [ "$(unzip -Z1 "$tmp/sonic.zip" | head -1)" != "0001.tif" ] || [ "$(unzip -Z1 "$tmp/sonic.zip" | tail -1)" != "script.txt" ]; then
  printf 'FAIL: quillo-probe convert 4 -> 18 packed\n%s\n' "$(unzip -Z1 "$tmp/sonic.zip")"
  fails=$((fails + 1))
fi
check "$(printf 'Error: 9221\n\nThe UHD video mode is not available for this export.')" convert 4 "$src/samples/sample.scc" 15 "$tmp/uhd.zip" EnaDvdDir=0 VideoMode=5
if [ -e "$tmp/uhd.zip" ]; then
  printf 'FAIL: quillo-probe convert 4 -> 15 in UHD left a file\n'
  fails=$((fails + 1))
fi
# The zip packager: one file per archive, the archives named in turn.
mkdir -p "$tmp/zq" && echo one > "$tmp/zq/1.txt" && echo two > "$tmp/zq/2.txt"
check "$(printf '%s\n%s' "$tmp/zq.zip" "$tmp/zq_2.zip")" zip-queue "$tmp/zq.zip" "$tmp/zq/1.txt" "$tmp/zq/2.txt" EnaMultiZip=1 FilesPerMultiZip=1
# A Cheetah text caption file of a non-drop-frame document: its first lines.
printf '*NoDropFrame\r*CF16\rHello\r' > "$tmp/in.asc"
check "" convert 8 "$tmp/in.asc" 8 "$tmp/out.asc"
if [ "$(head -4 "$tmp/out.asc" | tr -d '\r')" != "$(printf '*NoDropFrame\n*WIDTH 32\n\n** Caption Number 1')" ]; then
  printf 'FAIL: quillo-probe convert 8 -> 8 wrote\n%s\n' "$(head -4 "$tmp/out.asc")"
  fails=$((fails + 1))
fi
check "no setting NoSuchSetting" convert 4 "$src/samples/sample.scc" 65 "$tmp/b.srt" NoSuchSetting=1
# The speech recogniser's word list as SubRip: one caption, cleared at the last word's end.
printf '<?xml version="1.0"?>\n<item><orth>Hello</orth><samples start="0.0" end="0.4"/></item>\n<item><orth>world.</orth><samples start="0.5" end="0.9"/></item>\n' > "$tmp/words.xml"
check "" convert 117 "$tmp/words.xml" 65 "$tmp/words.srt"
if ! tr -d '\r' < "$tmp/words.srt" | grep -qx "00:00:00,000 --> 00:00:00,900"; then
  printf 'FAIL: quillo-probe convert 117 -> 65 wrote\n%s\n' "$(head -4 "$tmp/words.srt")"
  fails=$((fails + 1))
fi

# The wizards: the first page's lists and the pages that follow a format.
check "$(printf '13\t0\tASCII Text (*.txt)\n7\t0\tRich Text Format (*.rtf)\n5\t0\tWord Document (*.doc)\n6\t0\tWordPerfect Document (*.wpd;*.doc)')" export-formats 1
if [ "$("$probe" export-formats 4 47 | grep -c "$(printf '\t0\t')")" != 1 ] || [ "$("$probe" import-formats 127 | wc -l)" != 59 ]; then
  printf 'FAIL: quillo-probe export-formats 4 47 / import-formats 127\n'
  fails=$((fails + 1))
fi
check "CExportSccPage" wizard-route export 22
check "CImportServiceOpts" wizard-route import 110
check "CImportAsciiPage CImportOptionsPage" wizard-route import 13
check "Finish" wizard-route export 8

# KWV: the dump of a small file (frame, time code, field, line, packet); an MXF embedding without a media
# layer ends with 9920 and writes nothing.
printf 'File Format=Pelloran_KWV V2.0\nTime Code Rate=30\n01:00:00:00\tT02112297\n01:00:00:00.1,8\tt02112297\n01:00:00:05\tT02Zz64\n' > "$tmp/k.kwv"
check "$(printf '0\t01:00:00:00\t0\t9\t610102112297\n0\t01:00:00:00\t1\t8\t610102112297\n1\t01:00:00:05\t0\t9\t6101020000 64' | tr -d ' ')" kwv-dump "$tmp/k.kwv"
check "$(printf 'Error: 9920\n\nBwkExtract/BwkInsert Error:\nAn unknown error occurred executing BwkExtract.')" convert 4 "$src/samples/sample.scc" 119 "$tmp/a.mxf"
if [ -e "$tmp/a.mxf" ]; then
  printf 'FAIL: quillo-probe convert 4 -> 119 left a file\n'
  fails=$((fails + 1))
fi

# Time codes: frames and text; text from frames.
check "107892 01:00:00:00" timecode 1 "01:00:00;00"
check "00:10:00:00" timecode 1 --frames 17982
check "53 00:00:01:23" timecode 0 1:2:3
check "25 00:00:01:00" timecode 2 00:00:01:25
check "23:59:59:23" timecode 3 --frames 2073599
check "0 00:00:00:00" timecode 3 00:00:00:00

# 608 bytes of a plain caption, one byte pair per word, before parity.
check "1420 142E 1470 4845 4C4C 4F00" capdev 0 CC1 0 15 0 HELLO
check "1C20 1C2E 1C70 4845 4C4C 4F00" capdev 0 CC2 0 15 0 HELLO
check "1520 152E 1470 4845 4C4C 4F00" capdev 0 CC3 0 15 0 HELLO
check "1D20 1D2E 1C70 4845 4C4C 4F00" capdev 0 CC4 0 15 0 HELLO
check "1420 142E 1472 1722 4845 4C4C 4F00" capdev 0 CC1 0 15 6 HELLO
check "1425 142C 142D 1470 4849" capdev 0 CC1 2 15 0 HI

# A loaded caption document, one line per row of every program (six programs of at least ten rows here).
dump=$("$probe" cap-dump "$src/fuzz/seeds/native_file/small.cap" 2>&1)
want=$(printf 'A\t1\t01:00:00:00\t01:00:02:15\t0\tL\t11\tL\tHello \302\247 world|second\nA\t2\t01:00:02:15\t-\t2\tC\tB\tC\tCaf\303\251 \342\202\2545')
if [ "$(head -2 <<<"$dump")" != "$want" ] || [ "$(grep -c $'^F\t' <<<"$dump")" -lt 10 ]; then
  printf 'FAIL: quillo-probe cap-dump\n%s\n' "$(head -3 <<<"$dump")"
  fails=$((fails + 1))
fi

# Settings defaults: sorted, every line section<TAB>name<TAB>value, and the empty folder stays empty.
dir=$(mktemp -d)
out=$(QUILLO_CONFIG_DIR=$dir "$probe" settings-defaults)
if ! LC_ALL=C sort -c <<<"$out" 2>/dev/null; then echo "FAIL: settings-defaults is not sorted"; fails=$((fails + 1)); fi
if grep -qv $'^[^\t]*\t[^\t]*\t' <<<"$out"; then echo "FAIL: settings-defaults line without two TABs"; fails=$((fails + 1)); fi
for line in $'Settings\tAutoSaveMin\t10' $'Settings\\Import Options\tImportTeletextPage\t888' \
  $'Settings\\Export Options\tExportFileType\t13' $'Settings\\Export Options\\WebCast\tVideoWinLen\t320'; do
  grep -qxF "$line" <<<"$out" || { echo "FAIL: settings-defaults lacks: $line"; fails=$((fails + 1)); }
done
[ -z "$(ls -A "$dir")" ] || { echo "FAIL: settings-defaults wrote into the settings folder"; fails=$((fails + 1)); }
rm -rf "$dir"

# Caption distribution packets: a packet with time code, two triplets, service information and the footer;
# then the same packet with its checksum, cut short, and with a foreign identifier.
pkt=9669214FE3000771C182830472E2FC8080F9808073D180656E67C13FFF740007
check "code=0 (ok) rate=4 seq=7 cc_count=2 triplets=FC8080,F98080 services=S1:eng" cdp ${pkt}AB
check "code=7 (checksum)" cdp ${pkt}AC
check "code=2 (length)" cdp ${pkt}
check "code=1 (identifier)" cdp 9769214F

# 608 rows of an SCC file: start, mode, vertical and horizontal position, text with line breaks as \n.
rows=$("$probe" decode608 "$src/samples/sample.scc" CC1 2>&1 | head -5)
want=$(printf '00:00:02:04\t0\t14\tC\tQuillora sample captions\n00:00:02:04\t0\tB\tR\twritten for the project.\n00:00:04:00\t0\tB\tC\t\n00:00:05:22\t0\tB\tL\tPop-on captions come first,\n00:00:08:28\t0\tB\tL\tthen the last one ends\\nwith an erase.')
if [ "$rows" != "$want" ]; then
  printf 'FAIL: quillo-probe decode608 sample.scc CC1\n  want: %s\n  got:  %s\n' "$want" "$rows"
  fails=$((fails + 1))
fi
check "" decode608 "$src/samples/sample.scc" CC2
check "usage: quillo-probe decode608 FILE.scc CC1|CC2|CC3|CC4" decode608 "$src/samples/sample.scc" CC5

# 708 rows of a video file's caption data, in the row form of decode608 (skipped without the corpus or FFmpeg).
ts="$src/../shared/corpus/caption-inspector/BigBuckBunny_256x144-24fps.ts"
if [ -f "$ts" ] && ! "$probe" decode708 "$ts" 1 2>&1 | grep -q "built without FFmpeg"; then
  rows=$("$probe" decode708 "$ts" 1 2>&1)
  want=$(printf '00:00:03:18\t0\t14\t18\t- FINE.\\n 2024.\n00:00:06:00\t0\tB\tC\t')
  if [ "$(head -2 <<<"$rows")" != "$want" ] || [ "$(awk -F'\t' '$5 != ""' <<<"$rows" | wc -l)" -ne 12 ]; then
    printf 'FAIL: quillo-probe decode708 service 1\n%s\n' "$(head -3 <<<"$rows")"
    fails=$((fails + 1))
  fi
  check "service must be 1 to 6" decode708 "$ts" 7
fi

# Device framing: a Wohler packet (odd parity, a checksum that makes the packet sum to 0) and a SkyMicro
# raw line of both fields.
check "01 31 09 94 2C C1 C2 7E 04" device-frame 44 0 142C4142
check "01 42 94 2C 80 80 03" device-frame 45 1 142C

# EBU STL: the sample SCC written as STL, its header and first block; the teletext pages of a document.
check "" convert 4 "$src/samples/sample.scc" 76 "$tmp/a.stl"
dump=$("$probe" stl-dump "$tmp/a.stl" 2>&1)
if [ "$(head -2 <<<"$dump")" != "$(printf 'CPN=850\nDFC=STL30.01')" ] || ! grep -q '^TTI 0 SN=0 EBN=FF TCI=' <<<"$dump"; then
  printf 'FAIL: quillo-probe stl-dump\n%s\n' "$(head -3 <<<"$dump")"
  fails=$((fails + 1))
fi
check "usage: quillo-probe stl-dump FILE" stl-dump
cache=$("$probe" teletext-cache "$src/fuzz/seeds/native_file/small.cap" 2>&1)
if ! grep -q '^item [0-9]* entries [0-9]*$' <<<"$cache"; then
  printf 'FAIL: quillo-probe teletext-cache\n%s\n' "$(head -3 <<<"$cache")"
  fails=$((fails + 1))
fi
# The subtitle card commands of a caption row: page, font, placement, text slot and text, then the page swap.
check "$(printf '%s\n%s' 'caption \PB\2\\\F2\\\SK\0\\\DT\1\1\11\7\2\L\\\TP\1\\Hello <AF> world\DT\2\1\11\7\2\L\\\TP\2\\second' 'end \SD\2\1\\')" codi-cmd 14 "$src/fuzz/seeds/native_file/small.cap" 1
check "usage: quillo-probe codi-cmd TYPE FILE.cap ROW   (TYPE 13, 14 or 30)" codi-cmd 15 x 1

# Live distribution: the captions cut from a 608 byte stream (a pop-on caption, one of two rows, a roll-up
# line cut at its CR), and a byte stream that is not hex.
check "$(printf 'HI\nAB{0D}{0A}CD\nUP')" stream-cut "14204849142F 1420 1440 4142 1460 4344 142F 1425 5550 142D"
check "usage: quillo-probe stream-cut HEX   (608 bytes as sent to a caption device, e.g. 1420484914 2F)" stream-cut 14F

# The waveform cache dump: the header, then one line per frame; a made movie's frame and its shot changes.
check "$(printf 'magic=12345678 H=12 T=1 N=2\n0 100\n1 -100')" wfm-dump "$src/fuzz/seeds/wfm_file/one.wfm"
check "error 101" wfm-dump /dev/null
check "usage: quillo-probe video-frame FILE N OUT.png" video-frame
check "usage: quillo-probe shot-changes MOVIE" shot-changes
if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i mandelbrot=size=64x48:rate=25 \
    -filter_complex "[1:v]trim=duration=1,format=yuv420p[b];[0:v]format=yuv420p[a];[a][b]concat=n=2:v=1[v]" -map "[v]" \
    -c:v mpeg2video -g 100 -f mpeg "$tmp/cut.mpg"
  check "frame 30 64x48 yuv420p" video-frame "$tmp/cut.mpg" 30 "$tmp/f30.png"
  # A frame number that is not one is refused with a non-zero exit, and no image is written.
  for bad in abc 12x -1 "" " 3" 3.5; do
    rm -f "$tmp/bad.png"
    check "error: $bad is no frame number" video-frame "$tmp/cut.mpg" "$bad" "$tmp/bad.png"
    if "$probe" video-frame "$tmp/cut.mpg" "$bad" "$tmp/bad.png" >/dev/null 2>&1 || [ -e "$tmp/bad.png" ]; then
      printf 'FAIL: quillo-probe video-frame with frame number "%s" succeeded\n' "$bad"
      fails=$((fails + 1))
    fi
  done
  check "error: the movie has frames 0 to 49" video-frame "$tmp/cut.mpg" 50 "$tmp/bad.png"
  check "$(printf 'cut 25 25\n1 items')" shot-changes "$tmp/cut.mpg"
fi

# One row rendered for a device: the raster and the placed caption, its row layouts, and a PNG whose drawn
# pixels lie exactly inside the printed caption rectangle (read back with Pillow).
check "usage: quillo-probe render-row FILE.cap ROW DEVICE OUT.png [VIDEO_MODE]" render-row
check "error: no row 99999" render-row "$src/fuzz/seeds/native_file/small.cap" 99999 46 "$tmp/r.png"
check "error: row 9 renders nothing" render-row "$src/fuzz/seeds/native_file/small.cap" 9 46 "$tmp/r.png"
rendered=$("$probe" render-row "$src/fuzz/seeds/native_file/small.cap" 1 46 "$tmp/r.png" 4 2>&1)
case $rendered in
  "raster 1920x1080 caption "*"row 1 \"Hello ♪ world\""*"row 2 \"second\""*) ;;
  *) printf 'FAIL: quillo-probe render-row printed\n%s\n' "$rendered"; fails=$((fails + 1)) ;;
esac
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  want=$(printf '%s\n' "$rendered" | sed -n 's/^raster [0-9x]* caption \([0-9]*\) \([0-9]*\) \([0-9]*\) \([0-9]*\) .*/(\1, \2, \3, \4)/p')
  got=$(/usr/bin/python3 -c "from PIL import Image; import sys; print(Image.open(sys.argv[1]).getbbox())" "$tmp/r.png")
  if [ "$got" != "$want" ]; then
    printf 'FAIL: render-row PNG drawn at %s, printed %s\n' "$got" "$want"
    fails=$((fails + 1))
  fi
fi

# A palette device (15, 720x480) and an alpha device (46): the PNG read with Pillow shows the caption, opaque
# inside the printed caption rectangle and transparent outside it, and the palette device's caption is its
# text colour (white in the sample).
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  for dev in 15 46; do
    rendered=$("$probe" render-row "$src/fuzz/seeds/native_file/small.cap" 1 "$dev" "$tmp/p$dev.png" 2>&1)
    rect=$(printf '%s\n' "$rendered" | sed -n 's/^raster [0-9x]* caption \([0-9 ]*\) wrapped.*/\1/p')
    got=$(/usr/bin/python3 -c "
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
l, t, r, b = map(int, sys.argv[2].split())
a = im.getchannel('A')
box = a.getbbox()
inside = box is not None and box[0] >= l and box[1] >= t and box[2] <= r and box[3] <= b
opaque = [p[:3] for p in im.getdata() if p[3] == 255]
white = sum(1 for p in opaque if p == (255, 255, 255))
print('alpha', a.getextrema(), 'inside' if inside else 'outside %s' % (box,), 'white' if white >= 40 else 'white %d' % white)
" "$tmp/p$dev.png" "$rect")
    if [ "$got" != "alpha (0, 255) inside white" ]; then
      printf 'FAIL: render-row device %s PNG: %s (caption %s)\n' "$dev" "$got" "$rect"
      fails=$((fails + 1))
    fi
  done
fi

[ "$fails" -eq 0 ] && echo "all probe answers as expected"
exit $((fails > 0))
