// One const descriptor per import/export format: its id, its name and extensions, how to recognise it, how to
// read and write it, and what it can hold. The format table (formats/FormatTable.h) lists every descriptor in
// id order; nothing registers itself at run time.
#pragma once

#include <cstdint>

class CByteSource;
class CByteSink;
class CQuilloDoc;
class IReporter;
struct ImportOptions;
struct ExportOptions;

// Reads a whole file from `source` into the document's current program. Returns 0 on success or the error id
// (string-table id) of the failure; warnings about input that can still be read go to the reporter.
using FormatReadFn = int (*)(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc,
                             IReporter& reporter);

// Writes the document (its current program unless the format says otherwise) into `sink`. Returns 0 on
// success or the error id of the failure. A writer never opens a path: the caller saves the sink.
using FormatWriteFn = int (*)(CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                              IReporter& reporter);

// TRUE when the bytes look like this format (used where a file's type is guessed from its content).
using FormatProbeFn = bool (*)(const CByteSource& source);

// What a format can hold; the shared reduce step of the document maps away what a writer lacks.
enum FormatCapability : uint32_t {
  FormatCap_None = 0,
  FormatCap_Text = 1u << 0,         // caption text
  FormatCap_StartTimes = 1u << 1,   // a start time per caption
  FormatCap_StopTimes = 1u << 2,    // an explicit stop time (else derived from the next caption)
  FormatCap_DisplayModes = 1u << 3, // pop-on, paint-on, roll-up
  FormatCap_Positions = 1u << 4,    // row and column of each caption
  FormatCap_Italic = 1u << 5,
  FormatCap_Underline = 1u << 6,
  FormatCap_Colour = 1u << 7,
  FormatCap_Flash = 1u << 8,
  FormatCap_Background = 1u << 9,
  FormatCap_Channels = 1u << 10,    // CC1 to CC4 and text services
  FormatCap_Triggers = 1u << 11,    // WebTV, Wink or V-chip data
  FormatCap_CaptionData = 1u << 12, // carries CEA-608/708 byte pairs rather than text
  FormatCap_Binary = 1u << 13,      // not a text file
};

// The option fields a format reads (the option pages of the wizards follow from them).
enum FormatOption : uint32_t {
  FormatOpt_None = 0,
  FormatOpt_ImportService = 1u << 0,         // ImportService: which caption channel to import
  FormatOpt_Import3FrameComp = 1u << 1,      // Import3FrameCompensation
  FormatOpt_Correct608OverIndent = 1u << 2,  // Correct608OverIndent
  FormatOpt_SccSemicolon = 1u << 3,          // SccUseSemicolonForFrames
  FormatOpt_Export3FrameComp = 1u << 4,      // Export3FrameCompensation
  FormatOpt_CaptionDataLowestLimit = 1u << 5,// CaptionDataLowestLimit
  FormatOpt_TextEncoding = 1u << 6,          // the text file's character set
  FormatOpt_TimeCodeFormat = 1u << 7,        // ExportTimeCodeFormat
  FormatOpt_LineBreaking = 1u << 8,          // BreakOptions, CharsPerLine, LinesPerCell
};

struct FormatDescriptor {
  int nId;                      // the format type id (FormatId) of the import and export tables
  const char* pszName;          // the name the wizards show, e.g. "DVD Caption File"
  const char* pszExtensions;    // the file filter, e.g. "*.scc" ("" when none)
  FormatProbeFn pfnProbe;       // null when the content cannot tell
  FormatReadFn pfnRead;         // null when the format is not imported
  FormatWriteFn pfnWrite;       // null when the format is not exported
  uint32_t nCapabilities;       // FormatCapability bits
  uint32_t nOptions;            // FormatOption bits

  bool CanImport() const { return pfnRead != nullptr; }
  bool CanExport() const { return pfnWrite != nullptr; }
};
