// Line readers of the caption-file readers. Every line-oriented importer reads through these: ReadAnsiLine
// and ReadTextLine widen each byte (or little-endian unit) without any code-page conversion, NextByteLine
// hands out the lines of a byte buffer as they are for readers that decode the text themselves (UTF-8 cue
// files, SCC), so the handling of line ends and end of file is the same in every such format.
#pragma once

#include "platform/ByteIO.h"
#include "platform/CArchive.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CInputFile;

// Reads one line of 8-bit text, each byte becoming the UTF-16 unit of the same value. A CR ends the line;
// an LF ends it when bStopAtLineFeed is TRUE and is dropped otherwise; the terminator is consumed, never
// stored. TRUE when this call consumed a byte other than a dropped LF; FALSE at the end of the data (so a
// CR LF file read with bStopAtLineFeed FALSE gives no empty line after its last line).
bool ReadAnsiLine(CByteSource& ar, std::u16string& line, bool bStopAtLineFeed);
bool ReadAnsiLine(CArchive& ar, std::u16string& line, bool bStopAtLineFeed);

// Reads one line: with nWide 1 two bytes per character (little-endian UTF-16 unit), otherwise one byte
// widened as above. A CR or an LF ends the line (consumed, not stored). In wide mode a lone trailing byte is
// dropped. TRUE when this call read at least one character or terminator. A byte-order mark is not
// recognised: it arrives as the first characters of the first line.
bool ReadTextLine(CByteSource& ar, std::u16string& line, int nWide);
bool ReadTextLine(CArchive& ar, std::u16string& line, int nWide);

// The line of `all` that starts at pos: it ends at LF, CR or CR LF (the end is not part of it) or at the end
// of the data; pos moves past the line end. FALSE when pos is at the end of the data.
bool NextByteLine(std::string_view all, size_t& pos, std::string_view& line);

// The size of the blocks in which the readers that read their file front to back read it.
inline constexpr size_t kFileLineBlockBytes = size_t(64) << 10;

// Where the whole lines of `held` end: after its last line end, but before a CR that ends the bytes read so
// far (an LF may follow it in the next block, and the two are one line end). Only the bytes from `from` on are
// searched: before them `held` has no line end, so a line of any length costs its length once.
size_t WholeLinesEnd(std::string_view held, size_t from);

// Reads an open file front to back in blocks of at most `nBlock` bytes and hands `onLines` its bytes in pieces
// of whole lines, in order: every piece but the last ends after a line end, a CR LF pair is never split, and
// the last piece is the rest of the file. Only the unfinished last line is carried from one block to the next,
// so the file is never held whole; empty pieces are not handed on. Reading stops when onLines returns FALSE.
// FALSE, with the reason in `why`, when a read failed.
bool ReadFileLines(CInputFile& file, const std::function<bool(std::string_view)>& onLines, std::string& why,
                   size_t nBlock = kFileLineBlockBytes);
