// SubRip video subtitle script (format 65, *.srt): the writer of the numbered cue files, shared with the
// YouTube subtitle script (59) and the Echo360 caption file (114), and the format's descriptor.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"
#include "formats/timedtext/CueTextWriter.h"

class CQuilloDoc;
class CByteSink;
class IReporter;

// What the cue writers read of the export options and the device facade.
struct CSrtExportOptions {
  int nExportFrameRate = 1;            // VideoFrameRate index
  std::string strFirstSubtitleOffset;  // time code added to every time outside batch mode (59, 65)
  bool bEnaBlankFrames = false;        // a caption followed directly by another ends this many frames early
  int nBlankFrames = 0;
};

// A caption that nothing ends (the program's last, without a clearing row) is shown this long.
inline constexpr int kOpenEndedCaptionMs = 2000;

// Writes the current program's captions as format 59, 65 or 114. Returns TRUE (also after the operator
// stopped it or a start time was out of order: the file then ends after that caption).
// 0, or kErrFormatOrder when a caption's adjusted start is earlier than the first one's.
int SaveSrt(const CQuilloDoc& doc, SrtKind kind, const CSrtExportOptions& options, CByteSink& sink, IReporter& reporter);

// The import and export options of the cue formats as the descriptors pass them.
struct ImportOptions;
struct ExportOptions;
CSrtExportOptions SrtExportOptionsFrom(const ExportOptions& options, const FormatContext& ctx);
struct CCueImportOptions;
CCueImportOptions CueImportOptionsFrom(const ImportOptions& options);

extern const FormatFunctions g_SubRipFunctions;
