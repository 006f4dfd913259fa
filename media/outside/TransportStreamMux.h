// Transport streams through libavformat: the description of a stream (programs, PIDs, stream types, rate,
// duration), the video elementary stream of one PID demultiplexed into a file, and a transport stream written
// again with a new video elementary stream in place of the old one, the chosen audio packets copied and the
// PIDs, program number, PMT PID and timestamps taken from a remux plan. No outside program runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CByteSink;
class IReporter;

// The description of a transport stream; every number -1 when not found.
struct TransportStreamInfo {
  static constexpr int kMaxStreams = 10;
  struct Stream {
    int nPid = -1;
    int nStreamType = -1;
    int nKind = -1;  // 1 video, 2 audio, -1 other
    std::string strDescriptors;
    int nLibIndex = -1;  // the stream's index in the demultiplexer
  };
  int nTransportRate = -1;  // bits per second
  int nDurationSeconds = -1, nDurationMinutes = -1, nDurationHours = -1;
  int nProgramNumber = -1, nPmtPid = -1, nPcrPid = -1;
  std::string strProgramDescriptors;
  int nStreams = 0;
  Stream streams[kMaxStreams];
};

// The stream layout of one output transport stream.
struct TransportRemuxPlan {
  int nRate = -1;             // bits per second, constant-rate output when above 0
  int nProgramNumber = -1;    // -1: the input's
  int nPmtPid = -1;
  int nPcrPid = -1;           // the video PID carries the PCR; another PCR PID is logged
  int nInputVideoPid = -1;    // the video stream replaced
  int nOutputVideoPid = -1;   // -1: the input's
  struct Audio {
    int nInputPid = -1;
    int nOutputPid = -1;      // -1: the input's
  };
  std::vector<Audio> audios;  // the audio streams copied, in output order
  std::vector<std::string> unplaced;  // descriptor texts the muxer cannot carry (logged)
};

enum TransportResult : int {
  Ts_Ok = 0,
  Ts_OpenFailed = 1,     // the input could not be opened or is not a transport stream
  Ts_NoStream = 2,       // the PID asked for is not a stream of the input
  Ts_WriteFailed = 3,    // an output file could not be written
  Ts_Mismatch = 4,       // the new video has another number of pictures than the old
  Ts_MuxFailed = 5,      // the multiplexer refused a stream or a packet
  Ts_NoMemory = 6,
  Ts_Stopped = 7,        // the caller stopped it
};

struct AVFormatContext;

// TRUE when the file's first bytes are transport stream packets (0x47 every 188 bytes).
bool LooksLikeTransportStream(const std::string& strPath);

// Describes the transport stream at strPath. 0 or a TransportResult; *pWhy tells why it failed.
int ProbeTransportStream(const std::string& strPath, TransportStreamInfo& info, std::string* pWhy = nullptr);
// The same of a transport stream a demultiplexer has open (its stream facts read).
void DescribeTransportStream(const AVFormatContext& ctx, TransportStreamInfo& info);

// Writes the video elementary stream of the PID to strOut. 0 or a TransportResult.
int DemuxVideoElementaryStream(const std::string& strTs, int nPid, const std::string& strOut,
                               std::string* pWhy = nullptr);
// The same for a reader of strOut while it is written: grew is told how many bytes are in the file each time
// some more are (written through to it, not held in a buffer); FALSE from it stops the demultiplexer with
// Ts_Stopped. The file's end is where the call returns.
using TransportGrowthFn = std::function<bool(int64_t nWritten)>;
int DemuxVideoElementaryStream(const std::string& strTs, int nPid, const std::string& strOut,
                               const TransportGrowthFn& grew, std::string* pWhy = nullptr);

// The output of a remux, written as the multiplexer makes it; FALSE stops it with a failure.
using TransportWriteFn = std::function<bool(const uint8_t* p, size_t n)>;

// Passes the video elementary stream of the PID to take, piece by piece as its packets carry it; FALSE from
// take stops the demultiplexer with Ts_Stopped. 0 or a TransportResult.
int ReadVideoElementaryStream(const std::string& strTs, int nPid, const TransportWriteFn& take,
                              std::string* pWhy = nullptr);

// Writes a transport stream into the sink: the input strTs with the pictures of its video PID replaced, one by
// one in coded order, by those of the elementary stream strVideoEs (same timestamps and key flags), the
// plan's audio streams copied as they stand, everything else left out. 0 or a TransportResult.
int RemuxTransportStream(const std::string& strTs, const std::string& strVideoEs, const TransportRemuxPlan& plan,
                         CByteSink& out, IReporter* pReporter, std::string* pWhy = nullptr);
// The same through a write function.
int RemuxTransportStream(const std::string& strTs, const std::string& strVideoEs, const TransportRemuxPlan& plan,
                         const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy = nullptr);
// The same with the new elementary stream read from a function as it is made (no file): it fills up to n bytes
// at p and gives how many, 0 at the end of the stream or -1 on a failure (the remux then fails).
using TransportReadFn = std::function<int(uint8_t* p, size_t n)>;
int RemuxTransportStream(const std::string& strTs, const TransportReadFn& readVideo, const TransportRemuxPlan& plan,
                         const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy = nullptr);
// An edit of the video elementary stream on its way through a remux: feed takes the stream's bytes in order as
// the packets are read, finish its end; each FALSE on a failure. The edit hands its output, in order, to the
// emit function it was made with: bytes of the input as they stand (bInput) or bytes it puts in before the
// input that follows. Output may lag behind the input by any number of pictures.
using TransportVideoEmitFn = std::function<bool(const uint8_t* p, size_t n, bool bInput)>;
struct TransportVideoEdit {
  std::function<bool(const uint8_t*, size_t)> feed;
  std::function<bool()> finish;
  // When set: told after each packet read how far into the input file the remux has read; FALSE stops it
  // with Ts_Stopped.
  std::function<bool(int64_t nRead, int64_t nSize)> read;
};
using TransportVideoEditFactory = std::function<TransportVideoEdit(TransportVideoEmitFn)>;

// RemuxTransportStream with the video's pictures made by an edit of the input's own video instead of read from
// a file: each video packet carries the edit's output for its input bytes (and what the edit put in before
// them), with the packet's timestamps and key flag. 0 or a TransportResult.
int RemuxTransportStreamEdited(const std::string& strTs, const TransportRemuxPlan& plan,
                               const TransportVideoEditFactory& makeEdit, const TransportWriteFn& write,
                               IReporter* pReporter, std::string* pWhy = nullptr);
