// SCC caption file: CEA-608 byte pairs as four-digit hexadecimal words on lines that start with the time code
// at which their transmission starts. One reader and one writer serve the DVD caption file (ids 4 and 21),
// raw SCC (22), the DVD T2 links file (95, export only) and the DirecTV GLA subtitle file (102).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CCaptionCache;
class CCapStream;
class ICaptionRowSink;
class CQuilloDoc;
class IReporter;
struct ImportOptions;
struct ExportOptions;

// The format ids this file pair serves.
enum SccFormatId : int {
  SccFormat_DvdCaption = 4,
  SccFormat_DvdCc = 21,
  SccFormat_Raw = 22,
  SccFormat_T2Links = 95,
  SccFormat_Gla = 102,
};

extern const FormatFunctions g_SccDvdCaptionFunctions;
extern const FormatFunctions g_SccDvdCcFunctions;
extern const FormatFunctions g_SccRawFunctions;
extern const FormatFunctions g_SccT2LinksFunctions;
extern const FormatFunctions g_SccGlaFunctions;

class CSccFile {
public:
  static constexpr std::string_view kSccHeader = "Scenarist_SCC V1.0";
  static constexpr std::string_view kGlaHeader = "Morvane GLA Subtitles V1.0";

  // Error id of an SCC export whose caption device cannot be put in file mode ("Error exporting the DVCC DVD
  // Caption file."). A file whose data comes before any header line gives kErrImportFailed.
  static constexpr int kErrorExport = 9504;

  // The decoder stages at most 1100 bytes per call, so a line's bytes go to it in chunks of at most 1052.
  static constexpr size_t kDecodeChunkBytes = 1052;
  // A caption cache entry keeps at most 549 words of one line.
  static constexpr size_t kCacheLineBytes = 1098;

  // --- the text-word layer -------------------------------------------------------------------------------

  // TRUE when the line holds either header anywhere (so a header after a byte-order mark is found).
  static bool IsHeaderLine(std::string_view line);

  // Splits one data line (trailing white space already removed) into its time-code text and its bytes: the
  // time code runs to the first TAB or blank; one TAB or blank after it is skipped; words are separated by
  // blanks; a word shorter than four characters is skipped, later characters of a longer one are ignored, a
  // character that is not a hexadecimal digit counts as 0, and both bytes lose bit 7. With `bField1` a byte
  // of value 0x09 becomes 0x00. The bytes are appended to `bytes`.
  // With pParityFaults, every word whose two bytes do not both carry odd parity is appended to it, in order.
  struct ParityFault {
    uint32_t nAt;           // offset of the word's first byte in `bytes`
    uint8_t nRaw1, nRaw2;   // the word's bytes as written (0x00 0x00 is the null pair written without parity)
  };
  static void ParseDataLine(std::string_view line, std::string_view& timecode, std::vector<uint8_t>& bytes,
                            bool bField1, std::vector<ParityFault>* pParityFaults = nullptr);

  // Calls `onLine` for every data line of the file, in order, with its time-code text and its bytes.
  // Empty lines are skipped; a header line (either kind, any number) switches data on. Returns 0, or
  // kErrImportFailed when a non-empty line that is not a header comes before the first header (the lines
  // before it have been passed on), or when the source's open file cannot be read to its end (logged through
  // pReporter). `onLine` returns FALSE to stop reading (the result is then 0).
  // A line whose time code cannot exist (not four fields of two digits, or hours, minutes, seconds or frames out
  // of range) is skipped, with a log line through pReporter when given: wrapped to a time that exists, its
  // captions would move to another time.
  // A file carries odd parity while fewer than one in eight of its character bytes so far (the line's own
  // included, at least eight of them) fail it; once more fail, it is a file written without parity bits and is
  // read by its seven data bits. In a file that carries it, a control pair that fails it is dropped as a
  // receiver drops it: it becomes a null pair, so the pairs after it keep their frames, with a warning naming
  // the line and the pair.
  using LineFn = std::function<bool(std::string_view timecode, const std::vector<uint8_t>& bytes)>;
  static int ScanLines(const CByteSource& source, bool bField1, const LineFn& onLine, IReporter* pReporter = nullptr);

  // TRUE for "hh:mm:ss:ff" (any one separator before the frames) with hours below 24 and minutes and seconds
  // below 60. Frames at or past the rate are read as the time code reads them (reduced modulo the rate);
  // FramesPastRate tells those.
  static bool IsPossibleTimecode(std::string_view timecode);
  static bool FramesPastRate(std::string_view timecode);

  // Appends the header line and its empty line: "Scenarist_SCC V1.0" (or the GLA header for id 102).
  static void WriteHeader(std::string& out, int nFormatId);

  // Appends one data line and its empty line: the time-code text (its ninth character made ";" with
  // `bSemicolon`), a TAB, the bytes as "%02x%02x" words with odd parity, separated by single blanks; an odd
  // byte count is padded with 0x00. Lines end with CR LF.
  static void WriteDataLine(std::string& out, std::string_view timecode, const uint8_t* pBytes, size_t nBytes,
                            bool bSemicolon);

  // --- the reading core ---------------------------------------------------------------------------------

  // Reader settings taken from the import options.
  struct ReadSettings {
    int nTimeCodeMode = 0;       // the document's mode: decides how the line time codes count
    int nService = 0;            // ImportService: 1 CC2, 2 CC3, 3 CC4, anything else CC1
    bool b3FrameComp = false;    // Import3FrameCompensation: 3 frames added to every line's time code
    bool bOverIndent = false;    // Correct608OverIndent
    int FieldOfService() const { return (nService == 2 || nService == 3) ? 1 : 0; }
    uint32_t ChannelMask() const { return nService == 1 ? 2u : nService == 2 ? 4u : nService == 3 ? 8u : 1u; }
  };

  // Receives one chunk of at most kDecodeChunkBytes bytes of one line, with the line's time code as a frame
  // count in the document's mode and the field (0 or 1). A long line arrives as consecutive chunks.
  using ChunkFn = std::function<void(uint32_t nFrame, const uint8_t* pBytes, size_t nCount, int nField)>;

  // Reads every data line and passes its bytes in decoder-sized chunks. Returns 0 or kErrImportFailed.
  static int DecodeLines(const CByteSource& source, const ReadSettings& settings, const ChunkFn& onChunk,
                         IReporter* pReporter = nullptr);

  // Decodes an SCC file into caption rows through the CEA-608 decoder (for id 102 in the mode where an
  // extended character does not replace the character before it). Outside batch mode the reporter shows
  // the "Loading Database" progress and asks "Abort Import ?" when Escape was pressed; Yes ends the reading
  // with the rows decoded so far. Returns 0 or kErrImportFailed (rows decoded before the fault are flushed).
  static int DecodeToSink(const CByteSource& source, const ReadSettings& settings, int nFormatId,
                          ICaptionRowSink& sink, IReporter* pReporter = nullptr);

  // Reads every data line for a caption cache: at most kCacheLineBytes bytes of each line, as field-1
  // data, passed once per line that kept any byte. Returns 0 or kErrImportFailed.
  using CacheLineFn = std::function<void(uint32_t nFrame, const uint8_t* pBytes, size_t nCount)>;
  static int CacheLines(const CByteSource& source, const ReadSettings& settings, const CacheLineFn& onLine);

  // The frame count of a line's time-code text in a mode (digits only; ":" and ";" read alike), 3 frames
  // later with `b3FrameComp` (wrapping at one day).
  static uint32_t LineFrame(std::string_view timecode, int nMode, bool b3FrameComp);

  // --- the writing core ---------------------------------------------------------------------------------

  // Writes the header and drains the encoded caption stream into data lines, pass by pass: each pass takes
  // the earliest first-packet time T, removes from every used slot the first packet lying within one frame
  // of T, and writes those of CC1 to CC4 and T2 (for id 95 only the WebTV link stream) as lines at T (3
  // frames earlier with `b3FrameComp` when T is at least frame 3). The stream is left empty. With a sink the
  // lines go to it as they are written (`out` then holds at most one block); without one they stay in `out`.
  static void DrainStream(CCapStream& stream, int nFormatId, bool bSemicolon, bool b3FrameComp, std::string& out,
                          IReporter* pReporter = nullptr, CByteSink* pSink = nullptr);
  // The same without the header.
  static void DrainRest(CCapStream& stream, int nFormatId, bool bSemicolon, bool b3FrameComp, std::string& out,
                        IReporter* pReporter = nullptr, CByteSink* pSink = nullptr);
  // The passes DrainStream makes first while no packet added from now on lies before frame nFloor: those
  // that the packets still to come cannot change.
  static void DrainBefore(CCapStream& stream, int nFloor, int nFormatId, bool bSemicolon, bool b3FrameComp,
                          std::string& out, CByteSink* pSink = nullptr);

  // --- the format entries -------------------------------------------------------------------------------

  // Reads an SCC file into the document's current program through the 608 decoder. 0 on success (also for
  // a file without data), kErrImportFailed for data before a header.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
                  int nFormatId);

  // Reads an SCC file into a caption cache (CC1 entries keyed by frame) instead of decoding it; `nMode` is
  // the time-code mode in which the line time codes are read.
  static int ReadToCache(CByteSource& source, const ImportOptions& options, CCaptionCache& cache, int nMode,
                         IReporter& reporter);
  // The same from a file (the caption-cache entry of the media conversions); 9511 when the file cannot be
  // read.
  static int ReadFileToCache(const std::string& strPath, const ImportOptions& options, CCaptionCache& cache,
                             int nMode, IReporter& reporter);

  // Encodes the document's current program and writes it as SCC (or GLA, or the T2 link stream for id 95).
  // The rows are encoded by the context's caption-data service (a facade of the writer's own without one).
  // Returns 0 or the error id of the encoding.
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                   int nFormatId);
};
