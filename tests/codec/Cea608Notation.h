// Test notation for CEA-608 byte streams, shared by the 608 and 708 codec tests: text such as
// "{RCL}{ENM}{1504}HEY{EOC}" compiles to 7-bit byte pairs of a channel, and disassembles back with
// Cea608DisassembleBytes. Tokens: commands {RCL} {EOC} {TO2} ...; preambles {RRCC} (row, indent) and
// {RRCOL} (row, colour: WHI GRE BLU CYA RED YEL MAG ITA), "U" appended for underline; mid-row codes
// {WHI} .. {ITA}[U]; background codes {BWH} .. {BBK}[S]; {TSP} transparent space; {NUL} a null pair;
// {PAD} one 0x00 byte; {xHHHH} a raw pair, {xHH} a raw byte; {c} one special or extended character
// (without fallback). Other text is UTF-8: basic characters two per pair, special and extended
// characters as their pairs (extended ones without the fallback byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// nChannel: 0 CC1, 1 CC2, 2 CC3, 3 CC4 (T1-T4 use 4-7: same bytes as CC1-CC4).
std::vector<uint8_t> Compile608(const std::string& text, int nChannel = 0);
// Every control pair sent twice, as most encoders do.
std::vector<uint8_t> Compile608Doubled(const std::string& text, int nChannel = 0);
