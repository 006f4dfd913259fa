// Captions as line-21 waveforms in 720 x 486 video for editing systems (import and export id 57), read and
// written through libavformat and libavcodec. Each frame is taken as 24-bit RGB; field 1's line is picture
// row NlePrimaryRow (counted from the top) and field 2's the row below it. Retrieval decodes the two lines
// of every frame (the blue of each pixel) into the caption decoder; encoding merges the document's captions
// with the bytes already in the picture, draws the merged pairs as waveforms (grey: red, green and blue
// equal), compresses the video with the chosen compressor ("Full Frames (Uncompressed)": 24-bit RGB) and
// writes it with the source's audio into an AVI file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CByteSink;
class CCaptionCache;
class CCapDecoder;
class CQuilloDoc;
class IFormatDialogs;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

inline constexpr int kNleWidth = 720;
inline constexpr int kNleHeight = 486;

inline constexpr int kNleAborted = -1;
inline constexpr int kNleCancelled = -2;

struct NleEncodeRequest {
  std::string strInput;
  std::string strOutput;             // the path libavformat writes
  const CCaptionCache* pCache = nullptr;
  uint32_t nFirstFrame = 0;          // the frame number of the first frame
  int nPrimaryRow = 1;               // picture row of field 1
  int nStartColumn = 26;             // first waveform sample
  int nCompressorIndex = 0;          // into the compressor list; read and updated by the dialog
  std::vector<std::string> compressors;  // names; the last "Full Frames (Uncompressed)"
  IFormatDialogs* pDialogs = nullptr;    // the "Video Compressor Settings" dialog; none: the index stands
};

class CNleFile {
public:
  virtual ~CNleFile() = default;
  // The AVI compressors by name, "Full Frames (Uncompressed)" last.
  static void ListCompressors(std::vector<std::string>& list);
  // The captions of the 720 x 486 file into the decoder, from the running time code strStart (empty: 0)
  // in nTimeCodeMode. 0, or the number of the failed step (its message shown); an Escape the operator
  // confirms ends it with what was decoded (0).
  static int RetrieveCC(const std::string& strInput, int nTimeCodeMode, const std::string& strStart, int nPrimaryRow,
                        CCapDecoder& decoder, IReporter& reporter);
  // The captioned copy. 0 on success, else the number of the failed step (its message shown; 1: the file is
  // not 720 x 486), kNleCancelled when the dialog was cancelled, kNleAborted when the operator stopped it.
  static int EncodeCC(NleEncodeRequest& request, IReporter& reporter);
};

// The document entries of import and export id 57: 0 or an error id (kFormatNoOutput when cancelled).
int LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
int SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
