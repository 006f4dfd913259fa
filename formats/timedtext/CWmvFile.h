// Captions stored as script commands in Windows Media (ASF) files: the header's Script Command Object is
// read, and a copy of a file is written with its commands replaced; the header also gives the video width,
// the average frame duration and whether a stream carries SMPTE time codes. Our own ASF code, after the
// published "Advanced Systems Format (ASF) Specification" (revision 01.20.05): every object's size is checked
// against the object or file that holds it, and every count against the bytes left in its object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

class CWmvFile {
public:
  CWmvFile() = default;
  virtual ~CWmvFile() = default;

  // The first video stream's width and average frame duration, the time-code extension flag, and the first
  // video sample's time code (not looked for in the packets here: found stays FALSE). TRUE when the header
  // could be read.
  bool GetInfo(const std::string& strPath, int& nWidth, int64_t& nFrameDuration, bool& bTimecodeExtension,
               bool& bTimecodeFound, uint32_t& nTimecode);
  // Appends "<Sync Start=%d>%s" per script command of the header. FALSE (the error reported) when the file
  // cannot be read as ASF.
  bool Read(const std::string& strPath, std::vector<std::u16string>& captions, IReporter& reporter);
  // Copies the input to the output with the header's commands replaced by the captions (eight decimal digits
  // of milliseconds, then the command text; type "TEXT"); captions later than the file's duration are left
  // out. The output appears only when it was written whole. FALSE when it failed (reported).
  bool Write(const std::string& strInput, const std::string& strOutput, const std::vector<std::u16string>& captions,
             IReporter& reporter);
};
