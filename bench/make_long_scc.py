#!/usr/bin/env python3
"""Writes a long SCC file made of time-shifted copies of one SCC file (drop-frame or non-drop labels).

    make_long_scc.py IN.scc OUT.scc [COPIES] [SHIFT_MINUTES]

Each copy is shifted by SHIFT_MINUTES (a multiple of ten, so drop-frame labels stay valid: every ten minutes hold
the same number of frames); the defaults, 18 copies 80 minutes apart, turn a film of 1 h 18 min into 23 h 58 min.
"""
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 18
    shift = int(sys.argv[4]) if len(sys.argv) > 4 else 80
    if shift % 10:
        sys.exit("SHIFT_MINUTES must be a multiple of ten")
    with open(src, "r", encoding="latin-1", newline="") as f:
        lines = f.read().splitlines()
    header, body = lines[0], lines[1:]
    out = [header, ""]
    for k in range(copies):
        add = k * shift
        for line in body:
            if not line.strip():
                continue
            tc, _, data = line.partition("\t")
            hh, mm = int(tc[0:2]), int(tc[3:5])
            total = hh * 60 + mm + add
            if total >= 24 * 60:
                sys.exit("the copies run past 24 hours")
            out.append("%02d:%02d%s\t%s" % (total // 60, total % 60, tc[5:], data))
            out.append("")
    with open(dst, "w", encoding="latin-1", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
