// DLP Cinema text subtitles (import 109, *.xml): a DCSubtitle document whose Subtitle elements carry TimeIn
// and TimeOut ("HH:MM:SS:TTT", ticks of 1/250 second) and Text lines styled by nested Font elements. Each
// Subtitle becomes one pop-on row; a blank row closes a subtitle that the next one does not follow within 5
// frames, and the last one. The file is UTF-8 (with or without byte-order mark) or UTF-16 in either byte
// order. The conversion members for the cinema image exports join this class with the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CTimecode.h"
#include "formats/common/FormatDescriptor.h"
#include "formats/common/XmlTree.h"

class CByteSource;
class CQuilloDoc;
struct ImportOptions;

extern const FormatFunctions g_DlpCinemaFunctions;  // 109

class CDlpCinema {
public:
  static constexpr size_t kMaxLines = 16;
  static constexpr size_t kMaxLineChars = 1101;

  // Reads the subtitles into rows of the current program at ImportFrameRate. 0, or kErrImportFailed for a
  // file over CXmlTree::kMaxBytes.
  int Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

  // The caption colour index of a Color value "AARRGGBB" (7, white, for anything else).
  static int ColorToIndex(std::string_view value);
  // The file's bytes as UTF-8 (a byte-order mark or the "<?" of either UTF-16 order decides).
  static std::string ToUtf8(std::string_view bytes);

private:
  struct Line {
    int nHAlign = 1;  // 0 left, 1 centre, 2 right
    int nVAlign = 1;  // 0 top, 1 centre, 2 bottom
    double dHPos = 0, dVPos = 0;
    std::u16string text;
    std::vector<uint16_t> attrs;
  };
  struct Font {
    int nSize = 42;
    uint16_t wAttr = 7;
  };

  void Visit(const pugi::xml_node& node, Font font, int nDepth);
  void ReadSubtitle(const pugi::xml_node& subtitle, Font font, int nDepth);
  void ReadText(const pugi::xml_node& node, Font font, Line& line, int nDepth);
  static Font ApplyFont(const pugi::xml_node& fontElement, Font font);
  bool ReadTime(std::string_view text, CTimecode& tc) const;
  void FlushSubtitle(int nSize);
  void WriteSubtitleToDatabase(float h, float v, int nJustify, const std::string& rtf);

  CQuilloDoc* m_pDoc = nullptr;
  IReporter* m_pLog = nullptr;
  const CXmlTree* m_pTree = nullptr;
  double m_dRate = 30000.0 / 1001.0;
  int m_nMode = 0;
  std::vector<Line> m_lines;
  size_t m_nDropped = 0;
  CTimecode m_tcIn, m_tcOut, m_tcPrevOut;
  bool m_bWrote = false;
};
