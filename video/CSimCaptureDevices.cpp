// Capture route names and the simulated capture cards.
#include "video/IVideoCaptureDevices.h"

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

std::vector<std::string> CSimCaptureDevices::Enumerate() {
  std::vector<std::string> names;
  for (const SimCaptureCard& c : m_cards) names.push_back(c.strName);
  return names;
}

bool CSimCaptureDevices::Open(int32_t nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_cards.size())) return false;
  m_nOpen = nIndex;
  m_nInput = 0;
  return true;
}

void CSimCaptureDevices::Close() {
  m_bStreaming = false;
  m_nOpen = -1;
}

std::vector<int32_t> CSimCaptureDevices::Inputs() const {
  return m_nOpen >= 0 ? m_cards[static_cast<size_t>(m_nOpen)].inputs : std::vector<int32_t>{};
}

bool CSimCaptureDevices::SelectInput(int32_t nInput) {
  if (m_nOpen < 0 || nInput < 0 || nInput >= static_cast<int32_t>(Inputs().size())) return false;
  m_nInput = nInput;
  return true;
}

bool CSimCaptureDevices::StartStreaming() {
  if (m_nOpen < 0) return false;
  if (!m_bStreaming) ++m_nStreamStarts;
  m_bStreaming = true;
  return true;
}

void CSimCaptureDevices::StopStreaming() { m_bStreaming = false; }

bool CSimCaptureDevices::GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) {
  if (!m_bStreaming) return false;
  *pWidth = 320;
  *pHeight = 240;
  // A flat colour per input, so a picture tells which input is routed.
  static constexpr uint32_t kColours[] = {0xFF2060A0u, 0xFFA06020u, 0xFF20A060u, 0xFF808080u};
  pPixels->assign(320 * 240, kColours[static_cast<size_t>(m_nInput) % 4]);
  return true;
}
