// The document side of captions in MPEG-2 video: the time-code scan of a video file, the reader of import ids
// 33 and 51 to 54 and the writer of those export ids (elementary and program streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CTimecode.h"

class CByteSink;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

// The target of a format id (33: 5 DVD, 51: 1, 52: 2, 53: 3, 54: 4), 0 for any other id.
int MpegTargetOfFormat(int nFormatId);

// Reads the first GOP time code of an MPEG-2 video (and, unless bFirstOnly, one "hh:mm:ss:ff" time code per
// picture into *pStore, entries byte 0 hours .. byte 3 frames). 0 done; 1 not opened; 2 not MPEG-2 video; 3
// memory; 4 the end of the file came first (first-only scans, or no GOP time code found).
int ScanMpegTimeCode(const std::string& strPath, int nDocMode, CTimecode* pFirst, bool bFirstOnly, bool* pFound,
                     std::vector<uint32_t>* pStore, IReporter& reporter);

int LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
int SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                     const FormatContext& ctx);
