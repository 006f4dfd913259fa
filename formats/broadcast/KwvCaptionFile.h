// The document side of the KWV caption file: the import of a KWV file (69) and of the captions or teletext
// retrieved from a media file (85), and the KWV family of exports: the KWV file (69), its merge with an
// existing KWV file (70), teletext (100), and the exports that embed a temporary KWV file into a video
// through the media layer (86 web and podcast movies, 87 H.264 SEI, 93 MPEG-2 user data, 119 MXF OP1a,
// 120 QuickTime 708).
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CCaptionCache;
class CQuilloDoc;
class CTeletextCache;
struct ImportOptions;
struct ExportOptions;

enum KwvFormatId : int {
  KwvFormat_File = 69,
  KwvFormat_Merge = 70,
  KwvFormat_MediaRetrieve = 85,
  KwvFormat_WebMovie = 86,
  KwvFormat_H264 = 87,
  KwvFormat_Mpeg2 = 93,
  KwvFormat_Teletext = 100,
  KwvFormat_Mxf = 119,
  KwvFormat_QuickTime708 = 120,
};

extern const FormatFunctions g_KwvFileFunctions;
extern const FormatFunctions g_KwvMergeFunctions;
extern const FormatFunctions g_KwvMediaRetrieveFunctions;
extern const FormatFunctions g_KwvWebMovieFunctions;
extern const FormatFunctions g_KwvH264Functions;
extern const FormatFunctions g_KwvMpeg2Functions;
extern const FormatFunctions g_KwvTeletextFunctions;
extern const FormatFunctions g_KwvMxfFunctions;
extern const FormatFunctions g_KwvQuickTime708Functions;

// Error ids of the media layer's extraction and insertion results (string-table texts).
inline constexpr int kErrMediaOpen = 9912;
inline constexpr int kErrMediaFormat = 9913;
inline constexpr int kErrMediaRate = 9914;
inline constexpr int kErrMediaCodec = 9915;
inline constexpr int kErrMediaRead = 9916;
inline constexpr int kErrMediaNoCaptions = 9917;  // import: batch exit code 101
inline constexpr int kErrMediaTooLong = 9918;
inline constexpr int kErrMediaKwvWrite = 9919;
inline constexpr int kErrMediaUnknown = 9920;      // also every failed probe or embedding of an export
inline constexpr int kErrMediaGeneral = 9921;
inline constexpr int kErrMediaRateMismatch = 21003;
inline constexpr int kErrMediaPastEnd = 9922;      // a caption starts after the video's last frame

// The error id of an extraction result (0 for 0 and for 255, abandoned) and of an insertion result (0 for 0;
// 255 is handled by the caller as a quiet end).
int KwvExtractErrorOf(int nResult);
int KwvInsertErrorOf(int nResult);

// The teletext pages of the current program for id 100 (the EBU STL writer's teletext page builder): 0 or an
// error id. The builder can be put in place for a run (tests); null restores the built-in one.
using KwvTeletextBuilderFn = int (*)(const CQuilloDoc& doc, const ExportOptions& options, CTeletextCache& cache,
                                     const FormatContext& ctx);
void SetKwvTeletextBuilder(KwvTeletextBuilderFn pfn);
int BuildKwvTeletextCache(const CQuilloDoc& doc, const ExportOptions& options, CTeletextCache& cache,
                          const FormatContext& ctx);

// Reads a KWV file (id 69: the source's bytes; id 85: a KWV file the media layer extracts from the media file
// options.ImportFile) into the document's current program. 0 on success, also when the time-code mode
// change was declined or the extraction abandoned; else an error id (9511, 9912 to 9921, 21003).
int LoadKwv(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
            int nFormatId);

// Encodes the program or programs to export into one caption cache: outside batch mode the programs the
// document's caption export settings enable (each on its own channel) when it exports several, else the
// current program. 0 when the cache holds data, kFormatNoOutput when nothing was built, else an error id.
int BuildMergedCaptionStream(const CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateControlCodes,
                             const FormatContext& ctx);

// Writes the KWV family (see the file comment). 0, kFormatNoOutput for an export that ends quietly (cancelled,
// nothing to export), or an error id.
int SaveKwv(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
            int nFormatId);
