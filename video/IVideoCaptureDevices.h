// The video capture devices the video control previews: enumeration, the inputs of a device (its routes,
// each named by its connector), selecting an input and running the preview. The system's V4L2 devices
// stand behind this interface; tests and machines without a capture card use the simulator.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Connector types of a capture input (the numbering of the routing table).
enum CaptureConnector : int32_t {
  kConnectorTuner = 1, kConnectorComposite = 2, kConnectorSVideo = 3, kConnectorRgb = 4, kConnectorYRYBY = 5,
  kConnectorSerialDigital = 6, kConnectorParallelDigital = 7, kConnectorScsi = 8, kConnectorAux = 9,
  kConnector1394 = 10, kConnectorUsb = 11, kConnectorDecoder = 12, kConnectorEncoder = 13,
  kConnectorAudioTuner = 4096, kConnectorAudioLine = 4097, kConnectorAudioMic = 4098,
  kConnectorAudioAesDigital = 4099, kConnectorAudioSpdifDigital = 4100, kConnectorAudioScsi = 4101,
  kConnectorAudioAux = 4102, kConnectorAudio1394 = 4103, kConnectorAudioUsb = 4104, kConnectorAudioDecoder = 4105
};

// The name of a route by the connector type of its input ("Video Composite", ..., "Unknown").
const char* CaptureConnectorName(int32_t nType);

// A picture format of the open device: its pixel format (a four-character code), name and size.
struct CaptureFormat {
  uint32_t nFourcc = 0;
  std::string strName;
  int32_t nWidth = 0, nHeight = 0;
  bool SameAs(const CaptureFormat& o) const { return nFourcc == o.nFourcc && nWidth == o.nWidth && nHeight == o.nHeight; }
};
// The four characters of a pixel format code ("YUYV").
std::string FourccText(uint32_t nFourcc);

// A setting of the open device (brightness, contrast, white balance, ...): a number in a range, a switch,
// or a choice from a menu of named values.
enum class CaptureControlKind { kInteger, kBoolean, kMenu };
struct CaptureControl {
  uint32_t nId = 0;
  std::string strName;
  CaptureControlKind kind = CaptureControlKind::kInteger;
  int32_t nMin = 0, nMax = 0, nStep = 1, nDefault = 0, nValue = 0;
  std::vector<std::pair<int32_t, std::string>> menu;  // kMenu: the values that exist and their names
};

class IVideoCaptureDevices {
public:
  virtual ~IVideoCaptureDevices() = default;
  // Friendly names of the devices, in enumeration order.
  virtual std::vector<std::string> Enumerate() = 0;
  // Opens device `index` for preview; FALSE when it cannot be opened.
  virtual bool Open(int32_t nIndex) = 0;
  virtual void Close() = 0;
  // The connector types of the open device's video inputs.
  virtual std::vector<int32_t> Inputs() const = 0;
  virtual bool SelectInput(int32_t nInput) = 0;
  virtual bool StartStreaming() = 0;
  virtual void StopStreaming() = 0;
  virtual bool IsStreaming() const = 0;
  // The last captured picture as 0xAARRGGBB pixels; FALSE when none has arrived.
  virtual bool GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) = 0;
  // The open device's picture formats and the current one; setting a format is done while not streaming,
  // FALSE when the device refuses it.
  virtual std::vector<CaptureFormat> Formats() const = 0;
  virtual bool GetFormat(CaptureFormat* pFormat) const = 0;
  virtual bool SetFormat(const CaptureFormat& format) = 0;
  // The open device's settings with their current values; a value is clamped to the range by the device.
  virtual std::vector<CaptureControl> Controls() const = 0;
  virtual bool SetControl(uint32_t nId, int32_t nValue) = 0;
};

// A capture card of the simulator: its name, the connectors of its inputs, and its formats and settings
// (empty: 640 x 480 and 320 x 240 YUYV and 320 x 240 RGB; a brightness, a switch and a menu).
struct SimCaptureCard {
  SimCaptureCard(std::string name, std::vector<int32_t> in, std::vector<CaptureFormat> f = {},
                 std::vector<CaptureControl> c = {})
      : strName(std::move(name)), inputs(std::move(in)), formats(std::move(f)), controls(std::move(c)) {}
  std::string strName;
  std::vector<int32_t> inputs;
  std::vector<CaptureFormat> formats;
  std::vector<CaptureControl> controls;
};

// The simulator: cards given by the test, pictures of a flat colour per input.
class CSimCaptureDevices final : public IVideoCaptureDevices {
public:
  explicit CSimCaptureDevices(std::vector<SimCaptureCard> cards) : m_cards(std::move(cards)) {}
  std::vector<std::string> Enumerate() override;
  bool Open(int32_t nIndex) override;
  void Close() override;
  std::vector<int32_t> Inputs() const override;
  bool SelectInput(int32_t nInput) override;
  bool StartStreaming() override;
  void StopStreaming() override;
  bool IsStreaming() const override { return m_bStreaming; }
  bool GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) override;
  std::vector<CaptureFormat> Formats() const override;
  bool GetFormat(CaptureFormat* pFormat) const override;
  bool SetFormat(const CaptureFormat& format) override;
  std::vector<CaptureControl> Controls() const override;
  bool SetControl(uint32_t nId, int32_t nValue) override;

  int32_t m_nOpen = -1;
  int32_t m_nInput = 0;
  int m_nStreamStarts = 0;
  // Tests: the next SetFormat fails as a driver would that cannot give the format.
  bool m_bRefuseNextFormat = false;
  int m_nFormatsSetWhileStreaming = 0;

private:
  SimCaptureCard& Card() { return m_cards[static_cast<size_t>(m_nOpen)]; }
  const SimCaptureCard& Card() const { return m_cards[static_cast<size_t>(m_nOpen)]; }
  std::vector<SimCaptureCard> m_cards;
  CaptureFormat m_format;
  bool m_bStreaming = false;
};

// The system's V4L2 capture devices (/dev/video*).
class CV4l2CaptureDevices final : public IVideoCaptureDevices {
public:
  ~CV4l2CaptureDevices() override { Close(); }
  std::vector<std::string> Enumerate() override;
  bool Open(int32_t nIndex) override;
  void Close() override;
  std::vector<int32_t> Inputs() const override { return m_inputs; }
  bool SelectInput(int32_t nInput) override;
  bool StartStreaming() override;
  void StopStreaming() override;
  bool IsStreaming() const override { return m_bStreaming; }
  bool GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) override;
  std::vector<CaptureFormat> Formats() const override;
  bool GetFormat(CaptureFormat* pFormat) const override;
  bool SetFormat(const CaptureFormat& format) override;
  std::vector<CaptureControl> Controls() const override;
  bool SetControl(uint32_t nId, int32_t nValue) override;

private:
  std::vector<std::string> m_paths;
  std::vector<int32_t> m_inputs;
  int m_fd = -1;
  bool m_bStreaming = false;
  int32_t m_nWidth = 0, m_nHeight = 0;
  uint32_t m_nFourcc = 0;
};
