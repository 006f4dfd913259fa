// What the text caption-data files (Caption Center TDS, ProCAP transfer, Caption Inc.) share: their lines
// split at CR, LF or CR LF, a line's bytes handed to the 608 decoder in calls it can take, the local date
// and time of a header, and the caption cache or stream of a program built through the context's
// caption-data service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/FormatContext.h"

class CByteSource;
class CCapDecoder;
class CCaptionCache;
class CCapStream;
class CQuilloDoc;
struct CaptionCacheEncodeRequest;
struct CaptionFileEncodeRequest;

// Calls onLine for each line (CR, LF and CR LF each end a line; no empty lines are passed); onLine returns
// FALSE to stop. At most nMaxLine bytes of one line are passed (0: no limit); `bCut` tells that it was longer.
void ForEachTextLine(std::string_view bytes, size_t nMaxLine,
                     const std::function<bool(std::string_view line, bool bCut)>& onLine);

// Hands a line's 608 bytes to the decoder in calls of at most 1052 bytes (an even count, so control pairs
// stay whole; the decoder's 1100-byte staging leaves room for its pads), each continuing the one before.
void DecodeLineBytes(CCapDecoder& decoder, uint32_t nFrame, const std::vector<uint8_t>& bytes, int nField);

// The local date or time of a moment, by a strftime format (C locale).
std::string FormatLocalTime(int64_t nSeconds, const char* pszFormat);

// The program's rows as a caption cache or caption stream, through the context's caption-data service (a
// facade of its own without one). Results as ICaptionDataService gives them.
int EncodeCaptionCache(const CQuilloDoc& doc, const CaptionCacheEncodeRequest& request, CCaptionCache& cache,
                       const FormatContext& ctx);
int EncodeCaptionStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request, CCapStream& stream,
                        const FormatContext& ctx);

// The caption channel mask (CC1 1, CC2 2, CC3 4, CC4 8) and field (0, 1) of ImportService 0 to 3; anything
// else is CC1.
uint32_t Cea608ServiceMask(int nImportService);
int Cea608ServiceField(int nImportService);
