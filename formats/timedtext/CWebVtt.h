// WebVTT caption file (format 91, *.vtt): the writer (CWebVtt) and the format's descriptor; the reader is
// the shared cue reader (SrtVttReader.h). W3C "WebVTT: The Web Video Text Tracks Format".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/RichTextContent.h"
#include "formats/common/FormatDescriptor.h"
#include "formats/timedtext/CueTextWriter.h"

class CQuilloDoc;
class ICaptionDataService;
class CByteSink;
class IReporter;

// Lays a row's caption text out as the current caption device shows it: horizontal mode 1 left, 2 centre,
// 4 right or 8 at `column`, ORed with 0x40. Fills the lines; returns 0 or an error id.
using VttRowLayoutFn = std::function<int(const CRichTextContent& content, int horzMode, int column,
                                         std::vector<CVttLayoutLine>& lines)>;

struct CWebVttOptions {
  int nExportFrameRate = 1;   // VideoFrameRate index
  bool bOmitCueSettings = false;
  bool bEnaBlankFrames = false;
  int nBlankFrames = 0;
  VttRowLayoutFn layout;      // the device facade's layout; without it each paragraph is one line
};

class CWebVtt {
public:
  CWebVtt() = default;
  virtual ~CWebVtt() = default;

  // 0 when written, -2 when the operator stopped it, kErrFormatNoRows for a program without rows.
  int Export(const CQuilloDoc& doc, const CWebVttOptions& options, CByteSink& sink, IReporter& reporter);
  void CloseTraceFile() { m_bTraceOpen = false; }


private:
  bool m_bTraceOpen = false;
  std::string m_strBuffer;
};

class CCaptionControl;
// A row laid out by the device facade: its lines with their attribute words; 0 or the layout's error id.
int VttDeviceLayout(ICaptionDataService& facade, const std::string& rtf, int horzMode, int column,
                    std::vector<CVttLayoutLine>& lines);
int VttDeviceLayout(ICaptionDataService& facade, const CRichTextContent& content, int horzMode, int column,
                    std::vector<CVttLayoutLine>& lines);

// The row's paragraphs as layout lines (italic 0x10, underline 0x20), empty lines dropped.
std::vector<CVttLayoutLine> VttParagraphLayout(const std::string& rtf);
std::vector<CVttLayoutLine> VttParagraphLayout(const CRichTextContent& content);
// The same into `lines`, whose storage is reused.
void VttParagraphLayout(const CRichTextContent& content, std::vector<CVttLayoutLine>& lines);

extern const FormatFunctions g_WebVttFunctions;
