// Capture route names and the simulated capture cards.
#include "video/IVideoCaptureDevices.h"

#include <algorithm>

// The code names capture connectors and pixel formats, and simulates capture cards whose contents
// a test can supply. Open picks a card from m_cards by index, fills in missing formats and
// controls and selects the first input and format; the other device calls refuse or return empty
// lists while m_nOpen is negative. GetPicture needs StartStreaming first and paints a flat picture
// from the current format and input. Counters and a one-time refusal flag record and steer how the
// caller changes formats and starts the stream.
const char* CaptureConnectorName(int32_t nType) {
  switch (nType) {
    case kConnectorTuner: return "Video Tuner";
    case kConnectorComposite: return "Video Composite";
    case kConnectorSVideo: return "Video SVideo";
    case kConnectorRgb: return "Video RGB";
    case kConnectorYRYBY: return "Video YRYBY";
    case kConnectorSerialDigital: return "Video SerialDigital";
    case kConnectorParallelDigital: return "Video ParallelDigital";
    case kConnectorScsi: return "Video SCSI";
    case kConnectorAux: return "Video AUX";
    case kConnector1394: return "Video 1394";
    case kConnectorUsb: return "Video USB";
    case kConnectorDecoder: return "Video Decoder";
    case kConnectorEncoder: return "Video Encoder";
    case kConnectorAudioTuner: return "Audio Tuner";
    case kConnectorAudioLine: return "Audio Line";
    case kConnectorAudioMic: return "Audio Mic";
    case kConnectorAudioAesDigital: return "Audio AESDigital";
    case kConnectorAudioSpdifDigital: return "Audio SPDIFDigital";
    case kConnectorAudioScsi: return "Audio SCSI";
    case kConnectorAudioAux: return "Audio AUX";
    case kConnectorAudio1394: return "Audio 1394";
    case kConnectorAudioUsb: return "Audio USB";
    case kConnectorAudioDecoder: return "Audio Decoder";
    default: return "Unknown";
  }
}

// Reads the code from its lowest byte up, so 0x56595559 becomes "YUYV". Bytes outside printable
// ASCII turn into '?', whether char is signed or not, and the text has four characters in each
// case.
std::string FourccText(uint32_t nFourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((nFourcc >> (8 * i)) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

namespace {

// The inverse of FourccText: the first character lands in the lowest byte. The arguments must be
// ASCII, since a negative char would spread its sign bits over the other bytes.
constexpr uint32_t Fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// What a simulated card offers when the test gives nothing.
std::vector<CaptureFormat> DefaultFormats() {
  // The order matters: Open makes the first entry the current format, so a default card starts at
  // 640 x 480.
  return {{Fourcc('Y', 'U', 'Y', 'V'), "YUYV 4:2:2", 640, 480},
          {Fourcc('Y', 'U', 'Y', 'V'), "YUYV 4:2:2", 320, 240},
          {Fourcc('R', 'G', 'B', '3'), "24-bit RGB 8-8-8", 320, 240}};
}

std::vector<CaptureControl> DefaultControls() {
  CaptureControl brightness{0x00980900, "Brightness", CaptureControlKind::kInteger, 0, 255, 1, 128, 128, {}};
  // The switch is described as a range from 0 to 1, which lets SetControl clamp it like an
  // integer.
  CaptureControl awb{0x0098090c, "White Balance, Automatic", CaptureControlKind::kBoolean, 0, 1, 1, 1, 1, {}};
  CaptureControl plf{0x00980918, "Power Line Frequency", CaptureControlKind::kMenu, 0, 2, 1, 1, 1,
                     {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}};
  return {brightness, awb, plf};
}

}  // namespace

// Keeps the order of m_cards, so a name's place in the list is the index Open expects.
std::vector<std::string> CSimCaptureDevices::Enumerate() {
  std::vector<std::string> names;
  for (const SimCaptureCard& c : m_cards) names.push_back(c.strName);
  return names;
}

bool CSimCaptureDevices::Open(int32_t nIndex) {
  // A bad index changes nothing: a card that was open before stays open.
  if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_cards.size())) return false;
  m_nOpen = nIndex;
  m_nInput = 0;
  SimCaptureCard& card = Card();
  // Lists are filled in only where they are empty, so those a test supplied are kept.
  if (card.formats.empty()) card.formats = DefaultFormats();
  if (card.controls.empty()) card.controls = DefaultControls();
  m_format = card.formats.front();
  return true;
}

// The negative index is what marks the device as closed for the other methods.
void CSimCaptureDevices::Close() {
  m_bStreaming = false;
  m_nOpen = -1;
}

std::vector<int32_t> CSimCaptureDevices::Inputs() const {
  return m_nOpen >= 0 ? m_cards[static_cast<size_t>(m_nOpen)].inputs : std::vector<int32_t>{};
}

// nInput is a place in the Inputs() list, not a connector type. A card without inputs refuses
// every number.
bool CSimCaptureDevices::SelectInput(int32_t nInput) {
  if (m_nOpen < 0 || nInput < 0 || nInput >= static_cast<int32_t>(Inputs().size())) return false;
  m_nInput = nInput;
  return true;
}

bool CSimCaptureDevices::StartStreaming() {
  if (m_nOpen < 0) return false;
  // Counts real starts: a second call while the stream runs succeeds without raising the number.
  if (!m_bStreaming) ++m_nStreamStarts;
  m_bStreaming = true;
  return true;
}

void CSimCaptureDevices::StopStreaming() { m_bStreaming = false; }

bool CSimCaptureDevices::GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) {
  if (!m_bStreaming) return false;
  *pWidth = m_format.nWidth;
  *pHeight = m_format.nHeight;
  // A flat colour per input, so a picture tells which input is routed.
  static constexpr uint32_t kColours[] = {0xFF2060A0u, 0xFFA06020u, 0xFF20A060u, 0xFF808080u};
  // The colours repeat after four inputs, so input 5 looks like input 1. At 640 x 480 the vector
  // gets 307200 pixels.
  pPixels->assign(static_cast<size_t>(m_format.nWidth) * static_cast<size_t>(m_format.nHeight),
                  kColours[static_cast<size_t>(m_nInput) % 4]);
  return true;
}

std::vector<CaptureFormat> CSimCaptureDevices::Formats() const {
  return m_nOpen >= 0 ? Card().formats : std::vector<CaptureFormat>{};
}

bool CSimCaptureDevices::GetFormat(CaptureFormat* pFormat) const {
  if (m_nOpen < 0) return false;
  *pFormat = m_format;
  return true;
}

bool CSimCaptureDevices::SetFormat(const CaptureFormat& format) {
  if (m_nOpen < 0) return false;
  // Counted before the outcome is known, so refused and unknown formats requested during streaming
  // are included.
  if (m_bStreaming) ++m_nFormatsSetWhileStreaming;
  // The refusal works once: it clears its own flag, keeps the current format, and lets the next
  // request go through the normal search.
  if (m_bRefuseNextFormat) {
    m_bRefuseNextFormat = false;
    return false;
  }
  for (const CaptureFormat& f : Card().formats) {
    if (f.SameAs(format)) {
      // Stores the card's own entry rather than the caller's, so the current format is one the
      // card lists.
      m_format = f;
      return true;
    }
  }
  return false;
}

std::vector<CaptureControl> CSimCaptureDevices::Controls() const {
  return m_nOpen >= 0 ? Card().controls : std::vector<CaptureControl>{};
}

bool CSimCaptureDevices::SetControl(uint32_t nId, int32_t nValue) {
  if (m_nOpen < 0) return false;
  for (CaptureControl& c : Card().controls) {
    if (c.nId != nId) continue;
    if (c.kind == CaptureControlKind::kMenu) {
      // A menu value must be one of the listed entries; an unlisted one is refused and the old
      // value stays, since the nearest number could mean something unrelated.
      const bool known = std::any_of(c.menu.begin(), c.menu.end(), [&](const auto& m) { return m.first == nValue; });
      if (known) c.nValue = nValue;
      return known;
    }
    // Other kinds are pulled into range and still succeed: 300 for the default brightness becomes
    // 255.
    c.nValue = std::clamp(nValue, c.nMin, c.nMax);
    return true;
  }
  return false;
}
