// Ultech ULT caption file: header, records, the channel reader and the cache writer.
#include "formats/broadcast/CUltFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/KwvCaptionFile.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// Reads and writes Ultech caption files, which hold a fixed-size header with a channel table and
// then timed records with one data block per channel. ReadRecords walks the records and passes
// each block to a callback with its position in that table. Read uses DecodeBlock to feed one
// channel to the 608 decoder and make rows, while ReadIntoCache uses CacheBlock to collect the
// channels in a caption cache. Write fills a cache from the document, for a merge after loading
// the existing file, and WriteCache lays it out as bytes. ReadHeader must succeed before
// ReadRecords, as it leaves the source at the first record.
constexpr char kCreator[] = "Morvane, LLC Quillora";
// The 22 bytes include the closing zero; WriteCache copies all of them to offset 200.
static_assert(sizeof kCreator == 22);
// A record's type is this base plus its number of channels, so two channels give 0xF2. ReadRecords
// takes the number back from the low four bits.
constexpr uint8_t kTypeBase = 0xF0;
// Added when a record is read and taken off when it is written, so that the two cancel out.
constexpr int kTimeCodeCompensation = 3;

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void PutU16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void AppendU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The record's frame: its four binary time-code bytes in the mode, 3 frames later.
uint32_t RecordFrame(const uint8_t* p, int nMode) {
  char text[16];
  // CTimecode is built from text here, so the bytes 1, 2, 3, 4 go through "01:02:03:04". Even four
  // bytes of 255 need 15 characters and the closing zero, which just fits the buffer.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", p[0], p[1], p[2], p[3]);
  CTimecode tc(std::string_view(text), nMode);
  tc += kTimeCodeCompensation;
  return static_cast<uint32_t>(tc.GetFrames());
}

// Drops 0x00 bytes and turns 0x80 back into 0x00.
void Filter(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  // Undoes what WriteCache does to a block: the stored bytes 14 2C 80 00 come out as 14 2C 00, the
  // real zero restored and the terminator gone.
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0x00) continue;
    out.push_back(p[i] == 0x80 ? 0x00 : p[i]);
  }
}

// Any other service becomes 0 (CC1), which also keeps the result a valid index into the four masks
// in Read.
int ServiceCode(int nService) { return nService >= 1 && nService <= 3 ? nService : 0; }

}  // namespace

const char* CUltFile::ChannelName(int nCode) {
  static const char* const kNames[] = {"CC1", "CC2", "CC3", "CC4", "T1", "T2", "T3", "T4"};
  return nCode >= 0 && nCode < 8 ? kNames[nCode] : "?";
}

// Fields are little-endian at fixed offsets: header size at 12, frame rate at 14, record count at
// 16, channel count at 22, then 11-byte channel entries from 24. The source moves past the header
// only on success.
int CUltFile::ReadHeader(CByteSource& source, Header& header) {
  source.Seek(0);
  if (source.Remaining() < kHeaderSize) return kErrBadHeader;
  const uint8_t* p = source.Current();
  for (int i = 0; i < 6; ++i)
    if (std::toupper(p[i]) != "ULTECH"[i]) return kErrBadHeader;
  if (GetU16(p + 12) != kHeaderSize) return kErrBadHeader;
  header = Header();
  header.nFrameRate = GetU16(p + 14);
  header.nRecords = GetU32(p + 16);
  header.nChannels = GetU16(p + 22);
  if (header.nChannels > kMaxChannelEntries) return kErrBadHeader;
  for (int i = 0; i < header.nChannels; ++i) {
    const uint8_t* e = p + 24 + 11 * i;
    header.codes[i] = GetU16(e + 5);
    // The flag at offset 7 of an entry counts only for CC1; on other channels it is ignored.
    if (header.codes[i] == 0 && GetU16(e + 7) != 0) header.bSingleCodes = true;
  }
  source.Skip(kHeaderSize);
  return 0;
}

int CUltFile::ReadRecords(CByteSource& source, const Header& header, int nMode, void* pContext, BlockFn onBlock,
                          IReporter* pReporter) {
  const bool progress = pReporter && pReporter->BeginProgress(1, static_cast<int>(std::min<uint32_t>(header.nRecords, 0x7FFFFFFF)), 176);
  std::vector<uint8_t> bytes;
  // Errors leave the loop by break, not by return, so that EndProgress below is still reached.
  // Blocks handed over before the error stay with the callback.
  int result = 0;
  for (uint32_t i = 0; i < header.nRecords; ++i) {
    // Fewer records than the header counts, or a record cut short.
    if (source.Remaining() < 3) {
      result = kErrTruncated;
      break;
    }
    const uint8_t type = source.Current()[0];
    const size_t length = std::min<size_t>(GetU16(source.Current() + 1), kMaxRecordBytes);
    source.Skip(3);
    if (source.Remaining() < length) {
      result = kErrTruncated;
      break;
    }
    const uint8_t* rec = source.Current();
    source.Skip(length);
    if (progress) pReporter->StepProgress(static_cast<int>(i + 1));
    // An abort by the user leaves result at 0, so callers treat what was read so far as a complete
    // import.
    if (pReporter && pReporter->EscapeAbort("Abort Import from ULT file ?")) break;
    // The record has been skipped as a whole by now, so an unknown type does not disturb the
    // position of the next one.
    if (type < 0xF1) continue;
    // Four bytes of time code come first. This check also keeps the length - 4 and length - pos
    // below from wrapping around, as both are unsigned.
    if (length < 4) {
      result = kErrTruncated;
      break;
    }
    const uint32_t frame = RecordFrame(rec, nMode);
    bool bGoOn = true;
    // A record with one channel has no length word: everything after the time code is the block.
    // WriteCache leaves the word out in the same case.
    if (type == 0xF1) {
      Filter(rec + 4, length - 4, bytes);
      bGoOn = onBlock(pContext, frame, 0, bytes.data(), bytes.size());
    } else {
      const int blocks = type & 0x0F;
      size_t pos = 4;
      for (int b = 0; b < blocks && bGoOn; ++b) {
        if (length - pos < 2) {
          result = kErrTruncated;
          break;
        }
        const size_t n = GetU16(rec + pos);
        pos += 2;
        // Together with the check above this keeps pos at or below length, so a block cannot reach
        // into the next record.
        if (length - pos < n) {
          result = kErrTruncated;
          break;
        }
        Filter(rec + pos, n, bytes);
        pos += n;
        bGoOn = onBlock(pContext, frame, b, bytes.data(), bytes.size());
      }
      if (result != 0) break;
    }
    if (!bGoOn) break;
  }
  if (progress) pReporter->EndProgress();
  return result;
}

namespace {

// What DecodeBlock needs, passed through ReadRecords as a plain pointer. nPosition is the
// channel's place in the file's table, not its channel code. The vector is a buffer reused from
// block to block.
struct DecodeRun {
  CCapDecoder* pDecoder = nullptr;
  int nPosition = 0;
  int nField = 0;
  bool bDouble = false;
  std::vector<uint8_t> doubled;
};

bool DecodeBlock(void* pContext, uint32_t nFrame, int nPosition, const uint8_t* p, size_t n) {
  DecodeRun& run = *static_cast<DecodeRun*>(pContext);
  // Blocks of the other channels are passed over; true keeps the reading going.
  if (nPosition != run.nPosition) return true;
  n = std::min<size_t>(n, CUltFile::kMaxBlockBytes + 1);
  const uint8_t* data = p;
  if (run.bDouble) {
    // Control codes stored once are sent twice, as a receiver sees them.
    run.doubled.clear();
    for (size_t i = 0; i < n; ++i) {
      // Only a first byte of 01 to 1F followed by 20 to 7F counts as a control pair: 14 2C 48
      // becomes 14 2C 14 2C 48. Other bytes are copied once.
      if (p[i] >= 0x01 && p[i] <= 0x1F && i + 1 < n && p[i + 1] >= 0x20 && p[i + 1] <= 0x7F) {
        run.doubled.insert(run.doubled.end(), {p[i], p[i + 1], p[i], p[i + 1]});
        ++i;
      } else {
        run.doubled.push_back(p[i]);
      }
    }
    data = run.doubled.data();
    n = run.doubled.size();
  }
  // Long blocks go to the decoder in pieces under the same frame: 2500 bytes become 1050, 1050 and
  // 400. The size is even, so a byte pair that starts at an even offset is not split.
  for (size_t off = 0; off < n; off += 1050)
    run.pDecoder->DecodeCaptionFileDataInParts(nFrame, data + off, std::min<size_t>(1050, n - off), run.nField);
  return true;
}

}  // namespace

int CUltFile::Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  Header header;
  if (ReadHeader(source, header) != 0) return kErrBadHeader;
  // Only a rate of 25 changes the document's mode; with any other rate the file's times are read
  // in the mode the document already has.
  if (header.nFrameRate == 25) doc.SetTimeCodeMode(TC_MODE_PAL, false, false);
  const int mode = doc.GetTimeCodeMode();
  const int wanted = ServiceCode(options.ImportService);
  int position = -1;
  std::string present;
  // Looks for the wanted channel's place in the table and gathers the names passed on the way. The
  // list is complete only when the channel is not found, which is the one case that shows it.
  for (int i = 0; i < header.nChannels; ++i) {
    if (header.codes[i] == wanted) {
      position = i;
      break;
    }
    if (!present.empty()) present += ", ";
    present += ChannelName(header.codes[i]);
  }
  if (position < 0) {
    ctx.Reporter().Message(std::string("Error: This ULT file does not contain ") + ChannelName(wanted) +
                               ".\r\n\r\nThis file contains " + present + ".\r\n",
                           ReportIcon::Warning);
    return kErrBadHeader;
  }
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, mode);
  decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
  static constexpr uint32_t kMasks[] = {0x001, 0x002, 0x004, 0x008};
  decoder.SetOptions(kMasks[wanted], false, false, false, false, options.Assume16x9Padding != 0);
  decoder.BeginDecoding();
  DecodeRun run;
  run.pDecoder = &decoder;
  run.nPosition = position;
  run.nField = wanted >= 2 ? 1 : 0;
  // Doubling is for CC1 alone, the one channel whose header flag says that control codes are
  // stored once.
  run.bDouble = wanted == 0 && header.bSingleCodes;
  const int result = ReadRecords(source, header, mode, &run, DecodeBlock, &ctx.Reporter());
  decoder.EndDecoding();
  // A record cut short keeps the rows decoded before it.
  if (result != 0) ctx.Reporter().Log("ULT import: " + std::to_string(result) + " Invalid ULTECH caption file.");
  return 0;
}

namespace {

// The context of CacheBlock: the cache to fill, the header that maps positions to channel codes,
// and the code to drop, where -1 drops none.
struct CacheRun {
  CCaptionCache* pCache = nullptr;
  const CUltFile::Header* pHeader = nullptr;
  int nLeaveOut = -1;
};

bool CacheBlock(void* pContext, uint32_t nFrame, int nPosition, const uint8_t* p, size_t n) {
  CacheRun& run = *static_cast<CacheRun*>(pContext);
  // A record's type can announce more blocks than the table has entries, so the position is
  // checked before it is used as an index.
  if (nPosition >= run.pHeader->nChannels) return true;
  const int code = run.pHeader->codes[nPosition];
  if (code < 0 || code > 7 || code == run.nLeaveOut || n == 0) return true;
  run.pCache->AddBytes(nFrame, code, p, std::min(n, CUltFile::kMaxBlockBytes));
  return true;
}

}  // namespace

int CUltFile::ReadIntoCache(CByteSource& source, CCaptionCache& cache, int nLeaveOut, int nMode,
                            IReporter* pReporter) {
  Header header;
  if (ReadHeader(source, header) != 0) return kErrBadHeader;
  cache.m_bSingleControlCodes = header.bSingleCodes;
  CacheRun run;
  run.pCache = &cache;
  run.pHeader = &header;
  run.nLeaveOut = nLeaveOut;
  // The blocks are added to what the cache holds. On kErrTruncated those from before the break are
  // already in it, and the caller decides whether to use them.
  return ReadRecords(source, header, nMode, &run, CacheBlock, pReporter);
}

void CUltFile::WriteCache(const CCaptionCache& cache, int nMode, std::string& out, IReporter* pReporter) {
  std::vector<int> used;
  for (int c = 0; c < 8; ++c)
    if (cache.IsChannelUsed(c)) used.push_back(c);
  // Filling the header with zeros first means that only fields with another value need setting;
  // the record count at 16 is filled in at the end.
  out.assign(kHeaderSize, '\0');
  std::memcpy(out.data(), "ULTECH", 6);
  std::memcpy(out.data() + 7, "1.30", 4);
  PutU16(out, 12, kHeaderSize);
  static constexpr int kRates[] = {30, 29, 25, 24};
  PutU16(out, 14, static_cast<uint32_t>(kRates[nMode >= 0 && nMode <= 3 ? nMode : 0]));
  PutU16(out, 22, static_cast<uint32_t>(used.size()));
  // With CC1 and CC3 in use the entries start at 24 and 35, their first bytes are 15 and 14, and
  // the second has field 1 and code 2. Data blocks follow the same order, since readers find a
  // channel by its position.
  for (size_t i = 0; i < used.size(); ++i) {
    const size_t e = 24 + 11 * i;
    const int code = used[i];
    out[e] = static_cast<char>(15 - i);
    PutU16(out, e + 1, 21);
    PutU16(out, e + 3, (code == 2 || code == 3 || code == 6 || code == 7) ? 1 : 0);
    PutU16(out, e + 5, static_cast<uint32_t>(code));
    PutU16(out, e + 7, code == 0 && cache.m_bSingleControlCodes ? 1 : 0);
    PutU16(out, e + 9, 1);
  }
  std::memcpy(out.data() + 200, kCreator, sizeof kCreator);

  const size_t count = cache.GetCount();
  const bool progress = pReporter && pReporter->BeginProgress(1, static_cast<int>(std::min<size_t>(count, 0x7FFFFFFF)), 191);
  uint32_t written = 0;
  std::string block;
  for (size_t i = 0; i < count; ++i) {
    const CCaptionCacheEntry& entry = cache.GetEntry(i);
    const size_t at = out.size();
    out.push_back(static_cast<char>(kTypeBase + used.size()));
    // A placeholder for the record length, which is known only when the blocks have been added.
    AppendU16(out, 0);
    CTimecode tc(static_cast<int64_t>(entry.m_nFrame), nMode);
    // Frames 0 to 2 stay as they are, so the time does not go below zero.
    if (tc.GetFrames() >= kTimeCodeCompensation) tc -= kTimeCodeCompensation;
    const std::string& text = tc.GetText();
    // Takes the two digits at 0, 3, 6 and 9 of the time text and stores each pair as one binary
    // byte: in 01:02:03:04 the second pass reads positions 3 and 4 and stores 2.
    for (int f = 0; f < 4; ++f)
      out.push_back(static_cast<char>((text[static_cast<size_t>(3 * f)] - '0') * 10 + (text[static_cast<size_t>(3 * f + 1)] - '0')));
    for (int code : used) {
      const std::vector<uint8_t>& data = entry.m_data[static_cast<size_t>(code)];
      block.clear();
      // Zero ends a block, so a zero within the data is stored as 0x80; Filter turns it back.
      for (size_t k = 0; k < data.size() && k < kMaxBlockBytes; ++k)
        block.push_back(data[k] == 0x00 ? static_cast<char>(0x80) : static_cast<char>(data[k]));
      block.push_back('\0');
      if (used.size() > 1) AppendU16(out, static_cast<uint32_t>(block.size()));
      out += block;
    }
    // The length leaves out the type byte and itself. One channel with 2 data bytes makes 4 + 2 +
    // 1 = 7, in a record of 10 bytes.
    PutU16(out, at + 1, static_cast<uint32_t>(out.size() - at - 3));
    ++written;
    if (progress) pReporter->StepProgress(static_cast<int>(i + 1));
  }
  out[16] = static_cast<char>(written & 0xFF);
  out[17] = static_cast<char>((written >> 8) & 0xFF);
  out[18] = static_cast<char>((written >> 16) & 0xFF);
  out[19] = static_cast<char>((written >> 24) & 0xFF);
  if (progress) pReporter->EndProgress();
}

namespace {

// The program's rows into the cache through the caption-data service (a facade of the run's own without
// one), added to what the cache holds.
int AddProgramCache(const CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateControlCodes, const FormatContext& ctx) {
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  CaptionCacheEncodeRequest request;
  request.bDuplicateControlCodes = bDuplicateControlCodes;
  // Encoding into a cache of its own means that a failure leaves the caller's cache as it was.
  CCaptionCache built;
  const int result = service.EncodeProgramToCache(doc, request, built, ctx.Reporter());
  if (result != 0) return result;
  for (const CCaptionCacheEntry& e : built.GetEntries())
    for (int c = 0; c < kCaptionCacheChannels; ++c)
      if (!e.m_data[static_cast<size_t>(c)].empty())
        cache.AddBytes(e.m_nFrame, c, e.m_data[static_cast<size_t>(c)].data(), e.m_data[static_cast<size_t>(c)].size());
  cache.m_bSingleControlCodes = built.m_bSingleControlCodes;
  return 0;
}

// Gives the index of the lowest set bit, so a mask of 4 is channel 2 (CC3). An empty mask gives 0,
// the same as CC1.
int FirstChannelCode(uint16_t mask) {
  for (int i = 0; i < 8; ++i)
    if (mask & (1u << i)) return i;
  return 0;
}

}  // namespace

int CUltFile::Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                    int nFormatId) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  // The caption device's "Duplicate control codes when sending captions" (a facade's default here).
  CCaptionControl settings;
  const bool bDuplicate = settings.GetBlock().DoubleCodes != 0;
  CCaptionCache cache;
  if (nFormatId == UltFormat_Merge) {
    // The existing file is loaded without the current program's channel, so that the rows added
    // further down replace that channel instead of joining its old data.
    const int leaveOut = FirstChannelCode(doc.GetProgramChannel(-1));
    std::string bytes;
    int error = ReadWholeFile(options.ExportInputFile, bytes) ? 0 : kErrImportFailed;
    if (error == 0) {
      CByteSource existing(bytes);
      // Unlike Read, which keeps the rows of a file cut short, a merge fails on it, so no output
      // is made from half of the existing data.
      error = ReadIntoCache(existing, cache, leaveOut, mode, &reporter);
    }
    if (error != 0) {
      const char* text = error == kErrBadHeader   ? "Invalid ULTECH caption file. Error reading file header."
                         : error == kErrTruncated ? "Invalid ULTECH caption file."
                                                  : "An error occurred opening the specified import file.";
      reporter.Message(std::string(text) + "\n\n" + options.ExportInputFile, ReportIcon::Error);
      return kErrExportFailed;
    }
  }
  // Format 24: the programs the caption export settings choose (in batch mode the current one); 58: the
  // current program into the existing file's channels.
  const int built = nFormatId == UltFormat_File ? BuildMergedCaptionStream(doc, cache, bDuplicate, ctx)
                                                : AddProgramCache(doc, cache, bDuplicate, ctx);
  if (built != 0) return built;
  std::string out;
  WriteCache(cache, mode, out, &reporter);
  // The sink is first touched here, after the steps that can fail, so an error return leaves it
  // without data.
  sink.Write(out);
  return 0;
}

namespace {

int ReadUlt(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return CUltFile::Read(source, options, doc, ctx);
}
// The function table's writer has no format id among its parameters, so each id gets a function of
// its own.
template <int Id>
int WriteUlt(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return CUltFile::Write(doc, options, sink, ctx, Id);
}
// Checks just the signature, in any letter case; the header size and channel count are left to
// ReadHeader.
bool ProbeUlt(const CByteSource& source) {
  std::string_view v = source.View().substr(0, 6);
  if (v.size() < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (std::toupper(static_cast<unsigned char>(v[static_cast<size_t>(i)])) != "ULTECH"[i]) return false;
  return true;
}

constexpr uint32_t kUltCaps = FormatCap_Channels;

}  // namespace

const FormatFunctions g_UltFunctions = {ProbeUlt, ReadUlt, WriteUlt<UltFormat_File>, kUltCaps,
                                        FormatOpt_None};
// Merging is an export only, so there is no probe or reader here; its files are read through
// g_UltFunctions.
const FormatFunctions g_UltMergeFunctions = {nullptr, nullptr, WriteUlt<UltFormat_Merge>, kUltCaps, FormatOpt_None};
