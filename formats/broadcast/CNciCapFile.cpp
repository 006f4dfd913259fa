// NCI CAP caption file: the record reader and the import (see CNciCapFile.h).
#include "formats/broadcast/CNciCapFile.h"

#include <algorithm>
#include <cstring>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CaptionDataText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The file stores its integers low byte first. Building them from single bytes works at any
// alignment and on any host byte order. The caller must have checked that the bytes are inside the
// file.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// 0xFFFF reads as -1. Read relies on this sign, because a negative block number marks an unused
// index entry or the end of a block chain.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// The top byte is widened to unsigned before the shift, since a value from 0x80 up would run into
// the sign bit of an int.
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

const char* const kReadError = "Error reading NCI CAP file.";
const char* const kDamaged = "\n\nThis file is not a valid NCI CAP file\nor this file is damaged.";

// Without a reporter the text is dropped, so Read accepts a null one. Batch mode logs the text
// instead of putting up a message.
void Report(IReporter* p, const std::string& text) {
  if (!p) return;
  if (p->IsBatchMode()) p->Log(text);
  else p->Message(text, ReportIcon::Error);
}

// The 608 row codes of a caption row 1 to 15: first byte and whether it is the second row of its pair.
void RowCodes(int nRow, uint8_t& b1, bool& bSecond) {
  // Indexed directly by row number; slot 0 is only filler. Row 15 gives 0x14 with the second flag
  // set, row 14 gives 0x14 without it.
  static constexpr uint8_t kFirst[16] = {0, 0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16, 0x16,
                                         0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static constexpr bool kSecond[16] = {false, false, true, false, true, false, true, false, true,
                                       false, true,  false, false, true, false, true};
  // The row comes straight from a byte of the file, so it is forced into the table's range: 0 or a
  // negative row becomes 1, anything above 15 becomes 15.
  nRow = std::clamp(nRow, 1, 15);
  b1 = kFirst[nRow];
  bSecond = kSecond[nRow];
}

// A cache entry held back until the records are read. The blank time of one record can lie after
// the start of the next, so the entries have to be sorted before they go into the cache.
struct PendingEntry {
  uint32_t nFrame;
  int nChannel;
  std::vector<uint8_t> bytes;
};

// Converts rows decoded in the file's time-code mode to the document's frame count of the same text.
class CModeRowSink final : public ICaptionRowSink {
public:
  // The next sink is kept by reference and must outlive this object.
  CModeRowSink(ICaptionRowSink& next, int nFileMode, int nDocMode) : m_next(next), m_nFile(nFileMode), m_nDoc(nDocMode) {}
  bool WriteRow(const CaptionRowOut& row) override {
    if (m_nFile == m_nDoc) return m_next.WriteRow(row);
    CaptionRowOut r = row;
    // Going through the text keeps the displayed time code and changes the frame number. At 25
    // frames a second 00:00:10:00 is frame 250, at 30 a second it is frame 300.
    const std::string text = CTimecode(static_cast<int64_t>(row.m_nStartFrame), m_nFile).GetText();
    r.m_nStartFrame = static_cast<uint32_t>(CTimecode(std::string_view(text), m_nDoc).GetFrames());
    r.m_nTimeCodeMode = m_nDoc;
    return m_next.WriteRow(r);
  }

private:
  ICaptionRowSink& m_next;
  int m_nFile, m_nDoc;
};

}  // namespace

std::vector<uint8_t> CNciCapFile::CharacterBytes(uint8_t c) {
  using V = std::vector<uint8_t>;
  // These codes pass through unchanged. The gaps, such as 0x2A and 0x5C, are ASCII codes that
  // CEA-608 assigns to other characters; they match no later range either, so they are dropped.
  if ((c >= 0x20 && c <= 0x29) || (c >= 0x2B && c <= 0x5B) || c == 0x5D || (c >= 0x61 && c <= 0x7A)) return V{c};
  static const V k80[8] = {{0x11, 0x30}, {0x11, 0x32}, {0x11, 0x34}, {0x11, 0x31},
                           {0x11, 0x33}, {0x11, 0x35}, {0x11, 0x36}, {0x11, 0x37}};
  // In the three-byte entries the first byte is a plain character for decoders without the
  // extended set; the extended pair after it replaces that character. CaptionBytes recognizes
  // these entries by their size alone.
  static const V k88[8] = {{0x41, 0x12, 0x30}, {0x11, 0x39},       {0x45, 0x12, 0x33}, {0x4F, 0x13, 0x32},
                           {0x45, 0x12, 0x34}, {0x55, 0x12, 0x24}, {0x4F, 0x12, 0x3A}, {0x55, 0x12, 0x3D}};
  // The first entry is one zero byte, not an empty list, so 0x90 still puts a byte into the
  // stream.
  static const V k90[8] = {{0x00},             {0x41, 0x12, 0x20}, {0x45, 0x12, 0x21}, {0x49, 0x13, 0x22},
                           {0x4F, 0x12, 0x22}, {0x55, 0x12, 0x23}, {0x7D},             {0x7E}};
  static const V k98[4] = {{0x7C}, {0x43, 0x12, 0x32}, {0x7B}, {0x21, 0x12, 0x27}};
  static const V kC0[8] = {{0x6C, 0x13, 0x23}, {0x4F, 0x13, 0x25}, {0x55, 0x12, 0x3B}, {0x41, 0x13, 0x30},
                           {0x45, 0x12, 0x35}, {0x6C, 0x12, 0x38}, {0x4F, 0x13, 0x32}, {0x55, 0x12, 0x24}};
  static const V kCA[6] = {{0x41, 0x13, 0x30}, {0x61, 0x13, 0x31}, {0x5E, 0x13, 0x24},
                           {0x6F, 0x13, 0x26}, {0x75, 0x12, 0x3C}, {0x4F, 0x13, 0x32}};
  static const V kD0[8] = {{0x6F, 0x13, 0x33}, {0x55, 0x12, 0x24}, {0x75, 0x12, 0x25}, {0x73, 0x13, 0x34},
                           {0x2A},             {0x5C},             {0x5E},             {0x5F}};
  static const V kD8[7] = {{0x60},             {0x61, 0x13, 0x31}, {0x65, 0x12, 0x36}, {0x5E, 0x12, 0x39},
                           {0x6F, 0x13, 0x33}, {0x75, 0x12, 0x25}, {0x41, 0x13, 0x20}};
  static const V kE8[6] = {{0x13, 0x38}, {0x13, 0x39}, {0x13, 0x3A}, {0x13, 0x3B}, {0x12, 0x3E}, {0x12, 0x3F}};
  if (c >= 0x80 && c <= 0x87) return k80[c - 0x80];
  if (c >= 0x88 && c <= 0x8F) return k88[c - 0x88];
  if (c >= 0x90 && c <= 0x97) return k90[c - 0x90];
  if (c >= 0x98 && c <= 0x9B) return k98[c - 0x98];
  // This range fills the even second bytes and the next one the odd: 0xA3 gives 0x26, 0xAB gives
  // 0x27.
  if (c >= 0xA0 && c <= 0xA7) return V{0x11, static_cast<uint8_t>(0x20 + 2 * (c - 0xA0))};
  if (c >= 0xA8 && c <= 0xAF) return V{0x11, static_cast<uint8_t>(0x21 + 2 * (c - 0xA8))};
  if (c >= 0xC0 && c <= 0xC7) return kC0[c - 0xC0];
  // The table begins at 0xCA, so 0xC8 and 0xC9 fall through to the empty result.
  if (c >= 0xCA && c <= 0xCF) return kCA[c - 0xCA];
  if (c >= 0xD0 && c <= 0xD7) return kD0[c - 0xD0];
  if (c >= 0xD8 && c <= 0xDE) return kD8[c - 0xD8];
  if (c == 0xE1) return V{0x4F, 0x13, 0x27};
  if (c == 0xE3) return V{0x61, 0x13, 0x21};
  if (c == 0xE6) return V{0x6F, 0x13, 0x28};
  if (c >= 0xE8 && c <= 0xED) return kE8[c - 0xE8];
  return V{};  // dropped
}

// The text is a run of lines, each a row byte, a column byte and characters up to a CR. Every line
// gets its own positioning codes, and one load and one display sequence enclose them all. Empty
// text still yields those enclosing codes.
std::vector<uint8_t> CNciCapFile::CaptionBytes(std::string_view text, int& nThreeByte) {
  nThreeByte = 0;
  // Resume caption loading: what follows is built up off screen until the end-of-caption code
  // shows it.
  std::vector<uint8_t> out = {0x14, 0x20};
  size_t i = 0;
  while (i + 1 < text.size()) {  // a row byte without its column ends the text
    // Read as signed, so a byte from 0x80 up turns negative and ends up as row 1 or column 1 after
    // clamping.
    const int r = static_cast<int8_t>(text[i]);
    const int c = static_cast<int8_t>(text[i + 1]);
    // Both position bytes are consumed before the search for a CR, so a row or column of 13, the
    // same value as '\r', does not end the line.
    i += 2;
    // The preamble address code of the row, at the indent of the column; a tab offset for the rest.
    const int col = std::clamp(c, 1, 32);
    uint8_t b1;
    bool bSecond;
    RowCodes(r, b1, bSecond);
    out.push_back(b1);
    // Indents come in steps of four columns. Row 15, column 7 gives 0x70 + 2 * (6 / 4) = 0x72
    // after the 0x14.
    out.push_back(static_cast<uint8_t>((bSecond ? 0x70 : 0x50) + 2 * ((col - 1) / 4)));
    // The one to three columns left over need a tab offset; column 7 leaves 2 and adds 0x17 0x22.
    if ((col - 1) % 4 != 0) {
      out.push_back(0x17);
      out.push_back(static_cast<uint8_t>(0x20 + (col - 1) % 4));
    }
    while (i < text.size() && text[i] != '\r') {
      const uint8_t ch = static_cast<uint8_t>(text[i++]);
      if (ch < 0x20) continue;
      const std::vector<uint8_t> b = CharacterBytes(ch);
      // Read moves the caption one frame earlier for each of these.
      if (b.size() == 3) ++nThreeByte;
      out.insert(out.end(), b.begin(), b.end());
    }
    if (i < text.size()) ++i;  // the CR
  }
  // Erase the displayed caption, then end of caption, which brings the loaded text on screen.
  out.insert(out.end(), {0x14, 0x2C, 0x14, 0x2F});
  return out;
}

// Checks the header and slate, lists the used records, then turns each into pending entries.
// Failures up to the list leave the cache untouched; a bad time code stops the loop, but the
// entries gathered so far are still added.
bool CNciCapFile::Read(const CByteSource& source, CCaptionCache& cache, int& nMode, IReporter* pReporter) {
  const uint8_t* p = source.Data();
  const size_t size = source.Size();
  // Set before the first check, so the caller has a usable mode after a failure too.
  nMode = 1;
  if (size < kHeaderBytes) {
    Report(pReporter, std::string(kReadError) + "\n\nUnable to read the NCI CAP file header." + kDamaged);
    return false;
  }
  const size_t nSlate = U16(p + 20);
  const size_t nEntries = U16(p + 12);
  // The header repeats the structure sizes, and they must equal the constants this reader steps
  // by: 32, 14 and 64 bytes. The comparison of five bytes includes the zero after the name.
  if (std::memcmp(p, "CAPT\0", 5) != 0 || U16(p + 10) != 32 || U16(p + 22) != 14 || U16(p + 24) != 64 ||
      nSlate < 182 || nSlate > 198) {
    Report(pReporter, std::string(kReadError) + "\n\nInvalid NCI CAP file header." +
                          "\n\nThis file is not a valid NCI CAP file,\nor this file is damaged.");
    return false;
  }
  nMode = std::memcmp(p + 5, "PAL2\0", 5) == 0 ? 2 : 1;
  if (size < kHeaderBytes + nSlate) {
    Report(pReporter, std::string(kReadError) + "\n\nInvalid NCI CAP file slate." +
                          "\n\nThis file is not a valid NCI CAP file,\nor this file is damaged.");
    return false;
  }
  const uint8_t* slate = p + kHeaderBytes;
  const int nFirst = S16(slate), nLast = S16(slate + 2), nMax = U16(slate + 4);
  const size_t nIndexOffset = kHeaderBytes + nSlate;
  // The text blocks follow the index and one more table, whose size is the product of two header
  // fields. The cast keeps that product out of int, which 65535 * 65535 would overflow.
  const size_t nBlocksOffset = nIndexOffset + kIndexEntryBytes * nEntries + size_t(U16(p + 26)) * U16(p + 28);
  auto entryAt = [&](int nIndex) -> const uint8_t* {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= nEntries) return nullptr;
    const size_t off = nIndexOffset + kIndexEntryBytes * static_cast<size_t>(nIndex);
    return off + kIndexEntryBytes <= size ? p + off : nullptr;
  };

  // The record list: the used entries from the first to the last record index, at most the maximum.
  std::vector<int> records;
  // Unused entries do not count toward the maximum. A first index above the last, or a maximum of
  // 0, leaves the list empty, which fails below.
  for (int i = nFirst; i <= nLast && static_cast<int>(records.size()) < nMax; ++i) {
    const uint8_t* e = entryAt(i);
    if (!e) break;  // an index outside the index table ends the list
    if (S16(e) >= 0) records.push_back(i);
  }
  if (records.empty()) {
    Report(pReporter, "Internal error while reading NCI CAP file.\n\nError building the NCI CAP file caption queue."
                      "\n\nOut of Memory.");
    return false;
  }

  std::vector<PendingEntry> entries;
  bool bOk = true;
  bool bHavePrevious = false;
  int64_t nPrevious = 0;
  // Takes hours, minutes, seconds and frames from four bytes and counts them in the file's mode.
  // On false, nFrames is left as it was.
  auto timeOf = [&](const uint8_t* t, int64_t& nFrames) {
    if (t[0] > 23 || t[1] > 59 || t[2] > 59) return false;
    CTimecode tc;
    tc.SetHMSF(t[0], t[1], t[2], t[3], nMode);
    nFrames = tc.GetFrames();
    return true;
  };
  for (size_t k = 0; k < records.size() && bOk; ++k) {
    // Cannot be null, as the list holds only indexes that entryAt accepted.
    const uint8_t* e = entryAt(records[k]);
    // The text from the block chain: at most 34 blocks, a chain that leaves the file ends it.
    std::string text;
    int nBlock = S16(e);
    // A block carries 62 text bytes, so 33 full blocks give 2046 and the 34th reaches the limit of
    // 2047. The block limit also stops a chain that points back to itself.
    for (int n = 0; n < kMaxChainBlocks && nBlock >= 0 && text.size() < kMaxRecordText; ++n) {
      const size_t off = nBlocksOffset + kBlockBytes * static_cast<size_t>(nBlock);
      if (off + kBlockBytes > size) break;
      const uint8_t* b = p + off;
      // The first two bytes are the number of the next block. A zero byte ends the text of this
      // block only; the chain goes on.
      for (size_t j = 2; j < kBlockBytes && b[j] != 0 && text.size() < kMaxRecordText; ++j)
        text.push_back(static_cast<char>(b[j]));
      nBlock = S16(b);
    }
    // A link record is stored as its raw text on T2, without 608 coding and without a blank entry.
    const bool bLink = text.find("%URL%") != std::string::npos;
    int nThree = 0;
    std::vector<uint8_t> bytes = bLink ? std::vector<uint8_t>(text.begin(), text.end()) : CaptionBytes(text, nThree);
    int64_t nAppear = 0;
    if (!timeOf(e + 6, nAppear)) {
      char msg[320];
      std::snprintf(msg, sizeof msg,
                    "%s\n\nError reading caption record %d.\n\nInvalid \"appear time\" time code value "
                    "(%02d:%02d:%02d:%02d).%s",
                    kReadError, static_cast<int>(k), e[6], e[7], e[8], e[9], kDamaged);
      Report(pReporter, msg);
      bOk = false;
      break;
    }
    // The entry starts ahead of the appear time. Appear frame 300, a stored count of 20 and two
    // three-byte characters give 300 - 20 - 2 - 3 = 275. The signed 64-bit arithmetic lets an
    // early caption go below zero and be raised to 0.
    nAppear = std::max<int64_t>(0, nAppear - static_cast<int64_t>(U32(e + 2)) - nThree - 3);
    // Starts must rise strictly: after 275, a record computed at 270 is moved to 276. Blank times
    // take no part in this.
    if (bHavePrevious && nAppear <= nPrevious) nAppear = nPrevious + 1;
    bHavePrevious = true;
    nPrevious = nAppear;
    entries.push_back({static_cast<uint32_t>(nAppear), bLink ? kCaptionChannelT2 : kCaptionChannelCC1, std::move(bytes)});
    // An hour byte of 255 means the record has no blank time. It has to be tested first, because
    // timeOf would reject it as an error.
    if (!bLink && e[10] != 255) {
      int64_t nBlank = 0;
      if (!timeOf(e + 10, nBlank)) {
        char msg[320];
        std::snprintf(msg, sizeof msg,
                      "%s\n\nError reading caption record %d.\n\nInvalid \"blank time\" time code value "
                      "(%02d:%02d:%02d:%02d).%s",
                      kReadError, static_cast<int>(k), e[10], e[11], e[12], e[13], kDamaged);
        Report(pReporter, msg);
        bOk = false;
        break;
      }
      // The closing codes of CaptionBytes with no text loaded, placed at the blank time itself
      // without any lead.
      entries.push_back({static_cast<uint32_t>(nBlank), kCaptionChannelCC1, {0x14, 0x2C, 0x14, 0x2F}});
    }
  }
  // Into the cache in frame order; entries of one frame stay separate, in the order they were read.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PendingEntry& a, const PendingEntry& b) { return a.nFrame < b.nFrame; });
  for (const PendingEntry& e : entries) cache.AddBytes(e.nFrame, e.nChannel, e.bytes.data(), e.bytes.size(), true);
  return bOk;
}

// Decodes whatever Read put into the cache, even after an error, and lets the result of Read
// decide only the return value.
int CNciCapFile::Import(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const bool bProgress = reporter.BeginProgress(1, 100, 176);
  CCaptionCache cache;
  int nMode = 1;
  const bool bRead = Read(source, cache, nMode, &reporter);
  // False when Read failed before the first record or the file holds only links; no row is written
  // then.
  if (cache.IsChannelUsed(kCaptionChannelCC1)) {
    // Rows pass from the decoder through the mode sink to the document writer. The decoder works
    // in the file's mode, and it is declared last because it points to the sink.
    CCaptionRowDocWriter rows(doc, nullptr, 1);
    CModeRowSink sink(rows, nMode, doc.GetTimeCodeMode());
    CCapDecoder decoder;
    decoder.Init(nullptr, &sink, 1, nMode);
    decoder.BeginDecoding();
    for (const CCaptionCacheEntry& e : cache.GetEntries()) {
      const std::vector<uint8_t>& b = e.m_data[kCaptionChannelCC1];
      // An entry holding only T2 link data has no CC1 bytes.
      if (!b.empty()) DecodeLineBytes(decoder, e.m_nFrame, b, 0);
    }
    decoder.EndDecoding();
  }
  if (bProgress) reporter.EndProgress();
  return bRead ? 0 : kErrImportFailed;
}

const FormatFunctions g_NciCapFunctions = {nullptr, CNciCapFile::Import, nullptr,
                                           FormatCap_None,
                                           FormatOpt_None};
