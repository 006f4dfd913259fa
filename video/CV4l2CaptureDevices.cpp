// The system's V4L2 capture devices: /dev/video0 .. /dev/video63 that can capture video, their inputs
// (VIDIOC_ENUMINPUT, camera inputs counted as composite), and pictures read with read() in YUYV or RGB24.
// The formats offered are those two pixel formats in the sizes the driver lists; the settings are the
// driver's integer, switch and menu controls.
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

// The code drives V4L2 capture nodes through ioctl and read and hands out pictures as opaque ARGB
// pixels. Enumerate must run before Open, because it builds the path list that Open's index refers
// to. Open and SetFormat store the size and pixel format the driver reports back, and GetPicture
// sizes its buffer and chooses its conversion from them. Device requests go through this wrapper,
// which repeats a call that a signal interrupted, so callers see real failures only.
int Ioctl(int fd, unsigned long req, void* arg) {
  int r;
  do {
    r = ioctl(fd, req, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Clamps because the YUV arithmetic overshoots: a luma byte of 255 with neutral chroma works out
// at 278 and must become 255 instead of spilling into the next channel.
uint32_t Pack(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

std::vector<std::string> CV4l2CaptureDevices::Enumerate() {
  std::vector<std::string> names;
  // The paths are rebuilt together with the names, one for one, so an index from an earlier call
  // may now mean another device.
  m_paths.clear();
  for (int i = 0; i < 64; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      // One piece of hardware can have several nodes. The capabilities field covers them all,
      // while device_caps, when present, describes just the node opened here, so nodes that do not
      // capture video are left out.
      const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (caps & V4L2_CAP_VIDEO_CAPTURE) {
        // The length is bounded by the field's size, so the name needs no terminating zero.
        names.emplace_back(reinterpret_cast<const char*>(cap.card),
                           strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        m_paths.push_back(path);
      }
    }
    close(fd);
  }
  return names;
}

// The previous device is closed first, so a failed call leaves nothing open.
bool CV4l2CaptureDevices::Open(int32_t nIndex) {
  Close();
  if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_paths.size())) return false;
  m_fd = open(m_paths[static_cast<size_t>(nIndex)].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) return false;
  m_inputs.clear();
  for (uint32_t i = 0; i < 32; ++i) {
    v4l2_input in{};
    in.index = i;
    // The driver rejects the first index past its last input, which ends the list. Entries stay in
    // driver order, so a place in m_inputs is also the number SelectInput passes on.
    if (Ioctl(m_fd, VIDIOC_ENUMINPUT, &in) < 0) break;
    m_inputs.push_back(in.type == V4L2_INPUT_TYPE_TUNER ? kConnectorTuner : kConnectorComposite);
  }
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = 640;
  fmt.fmt.pix.height = 480;
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  // S_FMT is a request: the driver writes what it really chose into fmt. If it refuses altogether,
  // the format already in force is read instead, and the open fails only when that fails too.
  if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0 && Ioctl(m_fd, VIDIOC_G_FMT, &fmt) < 0) {
    Close();
    return false;
  }
  m_nWidth = static_cast<int32_t>(fmt.fmt.pix.width);
  m_nHeight = static_cast<int32_t>(fmt.fmt.pix.height);
  m_nFourcc = fmt.fmt.pix.pixelformat;
  return true;
}

// Can be called on a closed device. The paths are kept, so the same index can be opened again
// without a new Enumerate.
void CV4l2CaptureDevices::Close() {
  StopStreaming();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_inputs.clear();
}

bool CV4l2CaptureDevices::SelectInput(int32_t nInput) {
  if (m_fd < 0) return false;
  // The request takes a pointer to an int that the driver may write to, hence the local copy. The
  // range check is left to the driver.
  int in = nInput;
  return Ioctl(m_fd, VIDIOC_S_INPUT, &in) == 0;
}

bool CV4l2CaptureDevices::StartStreaming() {
  if (m_fd < 0) return false;
  // Only permits GetPicture to read; pictures come through read(), so no buffers are queued here.
  m_bStreaming = true;
  return true;
}

void CV4l2CaptureDevices::StopStreaming() { m_bStreaming = false; }

bool CV4l2CaptureDevices::GetPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight) {
  if (m_fd < 0 || !m_bStreaming || m_nWidth <= 0 || m_nHeight <= 0) return false;
  // RGB24 takes 3 bytes a pixel and YUYV 2, so a 640 x 480 YUYV picture needs 614400 bytes.
  const size_t bpp = m_nFourcc == V4L2_PIX_FMT_RGB24 ? 3 : 2;
  std::vector<uint8_t> buf(static_cast<size_t>(m_nWidth) * m_nHeight * bpp);
  const ssize_t got = read(m_fd, buf.data(), buf.size());
  // The device is non-blocking, so read returns -1 when no picture is ready. The signed comparison
  // catches that as well as a partial picture, and the caller's outputs are still untouched.
  if (got < static_cast<ssize_t>(buf.size())) return false;
  pPixels->resize(static_cast<size_t>(m_nWidth) * m_nHeight);
  if (m_nFourcc == V4L2_PIX_FMT_RGB24) {
    for (size_t i = 0; i < pPixels->size(); ++i) (*pPixels)[i] = Pack(buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]);
  } else if (m_nFourcc == V4L2_PIX_FMT_YUYV) {
    for (size_t i = 0; i + 1 < pPixels->size(); i += 2) {
      // Four bytes hold two pixels that have their own luma and share u and v: pixels 2 and 3 come
      // from bytes 4 to 7. The offsets remove the black level of 16 and the chroma midpoint of
      // 128.
      const int y0 = buf[2 * i] - 16, u = buf[2 * i + 1] - 128, y1 = buf[2 * i + 2] - 16, v = buf[2 * i + 3] - 128;
      // Fixed-point video-range conversion with factors scaled by 256; adding 128 rounds before
      // the shift. With neutral chroma, luma 16 gives 0 and luma 235 gives (298 * 219 + 128) >> 8
      // = 255.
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

namespace {

// The sizes a driver offers for a pixel format: its discrete sizes, or the common sizes inside a stepwise
// range; at most 32.
std::vector<std::pair<int32_t, int32_t>> FrameSizes(int fd, uint32_t nFourcc) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (uint32_t i = 0; i < 32; ++i) {
    v4l2_frmsizeenum fs{};
    fs.index = i;
    fs.pixel_format = nFourcc;
    // Ends the list after the last size, or at once when the driver cannot list sizes; the result
    // is then empty and Formats deals with it.
    if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) < 0) break;
    if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.emplace_back(static_cast<int32_t>(fs.discrete.width), static_cast<int32_t>(fs.discrete.height));
      continue;
    }
    static constexpr std::pair<int32_t, int32_t> kCommon[] = {{320, 240}, {640, 480}, {720, 480}, {720, 576},
                                                              {1280, 720}, {1920, 1080}};
    // A range from 160 x 120 to 1280 x 720 yields the first five sizes and drops 1920 x 1080.
    for (const auto& [w, h] : kCommon) {
      if (static_cast<uint32_t>(w) >= fs.stepwise.min_width && static_cast<uint32_t>(w) <= fs.stepwise.max_width &&
          static_cast<uint32_t>(h) >= fs.stepwise.min_height && static_cast<uint32_t>(h) <= fs.stepwise.max_height)
        sizes.emplace_back(w, h);
    }
    // A stepwise or continuous answer describes the whole range in one entry, so there is no next
    // index to ask for.
    break;
  }
  return sizes;
}

}  // namespace

std::vector<CaptureFormat> CV4l2CaptureDevices::Formats() const {
  std::vector<CaptureFormat> formats;
  if (m_fd < 0) return formats;
  for (uint32_t i = 0; i < 64; ++i) {
    v4l2_fmtdesc d{};
    d.index = i;
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(m_fd, VIDIOC_ENUM_FMT, &d) < 0) break;
    // Only what the preview can show.
    if (d.pixelformat != V4L2_PIX_FMT_YUYV && d.pixelformat != V4L2_PIX_FMT_RGB24) continue;
    const std::string name(reinterpret_cast<const char*>(d.description),
                           strnlen(reinterpret_cast<const char*>(d.description), sizeof d.description));
    auto sizes = FrameSizes(m_fd, d.pixelformat);
    // Without a size list the current size is offered, so the pixel format does not vanish from
    // the choices.
    if (sizes.empty()) sizes.emplace_back(m_nWidth, m_nHeight);
    for (const auto& [w, h] : sizes) formats.push_back({d.pixelformat, name, w, h});
  }
  return formats;
}

bool CV4l2CaptureDevices::GetFormat(CaptureFormat* pFormat) const {
  if (m_fd < 0) return false;
  pFormat->nFourcc = m_nFourcc;
  // The name here is the four-character code, whereas Formats gives the driver's description, so
  // the two names should not be compared.
  pFormat->strName = FourccText(m_nFourcc);
  pFormat->nWidth = m_nWidth;
  pFormat->nHeight = m_nHeight;
  return true;
}

// Success means the driver took exactly what was asked. False may still mean a changed device: if
// 720 x 576 is requested and the driver settles on 640 x 480, the members hold 640 x 480 and the
// call reports failure.
bool CV4l2CaptureDevices::SetFormat(const CaptureFormat& format) {
  if (m_fd < 0 || format.nWidth <= 0 || format.nHeight <= 0) return false;
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = static_cast<uint32_t>(format.nWidth);
  fmt.fmt.pix.height = static_cast<uint32_t>(format.nHeight);
  fmt.fmt.pix.pixelformat = format.nFourcc;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0) return false;
  // The driver may have chosen another format: the preview follows what it has.
  m_nWidth = static_cast<int32_t>(fmt.fmt.pix.width);
  m_nHeight = static_cast<int32_t>(fmt.fmt.pix.height);
  m_nFourcc = fmt.fmt.pix.pixelformat;
  return m_nFourcc == format.nFourcc && m_nWidth == format.nWidth && m_nHeight == format.nHeight;
}

std::vector<CaptureControl> CV4l2CaptureDevices::Controls() const {
  std::vector<CaptureControl> controls;
  if (m_fd < 0) return controls;
  v4l2_queryctrl q{};
  // With this flag the driver returns the first control whose id is higher than the one given and
  // writes that id back into q.
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  for (int n = 0; n < 256 && Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0; ++n) {
    const uint32_t id = q.id;
    // Prepared before the checks below, since a skipped control would otherwise leave q without
    // the flag that leads to the next one.
    q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    if (q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) continue;
    CaptureControl c;
    if (q.type == V4L2_CTRL_TYPE_INTEGER)
      c.kind = CaptureControlKind::kInteger;
    else if (q.type == V4L2_CTRL_TYPE_BOOLEAN)
      c.kind = CaptureControlKind::kBoolean;
    else if (q.type == V4L2_CTRL_TYPE_MENU)
      c.kind = CaptureControlKind::kMenu;
    else
      continue;
    c.nId = id;
    c.strName.assign(reinterpret_cast<const char*>(q.name), strnlen(reinterpret_cast<const char*>(q.name), sizeof q.name));
    c.nMin = q.minimum;
    // Keeps the maximum from lying below the minimum and, on the next line, the step from being
    // zero, so users of the range can rely on both.
    c.nMax = std::max(q.maximum, q.minimum);
    c.nStep = std::max(q.step, 1);
    c.nDefault = q.default_value;
    v4l2_control value{};
    value.id = id;
    // A control whose value cannot be read is shown at its default instead of being dropped.
    c.nValue = Ioctl(m_fd, VIDIOC_G_CTRL, &value) == 0 ? value.value : q.default_value;
    if (c.kind == CaptureControlKind::kMenu) {
      // Menus may have gaps, so an index the driver rejects is skipped and the stored number stays
      // the driver's own: with 2 missing from 0..3 the entries are 0, 1 and 3.
      for (int32_t i = c.nMin; i <= c.nMax && c.menu.size() < 64; ++i) {
        v4l2_querymenu m{};
        m.id = id;
        m.index = static_cast<uint32_t>(i);
        if (Ioctl(m_fd, VIDIOC_QUERYMENU, &m) == 0)
          c.menu.emplace_back(i, std::string(reinterpret_cast<const char*>(m.name),
                                             strnlen(reinterpret_cast<const char*>(m.name), sizeof m.name)));
      }
      // A menu without a readable entry offers nothing to choose, so it is left out.
      if (c.menu.empty()) continue;
    }
    controls.push_back(std::move(c));
  }
  return controls;
}

// Passes the value on without a range check of its own; the result tells whether the driver
// accepted the request.
bool CV4l2CaptureDevices::SetControl(uint32_t nId, int32_t nValue) {
  if (m_fd < 0) return false;
  v4l2_control c{};
  c.id = nId;
  c.value = nValue;
  return Ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
}
