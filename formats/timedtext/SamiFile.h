// SAMI captions for Media Player: the SAMI import (format 29, *.smi) and the Media Player webcast exports
// (29: SAMI file, player page or playlist and video in a package; 30: the book format with a scrolling
// transcript; 84: one SAMI file for PBS COVE), and the SAMI/HTML form of one caption.
#pragma once

#include <string>

#include "document/RichTextContent.h"
#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;

extern const FormatFunctions g_SamiMediaPlayerFunctions;  // 29
extern const FormatFunctions g_MediaPlayerBookFunctions;  // 30
extern const FormatFunctions g_PbsCoveFunctions;          // 84

// Errors of the Media Player exports (each exits 200 in batch mode).
inline constexpr int kErrSamiZipOpen = 9513;    // "An error occured opening the zip file."
inline constexpr int kErrSamiPlayerOpen = 9514; // "An error occured opening the WebCast HTML or ASX file."
inline constexpr int kErrSamiSmiOpen = 9515;    // "An error occured opening the WebCast SMI file."
inline constexpr int kErrSamiDatOpen = 9516;    // "An error occured opening the WebCast dat file."

// What the SAMI import reads of the import options.
struct CSamiImportOptions {
  int nImportFrameRate = 1;  // VideoFrameRate index of the millisecond times
};

// Reads a SAMI file into rows of the current program. Returns 0.
int LoadSami(CByteSource& source, CQuilloDoc& doc, const CSamiImportOptions& options, IReporter& reporter);

// One caption as SAMI/HTML text, as Windows-1252 bytes: bold, italic and underline as tags, colours as
// font elements (black as `defaultColour`) unless bNoColour, line breaks as "<br>" or (bCrAsSpace) blanks,
// a leading "<br>" with bLeadingBreak; the caption's own "&", "<" and ">" escaped. An empty caption with
// line breaks as "<br>" is "&nbsp;".
std::string FormatSamiLine(const CRichTextContent& text, COLORREF defaultColour, bool bLeadingBreak, bool bCrAsSpace,
                           bool bNoColour);

// Writes the Media Player export of format 29, 30 or 84 (see MediaPlayerFile.cpp).
int SaveMediaPlayer(const CQuilloDoc& doc, int nFormatId, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx);
