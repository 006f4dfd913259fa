// The video capture devices the video control previews: enumeration, the inputs of a device (its routes,
// each named by its connector), selecting an input and running the preview. The system's V4L2 devices
// stand behind this interface; tests and machines without a capture card use the simulator.
#pragma once

#include <cstdint>
#include <string>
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
};

// A capture card of the simulator: its name and the connectors of its inputs.
struct SimCaptureCard {
  std::string strName;
  std::vector<int32_t> inputs;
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

  int32_t m_nOpen = -1;
  int32_t m_nInput = 0;
  int m_nStreamStarts = 0;

private:
  std::vector<SimCaptureCard> m_cards;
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

private:
  std::vector<std::string> m_paths;
  std::vector<int32_t> m_inputs;
  int m_fd = -1;
  bool m_bStreaming = false;
  int32_t m_nWidth = 0, m_nHeight = 0;
  uint32_t m_nFourcc = 0;
};
