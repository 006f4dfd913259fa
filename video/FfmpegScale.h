// Pictures converted through libswscale. The scaler's vector code stores whole blocks of pixels, past the
// end of a row whose width is not a multiple of its block and past the last row, so it never writes into a
// caller's packed buffer: it writes into a frame of its own, whose rows av_frame_get_buffer aligns and pads,
// and callers read or copy the visible rows. A picture in YUV is converted with its own colour matrix and
// range, as FFmpeg's scale filter takes them from the frame (BT.601 when the stream names no matrix).
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>

class CScaledPicture {
public:
  CScaledPicture() = default;
  ~CScaledPicture() {
    sws_freeContext(m_sws);
    av_frame_free(&m_out);
  }
  CScaledPicture(const CScaledPicture&) = delete;
  CScaledPicture& operator=(const CScaledPicture&) = delete;

  // Converts the picture to w x h pixels of fmt with the scaler flags (SWS_BICUBIC, ...); FALSE when the
  // conversion cannot be made (no scaler for the formats, no memory).
  bool Convert(const AVFrame* src, int w, int h, AVPixelFormat fmt, int flags) {
    if (src == nullptr || src->width <= 0 || src->height <= 0 || w <= 0 || h <= 0) return false;
    const AVPixelFormat srcFmt = static_cast<AVPixelFormat>(src->format);
    SwsContext* sws =
        sws_getCachedContext(m_sws, src->width, src->height, srcFmt, w, h, fmt, flags, nullptr, nullptr, nullptr);
    if (sws == nullptr) {
      m_sws = nullptr;  // freed by sws_getCachedContext
      return false;
    }
    // A new scaler (the sizes or formats changed) starts from its own colour defaults.
    const int key[7] = {src->width, src->height, srcFmt, w, h, fmt, flags};
    if (sws != m_sws || !std::equal(key, key + 7, m_key)) m_bColourSet = false;
    std::copy(key, key + 7, m_key);
    m_sws = sws;
    if (!m_bColourSet || src->colorspace != m_colourSpace || src->color_range != m_range) SetColour(src);
    if (m_out == nullptr && (m_out = av_frame_alloc()) == nullptr) return false;
    if (m_out->width != w || m_out->height != h || m_out->format != fmt || m_out->data[0] == nullptr) {
      av_frame_unref(m_out);
      m_out->format = fmt;
      m_out->width = w;
      m_out->height = h;
      if (av_frame_get_buffer(m_out, 0) < 0) {
        av_frame_unref(m_out);
        return false;
      }
    }
    return sws_scale(m_sws, src->data, src->linesize, 0, src->height, m_out->data, m_out->linesize) > 0;
  }

  // The converted picture (valid after a successful Convert).
  const AVFrame* Frame() const { return m_out; }

  // Copies the visible rows of the converted picture's first plane to pDst, nStride bytes from row to row.
  void CopyTo(uint8_t* pDst, int nStride) const {
    const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(m_out->format), m_out->width, 0);
    av_image_copy_plane(pDst, nStride, m_out->data[0], m_out->linesize[0], bytes, m_out->height);
  }

private:
  // The source's matrix and range, the way FFmpeg's scale filter applies them: a matrix the scaler does not
  // know is BT.601, an unnamed range keeps the scaler's own choice (full range for the JPEG formats).
  void SetColour(const AVFrame* src) {
    m_bColourSet = true;
    m_colourSpace = src->colorspace;
    m_range = src->color_range;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_RGB) != 0 || d->nb_components < 3) return;
    int *inv = nullptr, *table = nullptr;
    int srcFull = 0, dstFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(m_sws, &inv, &srcFull, &table, &dstFull, &brightness, &contrast, &saturation) < 0)
      return;
    int space = src->colorspace;
    if (space < 1 || space > 10 || space == 8) space = AVCOL_SPC_BT470BG;
    const int* coefficients = sws_getCoefficients(space);
    if (src->color_range != AVCOL_RANGE_UNSPECIFIED) srcFull = src->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(m_sws, coefficients, srcFull, coefficients, dstFull, brightness, contrast, saturation);
  }

  SwsContext* m_sws = nullptr;
  AVFrame* m_out = nullptr;
  int m_key[7] = {};
  bool m_bColourSet = false;
  int m_colourSpace = AVCOL_SPC_UNSPECIFIED;
  int m_range = AVCOL_RANGE_UNSPECIFIED;
};
