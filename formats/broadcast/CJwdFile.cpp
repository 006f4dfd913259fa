// Pelloran project file import: the program chooser's rules and the record reader.
#include "formats/broadcast/CJwdFile.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "document/CQuilloDoc.h"
#include "document/ColorIndexMaps.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/ScriptSupport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Shared by all choosers of the process and null until SetPresenter installs a function; DoModal
// tests it before each call, so running without a window layer needs no other set-up.
CJwdOptionsDlg::Presenter g_pfnPresenter = nullptr;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Caption colour index of the colour bits 20 to 22 of a character code (0: the default colour).
int ColourIndexOf(uint32_t code) {
  // The mask keeps the index within the eight entries. Code 0x200041 has 2 in bits 20 to 22 and
  // gives index 1; bit values 0 and 7 both give 0, which ComposeRows takes as no colour of its
  // own.
  static constexpr int kMap[] = {0, 3, 1, 2, 5, 6, 4, 0};
  return kMap[(code >> 20) & 7];
}

}  // namespace

std::string CJwdOptionsDlg::ProgramName(int n) {
  // A number outside 0 to 5 is named as Program A, the same fallback SetProgram uses, so the name
  // in the log matches the program that is read.
  return std::string("Program ") + static_cast<char>('A' + (n >= 0 && n < kPrograms ? n : 0));
}

void CJwdOptionsDlg::SetPresenter(Presenter p) { g_pfnPresenter = p; }

int CJwdOptionsDlg::DoModal(IReporter& reporter) {
  if (!reporter.IsBatchMode() && g_pfnPresenter) {
    // The presenter works on a copy, so a cancelled dialog leaves the earlier choice as it was. An
    // accepted number goes through SetProgram, which turns one out of range into 0.
    CJwdOptionsDlg dlg = *this;
    if (g_pfnPresenter(dlg)) SetProgram(dlg.m_nProgram);
    return m_nProgram;
  }
  reporter.Log(std::string(kTitle) + ": " + ProgramName(m_nProgram));
  return m_nProgram;
}

// Walks the format and the text side by side and returns how many conversions succeeded. A %S text
// is counted but adds no number, so the count can exceed numbers.size(): a full GENERAL record
// counts 5 and leaves 4 numbers. Callers must check the count before they index the numbers.
int CJwdFile::ScanFields(std::string_view in, std::string_view fmt, std::vector<double>& numbers) {
  numbers.clear();
  size_t i = 0, f = 0;
  int count = 0;
  auto skipSpace = [&]() {
    while (i < in.size() && IsSpace(in[i])) ++i;
  };
  while (f < fmt.size()) {
    const char fc = fmt[f];
    if (IsSpace(fc)) {
      skipSpace();
      ++f;
      continue;
    }
    // A literal that does not match ends the scan with the count so far, so a record with fewer
    // fields than the format is told by its lower count, not by an error.
    if (fc != '%') {
      if (i >= in.size() || in[i] != fc) return count;
      ++i;
      ++f;
      continue;
    }
    ++f;
    // A width is parsed for whichever conversion follows but limits only %S; %63S takes at most 63
    // characters.
    size_t width = 0;
    while (f < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[f]))) width = width * 10 + static_cast<size_t>(fmt[f++] - '0');
    if (f >= fmt.size()) return count;
    const char conv = fmt[f++];
    // As in sscanf, %C takes the next byte even if it is a space, so it must be handled before the
    // blanks are skipped for the other conversions.
    if (conv == 'C' || conv == 'c') {
      if (i >= in.size()) return count;
      numbers.push_back(static_cast<unsigned char>(in[i++]));
      ++count;
      continue;
    }
    skipSpace();
    if (i >= in.size()) return count;
    if (conv == 'S' || conv == 's') {
      // The text ends at white space or at the width, not at a comma, so a %S at the end of a
      // format takes in further comma-separated fields.
      const size_t start = i;
      while (i < in.size() && !IsSpace(in[i]) && (width == 0 || i - start < width)) ++i;
      if (i == start) return count;
      ++count;
      continue;
    }
    const size_t start = i;
    if (conv == 'd') {
      if (in[i] == '-' || in[i] == '+') ++i;
      // Ten digits at most are taken, which a double holds exactly. An eleventh digit is left in
      // the text and then fails against the comma the format expects.
      const size_t digits = i;
      while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i])) && i - digits < 10) ++i;
      if (i == digits) return count;
      numbers.push_back(std::strtod(std::string(in.substr(start, i - start)).c_str(), nullptr));
    } else if (conv == 'x') {
      // The 0x prefix is optional, but digits must follow it. The value wraps at 32 bits, so of
      // nine digits the last eight count.
      if (i + 1 < in.size() && in[i] == '0' && (in[i + 1] == 'x' || in[i + 1] == 'X')) i += 2;
      const size_t digits = i;
      uint32_t v = 0;
      while (i < in.size() && std::isxdigit(static_cast<unsigned char>(in[i]))) {
        const char c = in[i++];
        v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
      }
      if (i == digits) return count;
      numbers.push_back(v);
    } else if (conv == 'f') {
      if (in[i] == '-' || in[i] == '+') ++i;
      // One digit on either side of the point is enough: "5." and ".5" are numbers, a lone "." or
      // sign is not. Exponents are not read.
      bool any = false;
      while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) ++i, any = true;
      if (i < in.size() && in[i] == '.') {
        ++i;
        while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) ++i, any = true;
      }
      if (!any) return count;
      numbers.push_back(std::strtod(std::string(in.substr(start, i - start)).c_str(), nullptr));
    } else {
      return count;
    }
    ++count;
  }
  return count;
}

// Reads the signature line, then hands each later line to HandleLine, which keeps section, open
// caption and pending out time in members between calls. The read stops at the end of the file, at
// an overlong line or at the first rejected record; captions inserted before that stay in the
// document.
CJwdFile::Result CJwdFile::Read(CByteSource& source, CQuilloDoc& doc, int nProgram, IReporter& reporter) {
  Result result;
  *this = CJwdFile();
  // These two must follow the assignment above, which puts the fields back to their defaults so
  // that one object can read several files.
  m_nProgram = nProgram;
  m_tcPrevOut.Init(doc.GetTimeCodeMode());
  source.Seek(0);
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  std::string line;
  int lineNo = 0;
  bool ended = false;
  // Gives the next line without its line feed and carriage returns. A last line without a line
  // feed is still delivered, and a file that ends in one yields no extra empty line.
  auto nextLine = [&]() -> bool {
    line.clear();
    if (source.AtEnd() || ended) return false;
    uint8_t b;
    while (source.ReadByte(b)) {
      if (b == '\n') return true;
      if (b == '\r') continue;
      line.push_back(static_cast<char>(b));
      // Ending here is no error once the signature was accepted: the main loop stops, nError stays
      // 0 and the captions read so far are kept.
      if (line.size() > kMaxLine) {
        ended = true;  // a line this long ends the file
        return false;
      }
    }
    return true;
  };
  if (!nextLine() || line.empty()) {
    result.nError = kErrImportFailed;
    result.nLine = 1;
    reporter.EndProgress();
    return result;
  }
  ++lineNo;
  // The signature may stand anywhere in the first line. Its index plus one is the version, so
  // "Pelloran_JWD V2.0" gives 3, and 0 is left to mean that none was found. HandleLine decodes
  // mode letters and character codes by this number.
  for (size_t v = 0; v < std::size(kSignatures); ++v)
    if (line.find(kSignatures[v]) != std::string::npos) m_nVersion = static_cast<int>(v) + 1;
  if (m_nVersion == 0) {
    result.nError = kErrImportFailed;
    result.nLine = 1;
    reporter.EndProgress();
    return result;
  }
  while (nextLine()) {
    ++lineNo;
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    if (!HandleLine(line, doc, reporter)) {
      result.nError = kErrImportFailed;
      result.nLine = lineNo;
      result.pszFault = m_pszFault;
      break;
    }
  }
  // WriteSubtitle holds each out time back until it sees the next in time. The last one has no
  // successor, so its closing row is written here, after a rejected line too.
  if (m_bPrevOutValid) AppendTimedRow(doc, m_tcPrevOut.GetText());
  reporter.EndProgress();
  result.nCaptions = m_nCaptions;
  return result;
}

bool CJwdFile::HandleLine(const std::string& line, CQuilloDoc& doc, IReporter& reporter) {
  if (line.empty()) return true;
  const char first = line[0];
  std::vector<double> f;
  if (first >= '0' && first <= '5') {
    m_nSection = first - '0';
    return true;
  }
  if (first == 'G') {
    // Only the shape is checked and the values are dropped. Five fields is the full record; one is
    // a record that matches no further than the NDF number.
    const int n = ScanFields(line, "GENERAL,NDF=%d,%d,%f,%f,%63S", f);
    if (n == 5 || n == 1) return true;
    m_pszFault = "a GENERAL record with the wrong number of fields";
    return false;
  }
  if (first == 'I') {
    // An IO record with fewer than 15 numbers is passed over without an error, and the time code
    // mode stays as it is.
    if (ScanFields(line, "IO,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", f) != 15) return true;
    const uint32_t flags = static_cast<uint32_t>(f[0]);
    struct RateFlag {
      uint32_t bit;
      int mode;
      bool two;
    };
    // The first entry whose bit is set wins, so the order of the table decides when several are:
    // flags 0x003 give mode 1 from bit 0x002, not mode 0 from bit 0x001. The last member tells
    // InsertCaption to halve frame numbers.
    static constexpr RateFlag kFlags[] = {{0x002, 1, false}, {0x001, 0, false}, {0x004, 2, false}, {0x010, 3, false},
                                          {0x008, 3, false}, {0x080, 1, true},  {0x040, 0, true},  {0x100, 0, false},
                                          {0x200, 2, true},  {0x400, 0, true}};
    int mode = 1;
    m_bTwoFrames = false;
    for (const RateFlag& r : kFlags) {
      if (flags & r.bit) {
        mode = r.mode;
        m_bTwoFrames = r.two;
        break;
      }
    }
    doc.SetTimeCodeMode(mode, !reporter.IsBatchMode(), true);
    return true;
  }
  // The rest belongs to the chosen program's section only (records before the first section to none).
  const bool selected = m_nSection == m_nProgram;
  switch (first) {
    case 'C': {
      if (!selected) return true;
      if (m_caption.bOpen) {
        m_pszFault = "a CAPTION record before the caption before it ended (no E record)";
        return false;
      }
      // Twelve fields reach to the end of the out time, 15 add the placement, and 17 to 19 only
      // add values that are not used. With no %S in the format the count equals the number of
      // values, so the indexes below are covered: 3 to 6 are the in time, 8 to 11 the out time.
      const int n = ScanFields(line, "CAPTION #%d,%C,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%f,%f,%d,%d", f);
      if (n != 19 && n != 18 && n != 17 && n != 15 && n != 12) {
        m_pszFault = "a CAPTION record with the wrong number of fields";
        return false;
      }
      Caption c;
      c.bOpen = true;
      const char ch = static_cast<char>(static_cast<int>(f[1]));
      // The mode character is coded differently by version: '3' is mode 1 in version 1 but mode 3
      // in later ones. A character not listed gives mode 0.
      if (m_nVersion == 1)
        c.nMode = ch == '3' ? 1 : ch == '4' ? 2 : ch == '5' ? 3 : ch == '6' ? 4 : 0;
      else
        c.nMode = ch == 'A' ? 1 : ch == '2' ? 2 : ch == '3' ? 3 : ch == '4' ? 4 : 0;
      // A negative hour, or a negative field just before it, marks the time as absent. The numbers
      // are still copied, so these flags must be asked before a time is used.
      c.bHasIn = f[2] >= 0 && f[3] >= 0;
      c.bHasOut = f[7] >= 0 && f[8] >= 0;
      for (int k = 0; k < 4; ++k) {
        c.in[k] = static_cast<int>(f[static_cast<size_t>(3 + k)]);
        c.out[k] = static_cast<int>(f[static_cast<size_t>(8 + k)]);
      }
      // A record of 12 fields keeps the defaults of Caption, which are 2 for all three.
      if (n >= 15) {
        c.nHorz = static_cast<int>(f[12]);
        c.nVert = static_cast<int>(f[13]);
        c.nJustify = static_cast<int>(f[14]);
      }
      m_caption = std::move(c);
      return true;
    }
    case 'D': {
      if (!selected || !m_caption.bOpen) return true;
      std::vector<std::string_view> tokens;
      std::string_view rest(line);
      // Empty tokens are kept while splitting so that positions hold: token 0 is the record name,
      // 1 the row, 2 the column, and the character codes start at 3.
      for (size_t start = 0;;) {
        const size_t comma = rest.find(',', start);
        tokens.push_back(rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (tokens.size() < 3) return true;
      Row row;
      row.nRow = std::atoi(std::string(tokens[1]).c_str());
      row.nColumn = std::atoi(std::string(tokens[2]).c_str());
      const size_t limit = m_nVersion <= 2 ? 255 : tokens.size();
      for (size_t t = 3; t < tokens.size() && row.codes.size() < limit; ++t) {
        std::string tok(tokens[t]);
        while (!tok.empty() && IsSpace(tok.back())) tok.pop_back();
        if (tok.empty()) continue;
        const uint32_t v = static_cast<uint32_t>(std::strtoul(tok.c_str(), nullptr, 16));
        // Older versions pack a character into 16 bits, the attributes in the high byte. Moving
        // that byte up by 8 gives the layout ComposeRows tests: 0241 becomes 0x020041, an italic
        // A. Later versions have this layout already and only bit 23 is cleared.
        row.codes.push_back(m_nVersion >= 3 ? (v & ~0x800000u) : ((v & 0xFF) | ((v & 0xFF00) << 8)));
      }
      // From the eleventh row on, a new row replaces the tenth, so the list never grows past
      // kMaxCaptionRows.
      if (m_caption.rows.size() < kMaxCaptionRows)
        m_caption.rows.push_back(std::move(row));
      else
        m_caption.rows.back() = std::move(row);
      return true;
    }
    case 'd':
      if (!selected) return true;
      if (!m_caption.bOpen) {
        m_pszFault = "a data record outside a caption";
        return false;
      }
      if (ScanFields(line, "data,%d,%d,%f,%f", f) == 4) return true;
      m_pszFault = "a data record with the wrong number of fields";
      return false;
    case 'E':
      if (!selected) return true;
      if (!m_caption.bOpen) {
        m_pszFault = "an E record outside a caption";
        return false;
      }
      // The caption is inserted while it is still complete and then reset, which clears bOpen and
      // lets the next C record in. A caption reaches the document only through its E record.
      InsertCaption(doc);
      m_caption = Caption();
      return true;
    case 'S': {
      if (!selected) return true;
      std::string fmt18 = "SUBTITLE,", fmt13 = "SUBTITLE,", fmt9 = "SUBTITLE,";
      for (int k = 0; k < 18; ++k) fmt18 += "%d,";
      for (int k = 0; k < 13; ++k) fmt13 += "%d,";
      for (int k = 0; k < 9; ++k) fmt9 += "%d,";
      // The counts include the closing text: 18 numbers and a text make 19. Nothing is kept from
      // the record; a line that fits one of the three forms is passed over and another shape
      // rejects the file.
      if (ScanFields(line, fmt18 + "%63S", f) == 19) return true;
      if (ScanFields(line, fmt13 + "%63S", f) == 14) return true;
      if (ScanFields(line, fmt9 + "%63S", f) == 10) return true;
      m_pszFault = "a SUBTITLE record with the wrong number of fields";
      return false;
    }
    default:
      return true;  // T, e, A, V, P, Q, g and anything else are not used
  }
}

std::string CJwdFile::ComposeRows(const CQuilloDoc& doc, size_t first, size_t last) const {
  CComposedText text;
  for (size_t r = first; r <= last && r < m_caption.rows.size(); ++r) {
    if (r > first) text.NewLine();
    for (uint32_t code : m_caption.rows[r].codes) {
      CComposedText::Format f;
      f.bItalic = (code & 0x20000) != 0;
      f.bUnderline = (code & 0x40000) != 0;
      f.bBold = (code & 0x80000) != 0;
      const int colour = ColourIndexOf(code);
      if (colour) {
        f.bColour = true;
        f.crColour = ColorIndexToRgb(colour);
      }
      const char16_t ch = static_cast<char16_t>(code & 0xFFFF);
      // Breaks come only from the step between rows, so line ends and zero codes inside a row are
      // dropped.
      if (ch == u'\r' || ch == u'\n' || ch == 0) continue;
      text.Append(ch, f);
    }
  }
  text.TrimTrailing();
  // Text that is blank gives an empty string, which WriteSubtitle takes as a row to leave without
  // text.
  return text.IsBlank() ? std::string() : text.ToRtf(ComposeBaseFormat(doc), PFA_CENTER);
}

// Decides whether the caption goes in as one subtitle or as one per row. One block is possible
// only if its rows follow each other and line up as the justification says; otherwise each row is
// placed from its own grid position.
void CJwdFile::InsertCaption(CQuilloDoc& doc) {
  const Caption& c = m_caption;
  const int mode = doc.GetTimeCodeMode();
  auto timeOf = [&](const int* t) {
    CTimecode tc(0, mode);
    // With two frames to a time code the file counts up to 59 where the document counts up to 29,
    // so frame 59 becomes 29.
    const int frames = m_bTwoFrames ? t[3] / 2 : t[3];
    tc.SetHMSF(static_cast<unsigned>(std::max(0, t[0])), static_cast<unsigned>(std::max(0, t[1])),
               static_cast<unsigned>(std::max(0, t[2])), static_cast<unsigned>(std::max(0, frames)), mode);
    return tc;
  };
  const CTimecode in = timeOf(c.in);
  const CTimecode out = timeOf(c.out);
  const size_t n = c.rows.size();
  bool separate = false;
  if (n >= 2) {
    auto length = [&](size_t i) { return static_cast<int>(c.rows[i].codes.size()); };
    bool consecutive = true;
    for (size_t i = 1; i < n; ++i) consecutive &= c.rows[i].nRow == c.rows[i - 1].nRow + 1;
    if (c.nHorz == 36 || c.nVert == 18 || c.nJustify == 4 || !consecutive) {
      separate = true;
    } else if (c.nJustify == 1) {
      for (size_t i = 1; i < n; ++i) separate |= c.rows[i].nColumn != c.rows[0].nColumn;
    } else if (c.nJustify == 2) {
      double average = 0;
      // A row's centre is its column plus half its length. Column 10 with 12 characters and column
      // 12 with 8 both centre on 16, so they stay together; a tested centre more than one column
      // from the average splits the caption.
      for (size_t i = 0; i < n; ++i) average += c.rows[i].nColumn + length(i) / 2;
      average /= static_cast<double>(n);
      for (size_t i = 0; i + 1 < n; ++i) separate |= std::fabs(c.rows[i].nColumn + length(i) / 2 - average) > 1.0;
    } else if (c.nJustify == 3) {
      for (size_t i = 1; i < n; ++i)
        separate |= c.rows[i].nColumn + length(i) != c.rows[0].nColumn + length(0);
    } else {
      separate = true;
    }
  }
  const bool rollUp = c.nMode >= 2 && c.nMode <= 4;
  if (rollUp || separate) {
    for (size_t i = 0; i < n; ++i) {
      const Row& row = c.rows[i];
      const int len = static_cast<int>(row.codes.size());
      // Negative values are codes, not positions. A row at column 10 with 12 characters has its
      // middle at 16 and gets -1; one at column 4 with 10 characters gets 4/32 = 0.125. The test
      // for a full-width row must come first, or such a row at column 0 would get 0.
      float h;
      if ((row.nColumn == 0 || row.nColumn == 1) && row.nColumn + len >= 30)
        h = -1.0f;
      else if (row.nColumn == 0)
        h = 0.0f;
      else if (row.nColumn + len == 31)
        h = -2.0f;
      else if (len / 2 + row.nColumn >= 15 && len / 2 + row.nColumn <= 17)
        h = -1.0f;
      else
        h = row.nColumn / 32.0f;
      // Row 6 becomes 6/15 = 0.4; rows from 14 down get the code -2 instead of a fraction.
      const float v = row.nRow <= 0 ? 0.0f : row.nRow <= 13 ? row.nRow / 15.0f : -2.0f;
      WriteSubtitle(doc, ComposeRows(doc, i, i), in, c.bHasIn, out, c.bHasOut, c.nMode, h, v, 2);
    }
  } else {
    float h = 0.0f, v = 0.0f;
    if (c.nHorz == 2)
      h = -1.0f;
    else if (c.nHorz == 3)
      h = -2.0f;
    else if (c.nHorz >= 4 && c.nHorz <= 35)
      h = (c.nHorz - 4) / 32.0f;
    if (c.nVert == 2)
      v = -2.0f;
    else if (c.nVert >= 3 && c.nVert <= 17)
      v = (c.nVert - 3) / 15.0f;
    const int j = c.nJustify == 2 ? 2 : c.nJustify == 3 ? 4 : 1;
    // A caption without rows still gets its timed row here, with no text. Codes 4 to 35 and 3 to
    // 17 above count grid places from 0, so a horizontal code of 20 is 16/32 = 0.5.
    WriteSubtitle(doc, n ? ComposeRows(doc, 0, n - 1) : std::string(), in, c.bHasIn, out, c.bHasOut, c.nMode, h, v, j);
  }
  ++m_nCaptions;
}

void CJwdFile::WriteSubtitle(CQuilloDoc& doc, const std::string& rtf, const CTimecode& in, bool bHasIn,
                             const CTimecode& out, bool bHasOut, int nMode, float fHorz, float fVert, int nJustify) {
  // The out time of the subtitle before gets a row of its own only if more than 5 frames lie
  // between it and this in time. After an out at frame 100, an in at 105 follows directly, while
  // one at 106 is preceded by a row at 100.
  if (m_bPrevOutValid && bHasIn && m_tcPrevOut < in && in.GetFrames() - m_tcPrevOut.GetFrames() > 5)
    AppendTimedRow(doc, m_tcPrevOut.GetText());
  CGridRow* row = AppendTimedRow(doc, bHasIn ? in.GetText() : std::string());
  if (row) {
    if (!rtf.empty()) row->SetText(rtf);
    row->SetDisplayMode(static_cast<uint16_t>(nMode));
    row->SetHorzPos(fHorz);
    row->SetVertPos(fVert);
    row->SetJustify(static_cast<int16_t>(nJustify));
  }
  m_tcPrevOut = out;
  // A subtitle without an out time leaves nothing pending, so neither the next call nor the end of
  // Read writes a closing row for it.
  m_bPrevOutValid = bHasOut;
}

namespace {

int ReadJwd(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  CJwdOptionsDlg dlg;
  const int program = dlg.DoModal(ctx.Reporter());
  CJwdFile file;
  const CJwdFile::Result r = file.Read(source, doc, program, ctx.Reporter());
  if (r.nError == 0) return 0;
  // A file rejected midway fails, naming the line; the captions before it stay in the document.
  ctx.strFailureReason = "line " + std::to_string(r.nLine) + ": " +
                         (r.pszFault ? r.pszFault : "the file has no project signature on its first line");
  // The flag is raised only when captions went in before the fault, so a file refused at its
  // signature leaves nothing to keep.
  if (r.nCaptions > 0) {
    ctx.strFailureReason += "; the " + std::to_string(r.nCaptions) + " caption(s) before it were kept";
    ctx.bKeepRowsOfFailedImport = true;
  }
  return r.nError;
}

bool ProbeJwd(const CByteSource& source) {
  // Looks at the first line only, and at no more than 200 bytes of it, with the signature list
  // Read uses. Without a line feed in that range the whole of it is searched.
  std::string_view head = source.View().substr(0, 200);
  head = head.substr(0, head.find('\n'));
  for (std::string_view sig : CJwdFile::kSignatures)
    if (head.find(sig) != std::string_view::npos) return true;
  return false;
}

}  // namespace

const FormatFunctions g_JwdFunctions = {ProbeJwd, ReadJwd, nullptr,
                                        FormatCap_None,
                                        FormatOpt_None};
