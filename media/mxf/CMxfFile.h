// Captions in MXF files: the classification of every KLV a walk meets (CMxfFile::ParseAncPacket), the readers
// of the header-metadata sets the caption routes need, the parsing of SMPTE 436M VBI and ANC data elements
// (caption distribution packets to the 608/708 decoder, OP-47 packets to the teletext decoder, AFD packets
// remembered), the pre-scan and the caption import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/mxf/MxfKlv.h"

class CCapDecoder;
class CTeletextDecoder;
class IReporter;

// What the walker leaves for the last KLV.
enum PacketKind : int {
  Kind_None = 0,
  Kind_DataEmpty = 4,        // GC data element (not MPEG, not DV) with an empty value
  Kind_AncCdp = 5,           // 436M ANC element carrying a CDP
  Kind_VbiLine21 = 6,        // 436M VBI element with a line-21 waveform
  Kind_AncLine21 = 7,        // 436M ANC element with line-21 samples
  Kind_FillData = 8,         // version-1 fill whose value holds a non-zero byte
  Kind_FillZero = 9,         // version-1 fill, all zero
  Kind_PartitionPack = 10,
  Kind_SoundDescriptor47 = 11,
  Kind_SoundDescriptor48 = 12,
  Kind_RandomIndexPack = 13,
  Kind_Key14 = 14,
  Kind_SoundElement = 15,
  Kind_Preface = 16,
  Kind_Sequence = 17,
  Kind_SourceClip = 18,
  Kind_TimelineTrack = 19,
  Kind_MaterialPackage = 20,
  Kind_EssenceContainerData = 21,
  Kind_Identification = 22,
  Kind_ContentStorage = 23,
  Kind_SourcePackage = 24,
  Kind_EventTrack = 25,
  Kind_StaticTrack = 26,
  Kind_IndexTableSegment = 27,
  Kind_AncDataDescriptor = 28,
  Kind_MultipleDescriptor = 29,
  Kind_LocalSet2E = 30,
  Kind_TimecodeComponent = 31,
  Kind_MpegDescriptor = 32,
  Kind_DataOther = 33,       // any other 436M or GC data element
  Kind_FillV2 = 34,
  Kind_CdciDescriptor = 35,  // CDCI picture descriptor (class 0x28), read like the MPEG one
};
// A short name of a kind for the walk listing ("fill", "partition", "anc-cdp" ...).
const char* PacketKindName(int nKind);

// One packet of a 436M element.
struct Smpte436Packet {
  uint16_t nLine = 0;
  uint8_t nWrapping = 0;
  uint8_t nCoding = 0;
  uint16_t nSamples = 0;
  std::vector<uint8_t> payload;
  bool bHandled = false;
};

// The state of one walk over a file.
struct MxfParseContext {
  int nMode = 1;
  int nKind = Kind_None;
  int nPartition = 0;        // 1 header, 2 body, 3 footer
  int nVideoType = 0;        // 1 1080i, 2 720p, 3 1080p (540), 4 other
  int nMpegElementType = 0;  // 1 to 5
  const char* pszEditRate = "";
  const char* pszCoding = "";
  int64_t nHeaderPos = -1, nBodyPos = -1, nFooterPos = -1;
  uint32_t nHeaderKag = 0, nBodyKag = 0, nFooterKag = 0;
  int nSoundElements = 0;    // sound elements since the last MPEG picture element of type 5
  PartitionPack partition;   // the last partition pack read
  bool bPartitionRead = false;
  // Picture descriptor.
  bool bDescriptorSeen = false;
  uint8_t nSignalStandard = 0, nFrameLayout = 0xFF;
  uint32_t nDisplayHeight = 0, nDisplayWidth = 0, nStoredHeight = 0, nStoredWidth = 0;
  uint32_t nAspectNum = 0, nAspectDen = 0, nRateNum = 0, nRateDen = 0;
  int64_t nPrimerPos = -1;
  int nSoundSequences = 0;
  // Timecode Component.
  bool bTimecodeSeen = false;
  uint64_t nStartTimecode = 0;
  uint16_t nRoundedBase = 0;
  bool bNonDrop = false;
  // Index.
  uint32_t nEditUnitByteCount = 0;
  bool bConstantSizeIndex = false;
  // The last 436M element.
  bool bVbiElement = false, bAncElement = false;
  std::vector<Smpte436Packet> packets;
};
void InitParseContext(MxfParseContext& ctx, int nMode);

// Where the packets of 436M elements go during a walk (all optional).
struct MxfPacketSinks {
  CCapDecoder* pDecoder = nullptr;
  CTeletextDecoder* pTeletext = nullptr;
  bool bMarkTeletextHandled = false;
};

// Time-code mode and double-rate flag of a RoundedTimecodeBase (24 FILM, 25 PAL, 48 and 50 double, 60 double;
// 30, 60 and others NTSC drop or non-drop).
void TimecodeModeOfBase(int nBase, bool bDropFrame, int& nMode, bool& bDoubleRate);

// The arguments of a caption import.
struct MxfImportRequest {
  std::string strPath;
  int nDocMode = 0;
  bool bUseStart = false;
  std::string strStart;  // "hh:mm:ss:ff"
  CCapDecoder* pDecoder = nullptr;
  CTeletextDecoder* pTeletext = nullptr;
};

class CMxfFile {
public:
  CMxfFile() = default;
  virtual ~CMxfFile() = default;

  // Classifies the KLV the walker just met and reads what the program needs from it (sets, partition packs,
  // 436M elements, whose packets go to the sinks).
  void ParseAncPacket(MxfParseContext& ctx, IMxfInput& in, const KlvHeader& h, const MxfPacketSinks& sinks);
  // Bit 0: a Timecode Component was found; bit 1: an MPEG video descriptor; bit 2: a CDCI picture descriptor
  // (DV sources). Leaves the chosen time-code values
  // in the context and, when an AFD packet was met, the AFD state here.
  int PreScan(MxfParseContext& ctx, IMxfInput& in);
  // 0 done, -1 failed (the message went to the reporter), -2 cancelled.
  int doImportMXFFile(const MxfImportRequest& req, IReporter& reporter);
  // The same on an opened input (tests, fuzzing).
  int ImportFrom(IMxfInput& in, const MxfImportRequest& req, IReporter& reporter);

  uint32_t m_dwFrameCounter = 0;
  int m_nTimeCodeMode = 1;
  bool m_bDoubleRate = false;
  bool m_bAncSeen = false;
  uint64_t m_nLastBodyOffset = 0;
  int64_t m_nHeaderByteCount = -1;
  // AFD state: what the pre-scan found, and what the caption export writes when m_bInsertAfd is set.
  bool m_bCaptureAfd = false, m_bAfdFound = false, m_bAfdLine11 = false, m_bAfdSecondField = false;
  uint8_t m_afd[8] = {};
  bool m_bInsertAfd = false;
  // The AFD packet as 8-bit samples: DID 0x41, SDID 0x05, the data count 8 and the 8 AFD bytes.
  std::vector<uint8_t> BuildAfdPacket() const;
  // Appends a frame's AFD packets, none unless m_bInsertAfd is set: one on line 10 (11 with the line-11 flag)
  // and, with the second-field flag, one on line 573 (574). The count appended.
  size_t AddAfdPackets(std::vector<Smpte436Packet>& packets, uint8_t nWrapping) const;

private:
  void Parse436m(MxfParseContext& ctx, IMxfInput& in, const KlvHeader& h, const MxfPacketSinks& sinks);
  void HandlePackets(MxfParseContext& ctx, const MxfPacketSinks& sinks);
};
