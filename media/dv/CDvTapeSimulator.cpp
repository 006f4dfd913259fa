// The simulated DV deck (see CDvTapeSimulator.h).
#include "media/dv/CDvTapeSimulator.h"

#include <fstream>
#include <iterator>

#include "media/dv/DvDif.h"
#include "media/dv/DvRemux.h"
#include "platform/ByteIO.h"

namespace {

// A file that can't be opened gives an empty string, which FrameSizeOf then turns into size 0.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The frame size of raw DV bytes (0 when they hold no frame), and the number of whole frames.
size_t FrameSizeOf(const std::string& bytes, size_t* pFrames) {
  dv::CDvMemoryInput in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  dv::CDvFrameWalker w(in, nullptr);
  *pFrames = 0;
  if (!w.Allocate()) return 0;
  // Stops at the end or at a cut frame, so a partial last frame isn't counted. Other steps that
  // aren't frames are passed over.
  for (dv::DvStep s; (s = w.Next()) != dv::DvStep::End && s != dv::DvStep::CutFrame;) {
    if (s != dv::DvStep::Frame) continue;
    ++*pFrames;
    w.ConsumeFrame();
  }
  return *pFrames ? w.FrameSize() : 0;
}

}  // namespace

CDvTapeSimulator::CDvTapeSimulator() = default;
CDvTapeSimulator::~CDvTapeSimulator() { TearDown(); }

// This and the other control calls log their name before anything can fail, so the log holds
// failed calls too.
bool CDvTapeSimulator::ListDevices(std::vector<std::string>& names) {
  m_calls.push_back("List");
  if (m_bListFails) return false;
  names = m_names;
  return true;
}

bool CDvTapeSimulator::Bind(const std::string& strName) {
  m_calls.push_back("Bind");
  m_bBound = !m_bBindFails && strName == kDvDeviceName;
  return m_bBound;
}

// Loads the whole tape file into memory and finds its frame size; an empty or frameless tape is
// reported as a failed connection. The mode is set after the last check, and Run needs it.
std::string CDvTapeSimulator::BuildCapture(const std::string& strPath, bool bPreview, bool* pPreviewFailed) {
  m_calls.push_back("BuildCapture");
  m_pWork = std::make_unique<CPrivateTempFolder>();
  if (strPath.empty() || !m_pWork->Create(m_strTempFolder))
    return "Error: can't setup a DirectX file writer for the specified video output file.";
  m_strSource = ReadFile(m_strTape);
  m_nFrameSize = FrameSizeOf(m_strSource, &m_nFrames);
  if (m_nFrameSize == 0) return "Error: can't connect the DV input device to the output file writer.";
  if (pPreviewFailed) *pPreviewFailed = bPreview && m_bPreviewFails;
  m_strOutput = strPath;
  m_mode = Mode::Capture;
  m_nFrameTime = m_nFrameSize == dv::kFrameSize625 ? 400000 : 333667;
  m_nPosition = 0;
  m_nFramesMoved = 0;
  m_strCaptured.clear();
  return {};
}

std::string CDvTapeSimulator::BuildPrint(const std::string& strPath) {
  m_calls.push_back("BuildPrint");
  m_pWork = std::make_unique<CPrivateTempFolder>();
  if (!m_pWork->Create(m_strTempFolder)) return "Error accessing DirectX (can't create a filter graph).";
  // Opened just to tell a missing file from one that isn't DV, which get different messages.
  std::ifstream probe(strPath, std::ios::binary);
  if (!probe) return "Error: DirectX can't open the specified input video file.";
  const std::string work = m_pWork->File("print.dv");
  std::string why;
  if (!RemuxToRawDv(strPath, work, &why))
    return "Error: can't connect the DirectX AVI Splitter filter to the DirectX DV Muxer filter.\n\n"
           "This file is not a DV format file or it is an unsupported DV format file.\n\n"
           "This file cannot be printed to tape.";
  // From here on the frames come from memory, cut by position and frame size.
  m_strSource = ReadFile(work);
  m_nFrameSize = FrameSizeOf(m_strSource, &m_nFrames);
  if (m_nFrameSize == 0) return "Error: can't find the video output pin of the DirectX source filter.";
  m_mode = Mode::Print;
  m_nFrameTime = m_nFrameSize == dv::kFrameSize625 ? 400000 : 333667;
  m_nPosition = 0;
  m_nFramesMoved = 0;
  return {};
}

bool CDvTapeSimulator::Run() {
  m_calls.push_back("Run");
  if (m_mode == Mode::None) return false;
  m_state = DvGraphState::Running;
  return true;
}

bool CDvTapeSimulator::Pause() {
  m_calls.push_back("Pause");
  if (m_mode == Mode::None) return false;
  m_state = DvGraphState::Paused;
  return true;
}

void CDvTapeSimulator::Stop() {
  m_calls.push_back("Stop");
  m_state = DvGraphState::Stopped;
}

// With m_bStopsByItself set, the query itself changes the state: the first call after Run finds
// the deck stopped.
DvGraphState CDvTapeSimulator::State() {
  if (m_bStopsByItself && m_state == DvGraphState::Running) m_state = DvGraphState::Stopped;
  return m_state;
}

int64_t CDvTapeSimulator::Duration() {
  return m_bZeroDuration || m_mode != Mode::Print ? 0 : static_cast<int64_t>(m_nFrames) * m_nFrameTime;
}

// Moves the frames that the simulated clock has passed and that haven't moved yet. With a frame
// time of 400000, a position of 1,000,000 makes 2 frames due, and the third follows at 1,200,000.
void CDvTapeSimulator::MoveFrames() {
  const size_t due = static_cast<size_t>(m_nPosition / m_nFrameTime);
  for (; m_nFramesMoved < due && m_nFramesMoved < m_nFrames; ++m_nFramesMoved) {
    // Relies on whole frames lying back to back from the start of the source.
    const std::string frame = m_strSource.substr(m_nFramesMoved * m_nFrameSize, m_nFrameSize);
    (m_mode == Mode::Capture ? m_strCaptured : m_strRecorded) += frame;
  }
}

// Nothing waits here: the clock jumps ahead by nMs at once, in units of 100 ns. At 333667 a frame,
// a first call with 33 ms reaches 330,000 and moves nothing; the second reaches 660,000 and moves
// one frame.
DvGraphEvent CDvTapeSimulator::WaitEvent(int nMs) {
  if (m_state != DvGraphState::Running) return DvGraphEvent::None;
  m_nPosition += static_cast<int64_t>(nMs) * 10000;
  MoveFrames();
  return m_nFramesMoved >= m_nFrames ? DvGraphEvent::Complete : DvGraphEvent::None;
}

// A second call writes nothing, because the mode is reset and the captured bytes are cleared.
// m_strRecorded is kept, so the printed frames can still be read afterwards.
void CDvTapeSimulator::TearDown() {
  if (m_mode == Mode::Capture && m_pWork && m_pWork->IsCreated() && !m_strCaptured.empty()) {
    const std::string work = m_pWork->File("capture.dv");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the copy below reads it.
    std::ofstream(work, std::ios::binary).write(m_strCaptured.data(), static_cast<std::streamsize>(m_strCaptured.size()));
    std::string why;
    RemuxDvToAvi(work, m_strOutput, &why);
  }
  m_mode = Mode::None;
  m_state = DvGraphState::Stopped;
  m_pWork.reset();
  m_strCaptured.clear();
  m_bBound = false;
}
