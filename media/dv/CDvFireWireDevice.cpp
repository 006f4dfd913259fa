// The DV deck on the IEEE 1394 bus (see CDvFireWireDevice.h).
#include "media/dv/CDvFireWireDevice.h"

#include <poll.h>

#include <cstring>

extern "C" {
#include <libavc1394/avc1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>
}

#include "media/dv/DvDif.h"
#include "media/dv/DvRemux.h"

namespace {

// The library takes plain C functions, so the device travels as the last argument, set to this
// when the receiver was made. The device must therefore stay at its address while a receiver or
// transmitter exists.
int FrameCallback(unsigned char* data, int len, int complete, void* p) {
  return static_cast<CDvFireWireDevice*>(p)->OnFrame(data, len, complete);
}

// Passes the request on in the same way; the third argument isn't used.
int TransmitCallback(unsigned char* data, int blocks, unsigned int, void* p) {
  return static_cast<CDvFireWireDevice*>(p)->OnTransmit(data, blocks);
}

}  // namespace

// Holds the bus handle, the plug connection and the transfer of one job. The receiver belongs to a
// capture and the transmitter to a play-out, and Run and Pause pick the direction by which one is
// set.
struct CDvFireWireDevice::Impl {
  raw1394handle_t handle = nullptr;
  nodeid_t node = 0;
  bool bBound = false;
  int channel = -1, oplug = -1, iplug = -1, bandwidth = 0;
  bool bConnected = false;
  iec61883_dv_fb_t receiver = nullptr;
  iec61883_dv_t transmitter = nullptr;
  std::unique_ptr<CPrivateTempFolder> work;
  std::FILE* file = nullptr;
  std::string strOutput;
  bool bCapture = false, bPal = false, bEnded = false, bFailed = false;
  int64_t frames = 0;
  // The play-out's current frame, its read position and its size. A position equal to the size
  // means the buffer is used up.
  std::vector<unsigned char> frame;
  size_t frameAt = 0, frameSize = 0;

  ~Impl() { Close(); }
  // The streams go first, then the connection, then the handle, because the first two still need
  // the handle. Each member is reset, so a second call does nothing; TearDown and the destructor
  // both come here. The work folder is left alone, as a capture is still to be copied from it.
  void Close() {
    if (receiver) iec61883_dv_fb_close(receiver);
    if (transmitter) iec61883_dv_close(transmitter);
    receiver = nullptr;
    transmitter = nullptr;
    if (bConnected && handle) {
      // The sending side is named first, as in the connect call: the deck for a capture, this
      // computer for a play-out.
      if (bCapture) iec61883_cmp_disconnect(handle, node, oplug, raw1394_get_local_id(handle), iplug, channel, bandwidth);
      else iec61883_cmp_disconnect(handle, raw1394_get_local_id(handle), oplug, node, iplug, channel, bandwidth);
    }
    bConnected = false;
    if (file) std::fclose(file);
    file = nullptr;
    if (handle) raw1394_destroy_handle(handle);
    handle = nullptr;
  }
};

CDvFireWireDevice::CDvFireWireDevice() : m_p(std::make_unique<Impl>()) {}
CDvFireWireDevice::~CDvFireWireDevice() { TearDown(); }

// False means that the bus can't be reached; a bus without a deck gives true and an empty list.
// The name is fixed, so the search ends at the first deck and lists it once.
bool CDvFireWireDevice::ListDevices(std::vector<std::string>& names) {
  names.clear();
  raw1394handle_t h = raw1394_new_handle();
  if (!h) return false;
  raw1394_portinfo ports[16];
  const int n = raw1394_get_port_info(h, ports, 16);
  for (int port = 0; port < n && port < 16; ++port) {
    if (raw1394_set_port(h, port) < 0) continue;
    const int nodes = raw1394_get_nodecount(h);
    for (int i = 0; i < nodes; ++i) {
      // 0xFFC0 addresses the local bus and the low six bits the node, so node 2 is 0xFFC2.
      if (avc1394_check_subunit_type(h, static_cast<nodeid_t>(0xFFC0 | i), AVC1394_SUBUNIT_TYPE_VCR)) {
        names.push_back(kDvDeviceName);
        break;
      }
    }
    if (!names.empty()) break;
  }
  raw1394_destroy_handle(h);
  return true;
}

// Searches ports and nodes in the same order as ListDevices, so it finds the deck that was listed.
// The handle stays set to that port for the later transfers.
bool CDvFireWireDevice::Bind(const std::string& strName) {
  if (strName != kDvDeviceName) return false;
  Impl& d = *m_p;
  d.Close();
  d.handle = raw1394_new_handle();
  if (!d.handle) return false;
  raw1394_portinfo ports[16];
  const int n = raw1394_get_port_info(d.handle, ports, 16);
  for (int port = 0; port < n && port < 16; ++port) {
    if (raw1394_set_port(d.handle, port) < 0) continue;
    for (int i = 0; i < raw1394_get_nodecount(d.handle); ++i) {
      const nodeid_t node = static_cast<nodeid_t>(0xFFC0 | i);
      if (avc1394_check_subunit_type(d.handle, node, AVC1394_SUBUNIT_TYPE_VCR)) {
        d.node = node;
        d.bBound = true;
        return true;
      }
    }
  }
  d.Close();
  return false;
}

// An empty string means success, else the text is the message to show. What was opened before a
// failure stays in the Impl until TearDown or Bind closes it. No frame moves before Run.
std::string CDvFireWireDevice::BuildCapture(const std::string& strPath, bool bPreview, bool* pPreviewFailed) {
  Impl& d = *m_p;
  if (pPreviewFailed) *pPreviewFailed = bPreview;  // no preview window on this backend
  if (!d.bBound) return "Error: can't initialize the DirectX MSDV driver.";
  d.work = std::make_unique<CPrivateTempFolder>();
  // The order of the tests matters: the folder must exist before a file can be opened in it.
  if (strPath.empty() || !d.work->Create(m_strTempFolder) || !(d.file = std::fopen(d.work->File("capture.dv").c_str(), "wb")))
    return "Error: can't setup a DirectX file writer for the specified video output file.";
  d.oplug = d.iplug = -1;
  d.channel = iec61883_cmp_connect(d.handle, d.node, &d.oplug, raw1394_get_local_id(d.handle), &d.iplug, &d.bandwidth);
  // Kept apart from the channel, which gets a value even without a connection, so that Close
  // disconnects only what was connected.
  d.bConnected = d.channel >= 0;
  if (d.channel < 0) d.channel = 63;  // a device without plugs broadcasts on channel 63
  d.receiver = iec61883_dv_fb_init(d.handle, FrameCallback, this);
  if (!d.receiver) return "Error: can't connect the DV input device to the output file writer.";
  d.strOutput = strPath;
  d.bCapture = true;
  d.frames = 0;
  d.bEnded = d.bFailed = false;
  return {};
}

// Converts the input to raw DV in the work folder first, then takes the video system and the
// length from that file before the transmitter is made for it.
std::string CDvFireWireDevice::BuildPrint(const std::string& strPath) {
  Impl& d = *m_p;
  if (!d.bBound) return "Error: can't initialize the DirectX MSDV driver.";
  d.work = std::make_unique<CPrivateTempFolder>();
  if (!d.work->Create(m_strTempFolder)) return "Error accessing DirectX (can't create a filter graph).";
  const std::string raw = d.work->File("print.dv");
  std::string why;
  if (!RemuxToRawDv(strPath, raw, &why))
    return "Error: can't connect the DirectX AVI Splitter filter to the DirectX DV Muxer filter.\n\n"
           "This file is not a DV format file or it is an unsupported DV format file.\n\n"
           "This file cannot be printed to tape.";
  d.file = std::fopen(raw.c_str(), "rb");
  if (!d.file) return "Error: DirectX can't open the specified input video file.";
  unsigned char header[4] = {};
  if (std::fread(header, 1, 4, d.file) != 4) return "Error: can't find the video output pin of the DirectX source filter.";
  std::fseek(d.file, 0, SEEK_END);
  const long size = std::ftell(d.file);
  std::rewind(d.file);
  // The top bit of the fourth byte is set for 625-line video: 0xBF means PAL and 0x3F means 525
  // lines.
  d.bPal = (header[3] & 0x80) != 0;
  d.frameSize = d.bPal ? dv::kFrameSize625 : dv::kFrameSize525;
  // Counted in units of 100 ns, 40 ms a frame for PAL. The division drops a partial last frame;
  // 250 whole PAL frames give 100,000,000, which is 10 seconds.
  m_nDuration = static_cast<int64_t>(size / static_cast<long>(d.frameSize)) * (d.bPal ? 400000 : 333667);
  d.oplug = d.iplug = -1;
  d.channel = iec61883_cmp_connect(d.handle, raw1394_get_local_id(d.handle), &d.oplug, d.node, &d.iplug, &d.bandwidth);
  d.bConnected = d.channel >= 0;
  if (d.channel < 0) d.channel = 63;
  d.transmitter = iec61883_dv_xmit_init(d.handle, d.bPal ? 1 : 0, TransmitCallback, this);
  if (!d.transmitter) return "Error: can't connect the DirectX DV Muxer filter to the DirectX MSDV filter.";
  d.bCapture = false;
  d.frames = 0;
  d.frame.assign(d.frameSize, 0);
  // Marks the empty buffer as used up, so the first transmit request reads a frame from the file.
  d.frameAt = d.frameSize;
  d.bEnded = d.bFailed = false;
  return {};
}

// Also resumes after Pause, since the file, the frame count and the buffer position are untouched
// by it. With neither direction built it returns false and the state stays as it was.
bool CDvFireWireDevice::Run() {
  Impl& d = *m_p;
  const int r = d.receiver ? iec61883_dv_fb_start(d.receiver, d.channel)
                : d.transmitter ? iec61883_dv_xmit_start(d.transmitter, d.channel) : -1;
  if (r < 0) return false;
  m_state = DvGraphState::Running;
  return true;
}

bool CDvFireWireDevice::Pause() {
  Impl& d = *m_p;
  if (d.receiver) iec61883_dv_fb_stop(d.receiver);
  else if (d.transmitter) iec61883_dv_xmit_stop(d.transmitter);
  else return false;
  m_state = DvGraphState::Paused;
  return true;
}

// The transfer halts, but the file and the connection stay open until TearDown.
void CDvFireWireDevice::Stop() {
  if (m_state == DvGraphState::Running) Pause();
  m_state = DvGraphState::Stopped;
}

// Counts frames written in a capture and frames read from the file in a play-out, where the last
// one may still be on its way out.
int64_t CDvFireWireDevice::Position() { return m_p->frames * (m_p->bPal ? 400000 : 333667); }

// This call drives the transfer: the library runs the callbacks from inside the loop call, so
// frames move only while the caller keeps coming back here. After a timeout the flags are still
// checked.
DvGraphEvent CDvFireWireDevice::WaitEvent(int nMs) {
  Impl& d = *m_p;
  if (m_state != DvGraphState::Running || !d.handle) return DvGraphEvent::None;
  pollfd pfd{raw1394_get_fd(d.handle), POLLIN | POLLPRI, 0};
  if (poll(&pfd, 1, nMs) > 0 && raw1394_loop_iterate(d.handle) < 0) return DvGraphEvent::ErrorAbort;
  if (d.bFailed) return DvGraphEvent::ErrorAbort;
  return d.bEnded ? DvGraphEvent::Complete : DvGraphEvent::None;
}

int CDvFireWireDevice::OnFrame(const unsigned char* pData, int nLength, int bComplete) {
  Impl& d = *m_p;
  if (!bComplete || nLength <= 0) return 0;  // a frame with lost packets is left out
  // The first complete frame decides the video system; until then Position is 0 with either frame
  // time.
  if (d.frames == 0) d.bPal = (pData[3] & 0x80) != 0;
  // The flag carries the failure to WaitEvent, which reports it as an abort.
  if (std::fwrite(pData, 1, static_cast<size_t>(nLength), d.file) != static_cast<size_t>(nLength)) {
    d.bFailed = true;
    return -1;
  }
  ++d.frames;
  return 0;
}

int CDvFireWireDevice::OnTransmit(unsigned char* pData, int nBlocks) {
  Impl& d = *m_p;
  const size_t want = static_cast<size_t>(nBlocks) * dv::kBlockSize;
  // A request may cross a frame boundary. With 480 bytes wanted and 160 left in the frame, the
  // first pass copies 160 and the second reads the next frame and copies 320.
  for (size_t done = 0; done < want;) {
    if (d.frameAt >= d.frameSize) {
      // A short read is the end of the play-out, so a partial last frame isn't sent. WaitEvent
      // then reports Complete.
      if (std::fread(d.frame.data(), 1, d.frameSize, d.file) != d.frameSize) {
        d.bEnded = true;
        return -1;
      }
      d.frameAt = 0;
      ++d.frames;
    }
    const size_t take = std::min(want - done, d.frameSize - d.frameAt);
    std::memcpy(pData + done, d.frame.data() + d.frameAt, take);
    d.frameAt += take;
    done += take;
  }
  return 0;
}

void CDvFireWireDevice::TearDown() {
  Impl& d = *m_p;
  // Must be worked out before Close, which clears the file pointer. A capture without a single
  // frame writes no output file.
  const bool bCaptured = d.bCapture && d.file && d.frames > 0;
  const std::string work = d.work ? d.work->File("capture.dv") : std::string();
  d.Close();  // the work file is complete once closed
  if (bCaptured) {
    std::string why;
    RemuxDvToAvi(work, d.strOutput, &why);
  }
  // Released after the copy, which reads the work file in this folder.
  d.work.reset();
  d.bBound = d.bCapture = false;
  m_state = DvGraphState::Stopped;
  m_nDuration = 0;
}
