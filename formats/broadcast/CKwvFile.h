// KWV caption file: time-coded ancillary (ANC) data packets as text, one packet per line in hexadecimal with
// one-letter compression codes, under a header that names the time-code rate. It carries caption
// distribution packets (DID 0x61, SDID 0x01) and OP-47 teletext subtitle packets (DID 0x43, SDID 0x02).
// CKwvFile reads and writes the format for the whole system: the KWV import and export decode and encode
// through it, and the video exports lay a KWV file's packets frame by frame into video through its
// frame reader (OpenAndScanFile, SyncGetNextFrame, NextFrame, CloseFile), which runs in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <string_view>

#include "document/CTimecode.h"

class CByteSink;
class CCapDecoder;
class CCaptionCache;
class CCdp;
class CTeletextCache;
class CTeletextDecoder;
class IReporter;
struct CaptionEmbedSettings;
struct ExportOptions;

// What an encode takes of the export options, and the creation time written into the header.
struct KwvEncodeOptions {
  int nVideoFrameRate = 1;  // VideoFrameRate index of the packets (a merge takes its input's)
  std::string strRangeStart;  // export start and end time codes in the document's mode ("" or 0: none)
  std::string strRangeEnd;
  bool bBatchDialogJob = false;  // a job of the batch dialog: the range follows the caption cache
  int nTeletextVancLineF1 = 12, nTeletextVancLineF2 = 575;
  int nTeletextPage = 888;
  int nTeletextVbiLineF1 = 0, nTeletextVbiLineF2 = 335;
  int nTeletextFillerType = 0, nTeletextNationalOption = 0;
  int64_t nCreationTime = 0;  // seconds since 1970; the local date and time of the header

  static KwvEncodeOptions FromExportOptions(const ExportOptions& options, int64_t nNowSeconds);
};

class CKwvFile {
public:
  static constexpr size_t kMaxPacketBytes = 259;  // packet buffer: DID to checksum, at most 258 used
  static constexpr size_t kMaxLineBytes = 2000;   // the 2000th byte of a line (its line feed included) is too long
  static constexpr int kMaxFramePackets = 8;
  static constexpr std::string_view kSignatureV1 = "File Format=Pelloran_KWV V1.0";
  static constexpr std::string_view kSignatureV2 = "File Format=Pelloran_KWV V2.0";
  static constexpr std::string_view kUuidLine = "UUID=636ABFEB-EE4D-4DC9-A199-94127613D57B";

  // ReadLine results besides 0.
  enum ReadResult : int {
    kReadNoInput = -1,
    kReadLineTooLong = -2,
    kReadBadSignature = -3,
    kReadBadRate = -4,
    kReadBadFirstDigit = -5,
    kReadBadSecondDigit = -6,
    kReadTooLongExpanded = -7,
    kReadBadDc = -8,
    kReadBadChecksum = -9,
  };
  // Frame reader states.
  enum FrameState : int { kClosed = 0, kScanned = 1, kCatchingUp = 2, kWaitingForVideo = 3, kInStep = 4 };

  // Messages go to the reporter (shown outside batch mode, logged in batch mode); null: none.
  explicit CKwvFile(IReporter* pReporter = nullptr);
  virtual ~CKwvFile();
  CKwvFile(const CKwvFile&) = delete;
  CKwvFile& operator=(const CKwvFile&) = delete;

  // --- input --------------------------------------------------------------------------------------------

  // Opens a file (read buffered, byte by byte) or bytes held by the caller (they must outlive the reading)
  // and resets the reading state. FALSE when the file does not open.
  bool OpenInput(const std::string& strPath);
  void OpenInputBytes(std::string_view bytes);
  void CloseInput();
  bool IsInputOpen() const { return m_pFile != nullptr || m_bMemory; }

  // 0 when the input opens, line 1 is a signature, a "Time Code Rate=" line was read and a data line follows;
  // -1 otherwise. Reads no further than the first data line and closes the input.
  int ValidateFile(const std::string& strPath);
  int ValidateBytes(std::string_view bytes);

  // Decodes every packet of the input: OP-47 packets into the teletext decoder when one is given, else
  // caption distribution packets into the caption decoder. 0 at the end of the file, -1 on a failure, -2
  // when the operator abandoned. Closes the input.
  int RetrieveCC(const std::string& strPath, CCapDecoder* pDecoder, CTeletextDecoder* pTeletext);
  int RetrieveCCBytes(std::string_view bytes, CCapDecoder* pDecoder, CTeletextDecoder* pTeletext);

  // Reads the next data line (classifying and skipping the others) and expands it into pPacket (at least
  // kMaxPacketBytes): 0 with the packet, 0 with nCount 0 at the end of the file, or a ReadResult.
  // pszTimecode receives the line's 11 time-code characters and a terminator (12 bytes).
  int ReadLine(uint8_t* pPacket, int& nCount, char* pszTimecode, int& nField, int& nLine);

  // The header facts read so far (-1 until a "Time Code Rate=" line was read).
  int RateNumber() const { return m_nRateNumber; }
  int VideoFrameRate() const { return m_nVideoFrameRate; }
  int TimeCodeMode() const { return m_nTimeCodeMode; }
  bool SignatureSeen() const { return m_bSignature; }
  int LinesRead() const { return m_nLine; }

  // --- frame-by-frame reading -----------------------------------------------------------------------------

  // Reads the whole input to check it, then rewinds to its start: 0 and state 1, or -1. The input stays open.
  int OpenAndScanFile(const std::string& strPath);
  int OpenAndScanBytes(std::string_view bytes);
  // Aligns the file with the video's first time code: -1 in state 0, else 0 or a ReadLine error.
  int SyncGetNextFrame(const CTimecode& videoStart);
  // Fills the current frame's packet list and advances one frame: 0, a ReadLine error, 2 for a look-ahead
  // packet of 259 bytes or more, 3 when the state is below 2.
  int NextFrame();
  // The next caption distribution packet: its payload (DC bytes after DID, SDID and DC, without the
  // checksum) as the CDP's raw bytes and the line's time code. 0, or -1 at the end of the file or on an error.
  int GetNextCdp(CCdp& cdp);
  // State 0, input closed.
  void CloseFile();

  int GetState() const { return m_nState; }
  // The current frame (file's time-code mode) and the number of the frame the video stands at.
  const CTimecode& CurrentTimecode() const { return m_timecode; }
  int64_t CurrentFrame() const { return m_nCurrentFrame; }
  int64_t TargetFrame() const { return m_nTargetFrame; }
  const std::string& FirstFileTimecode() const { return m_szFirstFileTimeCodeString; }
  // The packets of the frame NextFrame filled: bytes from DID to checksum and the line (absolute: field-2
  // lines below 563 have 563 added).
  int FramePacketCount() const { return m_nFramePackets; }
  const uint8_t* FramePacket(int i) const { return m_framePackets[i]; }
  int FramePacketLength(int i) const { return m_framePacketLength[i]; }
  int FramePacketLine(int i) const { return m_framePacketLine[i]; }

  // --- output ---------------------------------------------------------------------------------------------

  // Writes a KWV file into `out` from one of three sources: a caption cache (one caption distribution
  // packet per video frame), a caption cache merged with an input KWV file (strInputKwv: one packet per
  // packet of the input, its content passed through), or a teletext cache (OP-47 packets). 0 when the
  // range (or the input) was written, -1 on a failure, -2 when the operator abandoned (the lines written so
  // far stay in `out`).
  int Encode(const std::string& strInputKwv, CByteSink& out, const CCaptionCache* pCache,
             const CTeletextCache* pTeletext, int nDocTimeCodeMode, const CaptionEmbedSettings* pSettings,
             const KwvEncodeOptions& options);

  // Starts writing into `out` for a VideoFrameRate (the header's rate text) and a creation time.
  void BeginOutput(CByteSink& out, int nVideoFrameRate, int64_t nCreationTime);
  void EndOutput() { m_pOut = nullptr; }
  // Writes the header block first when nothing was written yet, then the data line of the packet (the
  // checksum appended); a count of 0 writes only the header.
  void WriteLine(const uint8_t* pData, int nCount, std::string_view timecode, int nField, int nLine);
  // WriteLine of 0x61 0x01, the packet length as DC and the packet's raw bytes, at its time code, field 0,
  // line 9.
  void WriteCdpLine(const CCdp& cdp);

  // The writer's rate text of a VideoFrameRate ("30", "30DF", "25", "24", "50", "60").
  static const char* RateText(int nVideoFrameRate);
  // The time-code mode of the written time codes, and whether two video frames make one time-code frame.
  static int WrittenTimeCodeMode(int nVideoFrameRate);
  static bool TwoFramesPerTimecode(int nVideoFrameRate);
  // The time-code text of a video frame number at a VideoFrameRate (frame fields 00-59 at 59.94 and 60).
  static std::string VideoFrameText(int64_t nVideoFrame, int nVideoFrameRate);

private:
  // The input's bytes not read yet (from the file, a block at a time); empty at its end.
  std::string_view Unread();
  void Consume(size_t n);
  void ResetReading();
  void Rewind();
  void ShowError(const std::string& text) const;
  bool ParseRate(std::string_view line);
  // The frame count of a time-code text as the first data line's base.
  int64_t BaseFrameOf(const char* pszTimecode) const;
  // Counts a data line's time code: the first sets the base, each change of the text advances the frame
  // (above 30 frames a second every second change).
  void CountTimecode(const char* pszTimecode);
  int CheckFirstDataLine(const char* pszWhat);
  int RetrieveOpened(CCapDecoder* pDecoder, CTeletextDecoder* pTeletext);
  int ScanOpened();
  int ValidateOpened();
  int ReadLookAhead();
  void WriteHeader(bool bVersion2);

  IReporter* m_pReporter;
  // input
  std::FILE* m_pFile = nullptr;
  std::vector<char> m_block;  // the file's bytes read, m_nBlockPos to m_nBlockEnd not taken yet
  size_t m_nBlockPos = 0, m_nBlockEnd = 0;
  bool m_bMemory = false;
  std::string_view m_mem;
  size_t m_nMemPos = 0;
  size_t m_nInputSize = 0;
  std::string m_line;
  bool m_bEof = false;
  bool m_bSignature = false;
  int m_nRateNumber = -1, m_nVideoFrameRate = -1, m_nTimeCodeMode = -1;
  int m_nLine = 0;
  size_t m_nBytesRead = 0;
  bool m_bIgnoreAll = false;
  // frame counting
  bool m_bBaseSet = false;
  int64_t m_nCurrentFrame = 0;
  int64_t m_nTargetFrame = 0;
  int64_t m_nChanges = 0;
  std::string m_strCurrentTc, m_strPreviousTc;
  std::string m_szFirstFileTimeCodeString;
  // frame-by-frame reader
  int m_nState = kClosed;
  CTimecode m_timecode;
  uint8_t m_lookAhead[kMaxPacketBytes] = {};
  int m_nLookAheadLength = 0;
  char m_szLookAheadTc[12] = {};
  int m_nLookAheadField = 0, m_nLookAheadLine = 9;
  uint8_t m_framePackets[kMaxFramePackets][kMaxPacketBytes] = {};
  int m_framePacketLength[kMaxFramePackets] = {};
  int m_framePacketLine[kMaxFramePackets] = {};
  int m_nFramePackets = 0;
  // output
  CByteSink* m_pOut = nullptr;
  int m_nWrittenLines = 0;
  int m_nOutputRate = 1;
  int64_t m_nCreationTime = 0;
};
