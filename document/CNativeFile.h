// The native caption document file (".cap"), format ids 0 ("Windows Quillora") and 1 ("Windows Quillora Ver
// 1.xx"). Both are archives in the MFC byte conventions (platform/CArchive.h). The layout is chosen by the
// file's first bytes on reading, whichever id the file was opened as. Layouts, field by field:
//
// Current layout (id 0), version 517:
//   WORD 10027, UTF-16 string "<Quillo Plus>", LONG 517
//   document: LONG time-code mode (0..3), LONG video mode, LONG current program (0..5), LONG device type,
//     BOOL global attributes, BOOL global colours, LONG global background index, LONG text colour index,
//     LONG foreground index, LONG background index, LONG current colour index, BOOL background images,
//     4 LONG subtitle padding, 4 LONG caption padding,
//     LONG break options, LONG characters per line, LONG lines per cell, WSTR end-row characters,
//     WSTR start-row characters, BOOL use row characters, 3 LONG reformat options/characters/lines,
//     3 LONG paste options/characters/lines, WSTR paste end-row and WSTR start-row characters,
//     BOOL alternate break, LONG 708 service, LONG 708 language, BOOL multiple programs,
//     BOOL five characters per word,
//     video: BOOL movie is time source, WSTR movie path, BOOL start set, STR start, BOOL QuickTime engine,
//       BOOL Media Foundation engine, SHORT video time-code mode, SHORT video frame-rate index,
//       BOOL offset set, STR offset, BOOL play from disk, BOOL reader follows video, BOOL file time code,
//     FONT default caption font,
//     COUNT device attribute blocks, each: LONG device type, 4 DWORD colours (background, text, outline,
//       attribute), LONG background type, LONG opacity, BOOL outline, LONG outline size, 4 LONG margins,
//       BOOL anti-aliasing (device types ascending),
//     COUNT shot changes, each: LONG type (1, 2), LONG first frame, LONG last frame (ascending),
//   6 programs, each:
//     WORD channel, WORD field mask, 5 BOOL (exported, caption data, V-chip, Wink, WebTV),
//     DWORD 708 service map, DWORD 708 language map, LAYOUT row defaults,
//     BOOL has caption font, FONT caption font, FONT grid font, 4 LONG image kerning, line spacing,
//     space width, extra adjustment, 6 WSTR export folder, file name, description, image prefix,
//     script name, comment, WEBCAST web-cast record,
//     WebTV pool: COUNT, each WORD id, WSTR link,
//     Wink pool: 3 WORD defaults, COUNT, each WORD id, WSTR name, LONG time-code mode, DWORD duration
//       frames, STR text bytes, STR XDS bytes,
//     V-chip pool: WSTR network name, WSTR call letters, 5 x (BOOL send, LONG interval seconds),
//       WORD send options, COUNT, each WORD id, SHORT system, SHORT TV, SHORT MPAA, WORD content flags,
//       SHORT Canadian English, SHORT Canadian French (ids ascending and not 0 in every pool),
//     COUNT rows, each: STR start time ("hh:mm:ss:ff" or empty), STR caption RTF, WSTR notes, LAYOUT,
//       WORD WebTV id, WORD V-chip id, COUNT Wink ids + WORD each, LONG confidence, WORD timing flags,
//       WORD row marks, BOOL QC error mark, LONG send start frames, LONG send end frames
//   trailer: DWORD 0x444E4551 ("QEND"), DWORD CRC-32 of every byte before it.
//   LAYOUT: FLOAT horizontal, FLOAT vertical, SHORT justification, WORD display mode, WSTR mode data,
//     DWORD background word, WORD attribute word, WORD device font.
//   WEBCAST: 12 LONG (video window left, top, right, bottom, audio file, video file, bottom below, top above,
//     four margins), 4 STR (archive, audio, video file names, file prefix), 29 LONG (border size, caption
//     area heights and width, video auto size, player type, title, author, HTML player type, reserved,
//     roll-up lines, 3 reserved, QuickTime region height, 2 reserved, SMPTE-TT font size, raw flag, Netflix
//     font size, 2 reserved, style file flag, 6 reserved), 5 STR (first subtitle offset, SAMI address,
//     title, author, style file), FONT caption font.
//   FONT: DWORD mask, DWORD effects, LONG height (twips), LONG offset, DWORD colour, BYTE character set,
//     BYTE pitch and family, WSTR face name.
//
// 1.xx layout (id 1): WORD 10026, STR "Windows Quillora Ver 1.xx", LONG time-code mode, COUNT rows, each:
//   STR start time, FLOAT horizontal, FLOAT vertical, SHORT justification, WORD display mode, STR plain
//   text in Windows-1252 with CR LF between lines. It holds the current program's times, positions and
//   plain text only.
//
// STR is the 8-bit string form, WSTR the UTF-16 form, COUNT the object-count form of the archive. Stop
// times and durations are derived and never stored. A row's trigger id that names no pool entry (or a V-chip
// rating out of range, which is not stored) is stored and loaded as none. Values out of the ranges the reader
// accepts (a position that is not a number, a video index, shot-change type, Wink mode or confidence out of
// range) are written as what the document takes them for, so every file written loads again. Reading checks every count and length against what is left; a truncated, garbled or
// newer file gives error 9511 and leaves the document as it was.
#pragma once

#include "document/FormatContext.h"

#include <string>

class CArchive;
class CByteSink;
class CByteSource;
class CQuilloDoc;
class IReporter;
struct ImportOptions;
struct ExportOptions;

class CNativeFile {
public:
  enum : int { kFormatNative = 0, kFormatNative1xx = 1 };
  enum : int { kVersion = 517 };

  // Writes the document in the current layout (kFormatNative) or the 1.xx layout.
  static void Write(const CQuilloDoc& doc, CByteSink& sink, int nFormatId = kFormatNative);
  // Reads a file of either layout into the document. Returns 0, or kErrImportFailed with the document
  // untouched.
  static int Read(CByteSource& source, CQuilloDoc& doc);
  // TRUE when the bytes begin like a file of either layout.
  static bool Probe(const CByteSource& source);

  // Path forms: the load reads the whole file; the save writes a temporary file and renames it.
  static int Load(const std::string& strPath, CQuilloDoc& doc);
  static int Save(const CQuilloDoc& doc, const std::string& strPath, int nFormatId = kFormatNative,
                  std::string* pError = nullptr);

private:
  static void WriteBody(const CQuilloDoc& doc, CArchive& ar);
  static void ReadBody(CArchive& ar, CQuilloDoc& doc);
  static void Write1xx(const CQuilloDoc& doc, CArchive& ar);
  static void Read1xx(CArchive& ar, CQuilloDoc& doc);
};

// The native file in the reader and writer signature of the format registry (ids 0 and 1). Errors: the file
// cannot be read (kErrImportFailed), the file cannot be written (kErrExportFailed).
int ReadNativeDocument(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
int WriteNativeDocument(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
int WriteNativeDocument1xx(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                           const FormatContext& ctx);
