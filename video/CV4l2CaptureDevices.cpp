// The system's V4L2 capture devices: /dev/video0 .. /dev/video63 that can capture video, their inputs
// (VIDIOC_ENUMINPUT, camera inputs counted as composite), and pictures read with read() in YUYV or RGB24.
#include "video/IVideoCaptureDevices.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int Ioctl(int fd, unsigned long req, void* arg) {
  int r;
  do {
    r = ioctl(fd, req, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

uint32_t Pack(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

std::vector<std::string> CV4l2CaptureDevices::Enumerate() {
  std::vector<std::string> names;
  m_paths.clear();
  for (int i = 0; i < 64; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (caps & V4L2_CAP_VIDEO_CAPTURE) {
        names.emplace_back(reinterpret_cast<const char*>(cap.card),
                           strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        m_paths.push_back(path);
      }
    }
    close(fd);
  }
  return names;
}

bool CV4l2CaptureDevices::Open(int32_t nIndex) {
  Close();
  if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_paths.size())) return false;
  m_fd = open(m_paths[static_cast<size_t>(nIndex)].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) return false;
  m_inputs.clear();
  for (uint32_t i = 0; i < 32; ++i) {
    v4l2_input in{};
    in.index = i;
    if (Ioctl(m_fd, VIDIOC_ENUMINPUT, &in) < 0) break;
    m_inputs.push_back(in.type == V4L2_INPUT_TYPE_TUNER ? kConnectorTuner : kConnectorComposite);
  }
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = 640;
  fmt.fmt.pix.height = 480;
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0 && Ioctl(m_fd, VIDIOC_G_FMT, &fmt) < 0) {
    Close();
    return false;
  }
  m_nWidth = static_cast<int32_t>(fmt.fmt.pix.width);
  m_nHeight = static_cast<int32_t>(fmt.fmt.pix.height);
  m_nFourcc = fmt.fmt.pix.pixelformat;
  return true;
}

void CV4l2CaptureDevices::Close() {
  StopStreaming();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_inputs.clear();
}

bool CV4l2CaptureDevices::SelectInput(int32_t nInput) {
  if (m_fd < 0) return false;
  int in = nInput;
  return Ioctl(m_fd, VIDIOC_S_INPUT, &in) == 0;
}

bool CV4l2CaptureDevices::StartStreaming() {
  if (m_fd < 0) return false;
  m_bStreaming = true;
  return true;
}

void CV4l2CaptureDevices::StopStreaming() { m_bStreaming = false; }

bool CV4l2CaptureDevices::GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) {
  if (m_fd < 0 || !m_bStreaming || m_nWidth <= 0 || m_nHeight <= 0) return false;
  const size_t bpp = m_nFourcc == V4L2_PIX_FMT_RGB24 ? 3 : 2;
  std::vector<uint8_t> buf(static_cast<size_t>(m_nWidth) * m_nHeight * bpp);
  const ssize_t got = read(m_fd, buf.data(), buf.size());
  if (got < static_cast<ssize_t>(buf.size())) return false;
  pPixels->resize(static_cast<size_t>(m_nWidth) * m_nHeight);
  if (m_nFourcc == V4L2_PIX_FMT_RGB24) {
    for (size_t i = 0; i < pPixels->size(); ++i) (*pPixels)[i] = Pack(buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]);
  } else if (m_nFourcc == V4L2_PIX_FMT_YUYV) {
    for (size_t i = 0; i + 1 < pPixels->size(); i += 2) {
      const int y0 = buf[2 * i] - 16, u = buf[2 * i + 1] - 128, y1 = buf[2 * i + 2] - 16, v = buf[2 * i + 3] - 128;
      auto rgb = [&](int y) { return Pack((298 * y + 409 * v + 128) >> 8, (298 * y - 100 * u - 208 * v + 128) >> 8,
                                          (298 * y + 516 * u + 128) >> 8); };
      (*pPixels)[i] = rgb(y0);
      (*pPixels)[i + 1] = rgb(y1);
    }
  } else {
    return false;
  }
  *pWidth = m_nWidth;
  *pHeight = m_nHeight;
  return true;
}
