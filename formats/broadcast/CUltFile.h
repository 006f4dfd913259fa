// The Ultech ULT caption file (format 24) and its multi-language merge (58, export only): a 512-byte header
// with a table of the CEA-608 channels the file carries, then one record per frame that has caption data,
// holding that frame's bytes of every channel. The reader decodes one channel into the current program; the
// writers write a caption cache, for 58 the cache of an existing ULT file with the program's channel put in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CCaptionCache;
class CQuilloDoc;
class IReporter;

extern const FormatFunctions g_UltFunctions;
extern const FormatFunctions g_UltMergeFunctions;

enum UltFormatId : int { UltFormat_File = 24, UltFormat_Merge = 58 };

class CUltFile {
public:
  static constexpr size_t kHeaderSize = 512;
  // Channel entries stand between offset 24 and the creator text at offset 200.
  static constexpr int kMaxChannelEntries = 16;
  static constexpr size_t kMaxRecordBytes = 2048;
  static constexpr size_t kMaxBlockBytes = 1100;
  // The decoder takes at most this many bytes per call.
  static constexpr size_t kDecodeCallBytes = 1100;
  // "Invalid ULTECH caption file. Error reading file header." and "Invalid ULTECH caption file."
  static constexpr int kErrBadHeader = 9059;
  static constexpr int kErrTruncated = 9060;

  // The header's facts.
  struct Header {
    int nFrameRate = 0;        // 24, 25, 30 or 29
    uint32_t nRecords = 0;
    int nChannels = 0;         // entries in the table
    int codes[kMaxChannelEntries] = {};  // channel code of each table position (0 CC1 .. 7 T4)
    bool bSingleCodes = false; // the CC1 entry's single-control-codes word
  };
  // Reads and checks the header: kErrBadHeader for a short header, another signature, a header size other
  // than 512 or more than kMaxChannelEntries entries; else 0.
  static int ReadHeader(CByteSource& source, Header& header);
  // "CC1" .. "CC4", "T1" .. "T4" of a channel code; "?" for any other.
  static const char* ChannelName(int nCode);

  // One record's blocks, called per block with its table position and its bytes filtered (0x00 dropped,
  // 0x80 back to 0x00). FALSE from the callback ends the walk. Returns 0, or kErrTruncated for a record cut
  // short (the records before it have been passed on). `nMode` is the time-code mode of the frames.
  using BlockFn = bool (*)(void* pContext, uint32_t nFrame, int nPosition, const uint8_t* pBytes, size_t nCount);
  static int ReadRecords(CByteSource& source, const Header& header, int nMode, void* pContext, BlockFn onBlock,
                         IReporter* pReporter);

  // Decodes the channel the import options choose (ImportService 1 CC2, 2 CC3, 3 CC4, else CC1) into the
  // current program. 0 (also after a record cut short: the id is logged and the rows before it stay), or
  // kErrBadHeader for a bad header or a file without the channel (the channels present are reported).
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

  // Reads a ULT file into a cache, every channel but `nLeaveOut` (a channel code), at the record frames in
  // `nMode`. 0, kErrBadHeader or kErrTruncated.
  static int ReadIntoCache(CByteSource& source, CCaptionCache& cache, int nLeaveOut, int nMode, IReporter* pReporter);

  // Writes a cache as a ULT file (frame rate from `nMode`).
  static void WriteCache(const CCaptionCache& cache, int nMode, std::string& out, IReporter* pReporter);

  // Format 24: the current program (outside batch mode: the programs the caption export settings choose);
  // 58: the file options.ExportInputFile with the program's channel replaced. 0 or an error id.
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                   int nFormatId);
};
