// Captions drawn as line-21 waveforms into the picture of MPEG-2 video (format 71: 720x512 4:2:2 profile,
// field 1 on picture row 28 and field 2 on row 29; format 79: the TriCaster's 720x480, rows 0 and 1), read and
// written through libavcodec and libavformat. Retrieval decodes every frame and hands the two line-21 byte
// pairs to the caption decoder; encoding decodes every frame of a source, merges the document's captions with
// the bytes already in the picture, draws the merged pairs, re-encodes the video (71: 4:2:2 profile at
// 50 Mbit/s, 79: the source's picture format at 15 Mbit/s), copies the first audio stream and multiplexes both
// into an MPEG-2 program stream.
#pragma once

#include <string>

class CByteSink;
class CCaptionCache;
class CCapDecoder;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

enum Mpeg422Result : int {
  Mpeg422_Ok = 0,
  Mpeg422_Failed = -1,    // message shown or logged
  Mpeg422_Aborted = -2,   // the operator stopped it
  Mpeg422_NoMemory = -3,
};

class CMpeg422Captions {
public:
  // The picture rows of field 1 and field 2 of a format (71 or 79); FALSE for other ids.
  static bool LineRows(int nFormatId, int& nField1Row, int& nField2Row);

  static int RetrieveCC(const std::string& strInput, int nTimeCodeMode, const std::string& strStartTimeCode,
                        CCapDecoder& decoder, int nFormatId, IReporter& reporter);
  // Writes the captioned program stream into the sink (through a temporary file of strTempFolder).
  static int EncodeCC(const std::string& strSource, CByteSink& out, const CCaptionCache& cache, int nTimeCodeMode,
                      const std::string& strStartTimeCode, int nFormatId, const std::string& strTempFolder,
                      bool bKeepTemp, IReporter& reporter);
};

// The document entries of import and export ids 71 and 79: 0 or an error id.
int LoadMpeg422Captions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
int SaveMpeg422Captions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                        const FormatContext& ctx);
