// Captions stored as script commands in Windows Media (ASF) files: the header's Script Command Object is
// read, and a copy of a file is written with its commands replaced; the header also gives the video width,
// the average frame duration and whether a stream carries SMPTE time codes. Our own ASF code, after the
// published "Advanced Systems Format (ASF) Specification" (revision 01.20.05): every object's size is checked
// against the object or file that holds it, and every count against the bytes left in its object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CByteSink;
class CByteSource;
class IReporter;

// What the header of an ASF file says.
struct AsfHeaderInfo {
  uint64_t nHeaderSize = 0;       // the Header Object's size: where the Data Object starts
  uint64_t nFileSize = 0;         // File Properties: file size
  uint64_t nPlayDuration = 0;     // 100-nanosecond units
  uint64_t nPreroll = 0;          // milliseconds
  uint64_t nDataPackets = 0;
  size_t nFilePropertiesAt = 0;   // offset of the File Properties Object
  int nVideoWidth = 0;            // of the first video stream
  int64_t nAvgTimePerFrame = 0;   // 100-nanosecond units (Extended Stream Properties of the first video stream)
  int nVideoStream = -1, nAudioStream = -1, nScriptStream = -1;
  bool bTimecodeExtension = false;  // a stream declares the SMPTE time-code payload extension
  struct Command {
    uint32_t nTimeMs = 0;
    std::u16string strType;
    std::u16string strCommand;
  };
  std::vector<Command> commands;  // the Script Command Object's commands, in file order
  size_t nScriptObjectAt = 0;     // offset and size of the Script Command Object (0: none)
  uint64_t nScriptObjectSize = 0;
  uint32_t nHeaderObjects = 0;
  uint32_t nPacketSize = 0;       // File Properties: the data packets' size (0 when minimum and maximum differ)
  // The payload extension systems a stream's payloads carry in their replicated data, in declared order.
  struct PayloadExtension {
    int nStream = 0;
    uint16_t nDataSize = 0;       // 0xFFFF: variable, each payload gives its own length
    bool bTimecode = false;
  };
  std::vector<PayloadExtension> extensions;

  // The file's duration as the runtime gives it: play duration less the preroll, in 100-ns units.
  uint64_t Duration() const;
};

// Reads the Header Object at the start of the bytes (the header alone is enough). FALSE with strError,
// which names the object and its offset, for a header that is not ASF or whose sizes or counts do not fit.
bool ParseAsfHeader(const CByteSource& header, AsfHeaderInfo& info, std::string& strError);

// The header with its Script Command Object replaced by one that holds `commands` (added before the first
// other object when there is none), and the header size, object count and file size updated for a file
// whose data follow unchanged.
std::string BuildAsfHeaderWithScripts(const CByteSource& header, const AsfHeaderInfo& info,
                                      const std::vector<AsfHeaderInfo::Command>& commands);

// What the data packets carry: the script stream's samples and the first video samples' time codes and
// presentation times. Packets are fed one at a time, in file order; every field is bounded by its packet and
// every media object by the size its payloads declare.
class CAsfPacketParser {
public:
  explicit CAsfPacketParser(const AsfHeaderInfo& info) : m_info(info) {}
  // FALSE with strError (the packet's offset and what did not fit) for a damaged packet.
  bool Feed(const uint8_t* p, size_t nSize, size_t nOffset, std::string& strError);

  std::vector<AsfHeaderInfo::Command> scripts;  // script stream samples: time (ms, less the preroll), type, command
  int nVideoSamples = 0;                        // video media objects begun
  bool bTimecodeFound = false;
  uint32_t nTimecode = 0;                       // the first video sample's SMPTE time code (BCD hh:mm:ss:ff)
  uint32_t nLatestTime = 0;                     // the latest presentation time of any payload (ms, with preroll)
  // The average time per frame of the video samples seen (100-ns units), 0 with fewer than two.
  int64_t AvgTimePerFrame() const;

private:
  void Payload(int nStream, uint32_t nObject, uint32_t nOffset, uint32_t nObjectSize, uint32_t nPresentation,
               const uint8_t* pData, size_t nLen, const uint8_t* pExt, size_t nExtLen);
  void ScriptSample(uint32_t nPresentation, const std::string& bytes);
  const AsfHeaderInfo& m_info;
  // The script sample being put together from its fragments.
  bool m_bScriptOpen = false;
  uint32_t m_nScriptObject = 0, m_nScriptSize = 0, m_nScriptTime = 0;
  std::string m_script;
  bool m_bVideoSeen = false;
  uint32_t m_nVideoObject = 0;
  uint32_t m_nFirstVideoTime = 0, m_nLastVideoTime = 0;
};

// Feeds the data packets of an ASF file to the parser, packet by packet (the file is not read whole), until
// `stop` says so or the packets end. FALSE with strError for a Data Object or packet that does not fit.
bool ScanAsfPackets(const std::string& strPath, const AsfHeaderInfo& info, CAsfPacketParser& parser,
                    const std::function<bool()>& stop, std::string& strError);

class CWmvFile {
public:
  CWmvFile() = default;
  virtual ~CWmvFile() = default;

  // The first video stream's width and average frame duration (from the header, else from the first video
  // samples' times), the time-code extension flag, and the first video sample's time code (looked for in the
  // first five video samples). TRUE when the header could be read; damaged packets end the search quietly.
  bool GetInfo(const std::string& strPath, int& nWidth, int64_t& nFrameDuration, bool& bTimecodeExtension,
               bool& bTimecodeFound, uint32_t& nTimecode);
  // Appends "<Sync Start=%d>%s" per script command of the header, then per sample of the script stream.
  // FALSE (the error reported) when the file cannot be read as ASF or a data packet is damaged, and when the
  // operator answered Yes to "Abort import from WMV file ?" after pressing Escape (nothing is appended then;
  // *pAborted, when given, says which).
  bool Read(const std::string& strPath, std::vector<std::u16string>& captions, IReporter& reporter,
            bool* pAborted = nullptr);
  // Copies the input to the output with the header's commands replaced by the captions (eight decimal digits
  // of milliseconds, then the command text; type "TEXT"); captions later than the file's duration are left
  // out. The output appears only when it was written whole. FALSE when it failed (reported).
  bool Write(const std::string& strInput, const std::string& strOutput, const std::vector<std::u16string>& captions,
             IReporter& reporter);
  // The same copy front to back into a sink (which saves it). FALSE when the input could not be read as ASF
  // or read to its end (reported); the sink then holds part of the copy, which its caller discards.
  bool Write(const std::string& strInput, CByteSink& sink, const std::vector<std::u16string>& captions,
             IReporter& reporter);
};
