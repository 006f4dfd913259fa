// The system's own reader and writer of MPEG-2 video elementary and program streams (video in PES packets of
// stream id 0xE0): the probes (sequence and GOP headers, transport streams, TiVo headers), the one-pass index
// of every pack item and video start code, the per-GOP picture table, the picture timing model, the caption
// user data of a picture (ATSC A/53, DVD, C-Cube) and the copy of a stream with that user data replaced.
// Transport streams are not indexed here.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/outside/CaptionSideData.h"

class CByteSink;
class CCaptionCache;
class CCapDecoder;
class IReporter;
struct CaptionEmbedSettings;

// The caption user data asked for.
enum MpegCaptionTarget : int {
  MpegTarget_AtscSd = 1,
  MpegTarget_AtscHd = 2,
  MpegTarget_CCubeLinear = 3,    // pictures in coded order
  MpegTarget_CCubeTemporal = 4,  // pictures in display order
  MpegTarget_Dvd = 5,
};

// The kind of a user data record.
enum CaptionUserDataKind : uint8_t {
  UserData_None = 0,
  UserData_Atsc = 1,
  UserData_Dvd = 2,
  UserData_CCube = 3,
  UserData_CCubeZero = 4,  // the zero-header variant
  UserData_Scte20 = 5,
  UserData_Unknown = 6,
};

struct MpegScanInfo {
  int nDropFrame = 0;
  int nHours = 0, nMinutes = 0, nSeconds = 0, nPictures = 0;
  int nHorizontalSize = 0, nVerticalSize = 0, nAspect = 0, nFrameRateCode = 0;
  bool bGopSeen = false, bSequenceSeen = false;
};

struct MpegPackRecord {
  uint8_t nStartCode = 0;
  uint8_t nFlags = 0;       // bit 0: length does not match the distance to the next record
  int64_t nLength = 0;      // the record covers nLength + 6 bytes
  int64_t nPos = 0;         // first byte of its 00 00 01 prefix
};

enum : uint8_t {
  StartCode_InPayload = 0x20,
  StartCode_Continuation = 0x40,
  StartCode_Removed = 0x80,  // the copy leaves the piece out
};

struct MpegStartCodeRecord {
  uint8_t nStartCode = 0;  // 0xB0 in a continuation piece
  uint8_t nFlags = 0;
  uint8_t nExtensionId = 0;
  uint8_t nUserDataKind = 0;
  uint32_t nTemporalRef = 0;
  int64_t nLength = -1;
  int64_t nPos = 0;
  bool IsContinuation() const { return (nFlags & StartCode_Continuation) != 0; }
};

struct UserDataInsertion {
  int32_t nRecord = -1;     // -1: unused
  uint32_t nRemove = 0;     // old bytes left out (a user data record with its continuation pieces)
  std::vector<uint8_t> bytes;
};

struct GopPicture {
  uint16_t nTemporalRef = 0;
  uint16_t nCodingType = 0;
  int16_t nDisplayIndex = -1;
  uint8_t nTopFieldFirst = 0, nRepeatFirstField = 0, nProgressiveFrame = 0;
  uint8_t nPictureStructure = 0xFF;  // 0xFF: no picture coding extension
  int32_t nRecord = -1;              // the picture start code record
  int32_t nUserData1 = -1, nUserData2 = -1;
  uint8_t nKind1 = 0, nKind2 = 0;
  int32_t nInsertion = -1;
  int32_t nInsertion2 = -1;  // the second user data record is its own insertion point
};

struct GopAnalysis {
  static constexpr int kMaxPictures = 1024;
  int nPictures = 0;
  int32_t nNextGop = -1;
  int32_t nGopUserData = -1;
  uint8_t nGopUserDataKind = 0;
  int32_t nGopInsertion = -1;
  std::vector<GopPicture> pictures;
};

// A file that another thread is still writing from its start to its end: the writer tells how many bytes are in
// the file so far and when it is complete; a reader waits for bytes not written yet. A file cut short (the writer
// failed or was stopped) ends where its writer stopped.
class CGrowingFile {
public:
  // The first nBytes bytes are in the file (written through to it, not held in a buffer).
  void Grew(int64_t nBytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nBytes = nBytes;
    m_cv.notify_all();
  }
  // No more bytes come.
  void End() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_cv.notify_all();
  }
  // Waits until at least nEnd bytes are in the file or it is complete; the bytes in it, *pComplete TRUE when
  // none come after them.
  int64_t WaitFor(int64_t nEnd, bool* pComplete) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [&] { return m_bEnded || m_nBytes >= nEnd; });
    *pComplete = m_bEnded;
    return m_nBytes;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int64_t m_nBytes = 0;
  bool m_bEnded = false;
};

// Buffered sequential reads of the input with positioned reads beside them.
class CMpegInput {
public:
  ~CMpegInput();
  // pGrowing, when given: the file is still being written (its reads wait for its bytes).
  bool Open(const std::string& strPath, CGrowingFile* pGrowing = nullptr);
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }
  // The size of the file (of a growing file once it is complete).
  int64_t Size() {
    Await(INT64_MAX);
    return m_nSize;
  }
  // TRUE when the file has a byte at nPos.
  bool HasByteAt(int64_t nPos) {
    Await(nPos + 1);
    return nPos < m_nSize;
  }
  // TRUE when the size is final (always for a file not growing).
  bool IsComplete() const { return m_bComplete; }
  int64_t Tell() const { return m_nBufPos + static_cast<int64_t>(m_nBufIndex); }
  bool Seek(int64_t nPos);
  // The next byte, -1 at the end of the file or on a read error.
  int Get() {
    if (m_nBufIndex < m_nBufFill) return m_buf[m_nBufIndex++];
    return Refill() ? m_buf[m_nBufIndex++] : -1;
  }
  // The bytes read ahead from the sequential position (refilled when none are left; *pN 0 at the end of the
  // file), and the position moved on over n of them.
  const uint8_t* Buffered(size_t* pN) {
    if (m_nBufIndex >= m_nBufFill && !Refill()) {
      *pN = 0;
      return nullptr;
    }
    *pN = m_nBufFill - m_nBufIndex;
    return m_buf.data() + m_nBufIndex;
  }
  void Skip(size_t n) { m_nBufIndex += n; }
  // Up to n bytes at a position (fewer at the end of the file); the sequential position is kept.
  size_t ReadAt(int64_t nPos, uint8_t* pOut, size_t n);

private:
  bool Refill();
  // A growing file: waits until the bytes before nEnd are in it or it is complete.
  void Await(int64_t nEnd) {
    if (!m_bComplete && m_nSize < nEnd) m_nSize = m_pGrowing->WaitFor(nEnd, &m_bComplete);
  }
  std::FILE* m_pFile = nullptr;
  CGrowingFile* m_pGrowing = nullptr;
  bool m_bComplete = true;
  int64_t m_nSize = 0;
  std::vector<uint8_t> m_buf;
  int64_t m_nBufPos = 0;
  size_t m_nBufIndex = 0, m_nBufFill = 0;
};

// The records of the stream read so far, from the first one not yet freed: codes[0 .. nFinished) have their
// lengths and header facts, the ones after them wait for the records that follow.
struct MpegStreamIndex {
  CMpegInput* pInput = nullptr;
  int64_t nDataOffset = 0;
  int64_t nFileSize = 0;
  std::vector<MpegPackRecord> packs;
  std::vector<MpegStartCodeRecord> codes;
  std::vector<UserDataInsertion> insertions;
  GopAnalysis gop;
  size_t nFinished = 0;
  size_t nPacksFinished = 0;  // packs whose stream error flag is set
  bool bEnded = false;        // the whole stream has been read
  int64_t nPacksFreed = 0;
  int64_t nCodesFreed = 0;
  // The top-level scanner.
  int64_t nPrevPos = -100;
  int32_t nPrevRecord = -1;  // start-code record of the previous start code, -1 when it was a pack record
  size_t nLengthsDone = 0;   // codes whose length is final
  size_t nPackCursor = 0;
  // The PES payload start-code scanner.
  int64_t nPayloadCount = 0;
  int nPrefixState = 0;
  int64_t nZeroOffset[2] = {0, 0};
  int64_t nZeroPos[2] = {0, 0};
  int64_t nZeroPacket[2] = {0, 0};
  int64_t nLastCodeOffset = -100;
  int32_t nLastCodeRecord = -1;
  int64_t nPacket = -1;
  int64_t nPacketBytes = 0;
  int64_t nPacketFirstPos = 0;
  bool bPacketHasCode = false;
  bool bPacketChecked = false;
};

// One caption entry of user data: byte 0 field, byte 1 0/1 (a field-1/field-2 608 pair) or the DTVCC marker,
// bytes 2 and 3 the data bytes.
using CaptionEntry = uint32_t;
inline uint8_t EntryByte(CaptionEntry e, int n) { return static_cast<uint8_t>(e >> (8 * n)); }
inline CaptionEntry MakeEntry(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}
inline bool IsDtvccEntry(CaptionEntry e) { return EntryByte(e, 1) > 1; }

// The result of an MPEG operation for the document entries: 0, or an error kind they map to their ids.
enum MpegResult : int {
  Mpeg_Ok = 0,
  Mpeg_OpenFailed = 1,       // the input could not be opened
  Mpeg_NotMpeg = 2,          // no sequence header or no GOP header
  Mpeg_HdNeedsTarget2 = 3,   // horizontal size above 720 without the HD target
  Mpeg_IndexFailed = 4,      // the index could not be built (-1, -4)
  Mpeg_NoMemory = 5,
  Mpeg_Aborted = 6,          // the operator stopped it; nothing written
  Mpeg_NoCaptions = 7,       // no user data at all (import)
  Mpeg_NoTargetKind = 8,     // user data, but none of the target's kind (import)
  Mpeg_TransportStream = 9,  // a transport stream given to the elementary and program stream route
  Mpeg_BadTarget = 10,
};

class CMpegFile {
public:
  virtual ~CMpegFile() = default;

  // FALSE when the file is MPEG-2 video with a sequence header and a GOP header; TRUE on failure, with the
  // failure kind in *pFailure (Mpeg_OpenFailed or Mpeg_NotMpeg) when given.
  static bool ScanFile(const std::string& strPath, MpegScanInfo* pInfo, int* pFailure = nullptr,
                       CGrowingFile* pGrowing = nullptr);
  static bool IsTransportStream(CMpegInput& input);
  // TRUE when the index would find a pack or system start code (0xB9 and above) in the stream: one before any
  // other is a program stream's; in an elementary stream there is none.
  static bool HasSystemStartCode(CMpegInput& input);
  // TRUE and the offset of the MPEG data when the file begins with a usable TiVo header.
  static bool CheckTiVoHeader(CMpegInput& input, int64_t* pOffset);

  // 0 success, -1 unreadable, -2 aborted, -3 memory, -4 a video PES packet without an MPEG-2 PES header.
  // Indexes the whole stream.
  static int BuildStreamIndex(MpegStreamIndex& index, IReporter* pReporter);
  // The streamed index: StartStreamIndex, then ReadStreamIndex reads one pack item or start code at a time (1,
  // 0 at the end, or an error as above); FreeRecords frees up to nCodes finished records and nPacks packs once
  // they are used, and returns how many packs it freed (the ones that may still end a record stay).
  static void StartStreamIndex(MpegStreamIndex& index);
  static int ReadStreamIndex(MpegStreamIndex& index);
  static size_t FreeRecords(MpegStreamIndex& index, size_t nCodes, size_t nPacks);
  // Reads on until the next GOP header after record nFrom is finished (its record number) or the stream ends
  // (-1); an index error as above is returned in *pError.
  static int32_t ReadToNextGop(MpegStreamIndex& index, size_t nFrom, int* pError);
  // The record's bytes and those of its continuation pieces (at most nMax bytes).
  static bool ReadRecordBytes(const MpegStreamIndex& index, int nRecord, std::vector<uint8_t>& out,
                              size_t nMax = 65536);
  static int64_t GetRecordTotalLength(const MpegStreamIndex& index, int nRecord);
  static int AnalyzeGop(MpegStreamIndex& index, int nGopRecord);
  static void UpdatePictureTiming(PictureTiming& t);
  static void FreeStreamIndex(MpegStreamIndex& index);

  // Kind of a user data record of n bytes (b0..b3 = 00 00 01 B2; the buffer may hold fewer than n).
  static uint8_t ClassifyUserData(const uint8_t* p, size_t nHeld, int64_t n);
  // The caption entries of ATSC (targets 1, 2) or C-Cube (3, 4) user data; of DVD user data.
  static void GetUserDataPairs(const uint8_t* p, size_t n, int nTarget, std::vector<CaptionEntry>& out);
  static void GetDvdCaptionPairs(const uint8_t* p, size_t n, std::vector<CaptionEntry>& out);

  // Copies the stream at strInput into the sink with new caption user data from the cache. 0, or an
  // MpegResult. *pEndFrame, when given: the time-code frame count after the last picture. drain, when given,
  // takes what the sink holds each time a GOP is written (see CMpegWorkFile). pGrowing, when given: the input is
  // still being written. bElementary: the input is known to be a video elementary stream (the video of a
  // transport stream), so no start code in it makes it a program stream; a growing input must be one.
  static int EncodeCC(const std::string& strInput, CByteSink& out, const CCaptionCache& cache, int nTimeCodeMode,
                      int nTarget, const std::string& strStartTimeCode, const CaptionEmbedSettings& settings,
                      IReporter& reporter, int64_t* pEndFrame = nullptr,
                      const std::function<void(CByteSink&)>& drain = {}, CGrowingFile* pGrowing = nullptr,
                      bool bElementary = false);
  // Hands the captions of the stream to the decoder, time-stamped per picture. 0, or an MpegResult.
  static int RetrieveCC(const std::string& strInput, int nTarget, int nTimeCodeMode,
                        const std::string& strStartTimeCode, CCapDecoder& decoder, IReporter& reporter);

  static void WriteVideoPesHeader(CByteSink& out, uint32_t nPayloadLength);
};

// A work file that a copy's sink is drained into as the copy goes (EncodeCC's drain): written as it stands, with
// no flush to disk, for another step to read.
class CMpegWorkFile {
public:
  ~CMpegWorkFile();
  // FALSE with the reason when the file cannot be made.
  bool Open(const std::string& strPath, std::string* pWhy);
  // Moves the sink's bytes into the file.
  void Drain(CByteSink& sink);
  // FALSE with the reason when a write failed.
  bool Close(std::string* pWhy);

private:
  std::string m_strPath;
  std::FILE* m_pFile = nullptr;
  int m_nError = 0;
};
