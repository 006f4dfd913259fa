#!/usr/bin/env python3
"""Writes a long SCC file made of time-shifted copies of one SCC file (drop-frame or non-drop labels).

    make_long_scc.py [--vary-text] [--background] IN.scc OUT.scc [COPIES] [SHIFT_MINUTES]

Each copy is shifted by SHIFT_MINUTES (a multiple of ten, so drop-frame labels stay valid: every ten minutes hold
the same number of frames); the defaults, 18 copies 80 minutes apart, turn a film of 1 h 18 min into 23 h 58 min.
With --vary-text the letters of copy k are rotated by k places (a Caesar shift), so that no copy repeats the
texts of another; the codes, their count and the times stay as they are. With --background every row of text
gets a background attribute (black, opaque: 10ae 10ae) straight after its preamble, as broadcast files carry one.
"""
import sys


def with_parity(b):
    return b | (0x80 if bin(b).count("1") % 2 == 0 else 0)


def rotate_letter(b, k):
    if 0x41 <= b <= 0x5A:
        return 0x41 + (b - 0x41 + k) % 26
    if 0x61 <= b <= 0x7A:
        return 0x61 + (b - 0x61 + k) % 26
    return b


def vary_word(word, k):
    """The word with the letters of its two characters rotated by k; control codes are kept."""
    if len(word) != 4:
        return word
    try:
        v = int(word, 16)
    except ValueError:
        return word
    hi, lo = (v >> 8) & 0x7F, v & 0x7F
    if hi < 0x20:
        return word
    hi, lo = rotate_letter(hi, k), rotate_letter(lo, k) if lo >= 0x20 else lo
    out = (with_parity(hi) << 8) | (with_parity(lo) if lo >= 0x20 else v & 0xFF)
    return "%04x" % out


def is_preamble(word):
    """TRUE for a preamble address code (first byte 0x10-0x17 or 0x18-0x1F, second 0x40-0x7F)."""
    try:
        v = int(word, 16)
    except ValueError:
        return False
    hi, lo = (v >> 8) & 0x7F, v & 0x7F
    return 0x10 <= hi <= 0x1F and 0x40 <= lo <= 0x7F


def with_background(data):
    """The words with 10ae 10ae after each preamble (after the second of a doubled one) that text follows."""
    words = data.split(" ")
    out = []
    for i, w in enumerate(words):
        out.append(w)
        nxt = words[i + 1] if i + 1 < len(words) else ""
        if is_preamble(w) and nxt != w and nxt and not is_preamble(nxt):
            out += ["10ae", "10ae"]
    return " ".join(out)


def main():
    args = sys.argv[1:]
    vary = "--vary-text" in args
    background = "--background" in args
    args = [a for a in args if a not in ("--vary-text", "--background")]
    if len(args) < 2:
        sys.exit(__doc__)
    src, dst = args[0], args[1]
    copies = int(args[2]) if len(args) > 2 else 18
    shift = int(args[3]) if len(args) > 3 else 80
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
            if vary and k:
                data = " ".join(vary_word(w, k) for w in data.split(" "))
            if background:
                data = with_background(data)
            out.append("%02d:%02d%s\t%s" % (total // 60, total % 60, tc[5:], data))
            out.append("")
    with open(dst, "w", encoding="latin-1", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
