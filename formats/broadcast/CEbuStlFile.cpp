// EBU STL subtitle file (EBU Tech 3264): the GSI and TTI blocks, the reader that turns subtitles into caption
// rows, and the two-pass writer (the first pass counts blocks, subtitles, line lengths and the characters each
// character code table cannot hold; the second writes the same decisions as TTI blocks or teletext pages).
#include "formats/broadcast/CEbuStlFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/CTeletextCache.h"
#include "document/CQuilloDoc.h"
#include "document/ColorIndexMaps.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// clang-format off
const EbuGsiFields::FieldSpec EbuGsiFields::kFields[EbuGsiFields::kFieldCount] = {
    {"CPN", 0, 3},    {"DFC", 3, 8},    {"DSC", 11, 1},   {"CCT", 12, 2},   {"LC", 14, 2},
    {"OPT", 16, 32},  {"OET", 48, 32},  {"TPT", 80, 32},  {"TET", 112, 32}, {"TN", 144, 32},
    {"TCD", 176, 32}, {"SLR", 208, 16}, {"CD", 224, 6},   {"RD", 230, 6},   {"RN", 236, 2},
    {"TNB", 238, 5},  {"TNS", 243, 5},  {"TNG", 248, 3},  {"MNC", 251, 2},  {"MNR", 253, 2},
    {"TCS", 255, 1},  {"TCP", 256, 8},  {"TCF", 264, 8},  {"TND", 272, 1},  {"DSN", 273, 1},
    {"CO", 274, 3},   {"PUB", 277, 32}, {"EN", 309, 32},  {"ECD", 341, 32}, {"SPARE", 373, 75},
    {"UDA", 448, 576},
};
// clang-format on

void EbuGsiFields::Set(Field f, std::string_view text) {
  // Field f starts f bytes later than in the file, which leaves room for a NUL after each field:
  // CPN fills bytes 0 to 2 with its NUL at 3, so DFC starts at 4, not 3. The enum order must
  // therefore match the table. Short text is padded with spaces and long text is cut to the width.
  char* p = m_bytes.data() + kFields[f].nOffset + f;
  const size_t w = kFields[f].nWidth;
  std::memset(p, ' ', w);
  std::memcpy(p, text.data(), std::min(w, text.size()));
  p[w] = '\0';
}

// Leading spaces are skipped and reading ends at the first byte that is not a digit: "00012" gives
// 12, a blank or non-numeric field gives 0. There is no overflow check; the fields read through it
// here are at most five digits wide.
int EbuGsiFields::Number(Field f) const {
  std::string_view v = View(f);
  size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  int n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
  return n;
}

// Needs 16 readable bytes; the text field behind them is left to the caller. SN is stored low byte
// first, so 0x2C 0x01 reads as 300.
EbuTtiHeader EbuTtiHeader::Parse(const uint8_t* p) {
  EbuTtiHeader h;
  h.SGN = p[0];
  h.SN = static_cast<uint16_t>(p[1] | (p[2] << 8));
  h.EBN = p[3];
  h.CS = p[4];
  std::memcpy(h.TCI, p + 5, 4);
  std::memcpy(h.TCO, p + 9, 4);
  h.VP = p[13];
  h.JC = p[14];
  h.CF = p[15];
  return h;
}

// The inverse of Parse. It fills the first 16 bytes of the block and leaves the text field as it
// is.
void EbuTtiHeader::Build(uint8_t* p) const {
  p[0] = SGN;
  p[1] = static_cast<uint8_t>(SN & 0xFF);
  p[2] = static_cast<uint8_t>(SN >> 8);
  p[3] = EBN;
  p[4] = CS;
  std::memcpy(p + 5, TCI, 4);
  std::memcpy(p + 9, TCO, 4);
  p[13] = VP;
  p[14] = JC;
  p[15] = CF;
}

CEbuStlFile::CEbuStlFile() = default;
CEbuStlFile::~CEbuStlFile() = default;

void CEbuStlFile::UnpackGsi(const uint8_t* pGsi, EbuGsiFields& fields) {
  for (int f = 0; f < EbuGsiFields::kFieldCount; ++f) {
    const EbuGsiFields::FieldSpec& s = EbuGsiFields::kFields[f];
    char* p = fields.m_bytes.data() + s.nOffset + f;
    std::memcpy(p, pGsi + s.nOffset, s.nWidth);
    p[s.nWidth] = '\0';
  }
}

// Drops the NULs that UnpackGsi and Set put between the fields. The table covers the 1024 bytes
// without a gap, so an uninitialised output buffer ends up fully written.
void CEbuStlFile::PackGsi(const EbuGsiFields& fields, uint8_t* pGsi) {
  for (int f = 0; f < EbuGsiFields::kFieldCount; ++f) {
    const EbuGsiFields::FieldSpec& s = EbuGsiFields::kFields[f];
    std::memcpy(pGsi + s.nOffset, fields.m_bytes.data() + s.nOffset + f, s.nWidth);
  }
}

namespace {

// Teletext colour codes 0x01 to 0x07 and caption colour indexes, both directions.
constexpr int kTeletextToColourIndex[8] = {0, 5, 3, 6, 1, 4, 2, 7};

// Searches the table backwards: index 5 gives code 1, index 1 gives code 4. Index 0 and values
// outside the table find no match and fall back to 0x07, white.
int AlphaCodeOfColourIndex(int nIndex) {
  for (int t = 1; t <= 7; ++t)
    if (kTeletextToColourIndex[t] == nIndex) return t;
  return 0x07;
}

// A header field as the import keeps it: every byte outside 0x20 to 0x7E as "{%02X}".
std::string TraceText(std::string_view v) {
  std::string s;
  for (unsigned char c : v) {
    if (c >= 0x20 && c <= 0x7E) {
      s.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "{%02X}", c);
      s += buf;
    }
  }
  return s;
}

bool IsBlankByte(uint8_t b) { return b == 0x20; }

// A time code of four binary numbers in a mode; one out of range reads as 00:00:00:00.
CTimecode TimecodeOf(const uint8_t* p, int nMode, int nMaxFrame) {
  CTimecode tc;
  tc.Init(nMode);
  if (p[0] > 23 || p[1] > 59 || p[2] > 59 || p[3] > nMaxFrame) return tc;
  tc.SetHMSF(p[0], p[1], p[2], p[3], nMode);
  return tc;
}

// Takes the digits by position from text of the form "HH:MM:SS:FF", a pair every three characters:
// "01:02:03:04" gives 1, 2, 3, 4.
void SplitTimecode(const CTimecode& tc, int* pOut) {
  const std::string& t = tc.GetText();
  for (int k = 0; k < 4; ++k) pOut[k] = (t[3 * k] - '0') * 10 + (t[3 * k + 1] - '0');
}

std::string Printf2(const char* fmt, int a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

}  // namespace

// --- reading ---------------------------------------------------------------------------------------------

int CEbuStlFile::doImportEBUSubtitleFile(CByteSource& source, CQuilloDoc& doc, IReporter& reporter) {
  // The compose control is where each caption's rich text is assembled before it goes into a row.
  // Without one nothing can be imported, and Read turns the -1 into kErrImportFailed.
  CCaptionEditCtrl* pCtrl = doc.GetComposeCtrl();
  if (!pCtrl) return -1;
  CCaptionEditCtrl& ctrl = *pCtrl;
  {
    CHARFORMATW grid;
    doc.GetGridFont(grid);
    CHARFORMAT2W cf(grid);
    cf.dwMask |= CFM_COLOR;
    cf.dwEffects |= CFE_AUTOCOLOR;
    ctrl.SetDefaultCharFormat(cf);
    ctrl.SetTextEx(u"");
  }
  source.Seek(0);
  uint8_t gsi[kEbuGsiSize];
  if (!source.Read(gsi, sizeof gsi)) {
    // Shown in batch mode too (the reporter logs it there).
    reporter.Message("Error importing EBU STL file.\n\nError reading the file header.\n\n" +
                         Utf16ToUtf8(doc.m_strImportPath),
                     ReportIcon::Error);
    return -1;
  }
  EbuGsiFields f;
  UnpackGsi(gsi, f);
  for (int k = 0; k < EbuGsiFields::kFieldCount; ++k) {
    if (k == EbuGsiFields::UDA || k == EbuGsiFields::SPARE) continue;
    reporter.Log(std::string("CEbuStlFile::doImportEBUSubtitleFile()  gsi_") + EbuGsiFields::kFields[k].pszCode +
                 " = " + TraceText(f.View(static_cast<EbuGsiFields::Field>(k))));
  }

  // The header values of the file, kept for the export page.
  EbuStlHeaderValues& g = m_imported;
  // Cleared first, so that no value of an earlier import on this object survives.
  g = EbuStlHeaderValues{};
  g.OPT = TraceText(f.View(EbuGsiFields::OPT));
  g.OET = TraceText(f.View(EbuGsiFields::OET));
  g.TPT = TraceText(f.View(EbuGsiFields::TPT));
  g.TET = TraceText(f.View(EbuGsiFields::TET));
  g.TN = TraceText(f.View(EbuGsiFields::TN));
  g.TCD = TraceText(f.View(EbuGsiFields::TCD));
  g.SLR = TraceText(f.View(EbuGsiFields::SLR));
  g.PUB = TraceText(f.View(EbuGsiFields::PUB));
  g.EN = TraceText(f.View(EbuGsiFields::EN));
  g.ECD = TraceText(f.View(EbuGsiFields::ECD));
  const std::string_view cpn = f.View(EbuGsiFields::CPN);
  // A code page other than these is taken as 850.
  g.CPN = cpn == "437" ? 437 : cpn == "860" ? 860 : cpn == "863" ? 863 : cpn == "865" ? 865 : 850;
  const std::string_view lc = f.View(EbuGsiFields::LC);
  const int hi = HexDigitValue(lc[0]), lo = HexDigitValue(lc[1]);
  // Two hexadecimal digits make one byte, "1F" giving 0x1F; if either is not a digit the language
  // falls back to 0x09.
  g.LC = hi < 0 || lo < 0 ? 0x09 : static_cast<uint8_t>(hi << 4 | lo);
  const std::string_view cct = f.View(EbuGsiFields::CCT);
  g.CCT = cct[0] == '0' && cct[1] >= '0' && cct[1] <= '4' ? static_cast<uint8_t>(cct[1] - '0') : 0;
  g.bAutoCct = 0;
  const std::string_view co = f.View(EbuGsiFields::CO);
  // Three country letters packed high byte first with a space as the fourth: "GBR" gives
  // 0x47425220. The header writer takes them out again with the same shifts.
  g.CO = (uint32_t(uint8_t(co[0])) << 24) | (uint32_t(uint8_t(co[1])) << 16) | (uint32_t(uint8_t(co[2])) << 8) | 0x20;
  const char dsc = f.View(EbuGsiFields::DSC)[0];
  // Code '2' is kept as -1 here although its subtitles are read as teletext below.
  g.DSC = dsc == '0' ? 0 : dsc == '1' ? 1 : -1;
  const std::string_view tcp = f.View(EbuGsiFields::TCP);
  // Colons are put between the digit pairs, "01020304" becoming "01:02:03:04", the form from which
  // the export builds its time code.
  g.TCP = std::string(tcp.substr(0, 2)) + ":" + std::string(tcp.substr(2, 2)) + ":" + std::string(tcp.substr(4, 2)) +
          ":" + std::string(tcp.substr(6, 2));
  g.bDoubleHeight = 0;

  const int nTable = f.Number(EbuGsiFields::CCT);
  // This count bounds the reading loop, so a blank or zero field imports no subtitles, whatever
  // blocks follow.
  const int nSubtitles = f.Number(EbuGsiFields::TNS);
  const int nMaxRows = f.Number(EbuGsiFields::MNR);
  const std::string_view dfc = f.View(EbuGsiFields::DFC).substr(0, 5);
  // The first five characters decide; a code other than these two, "STL30" included, is read as
  // drop-frame.
  const int nMode = dfc == "STL25" ? TC_MODE_PAL : dfc == "STL24" ? TC_MODE_FILM : TC_MODE_NTSC_DF;
  const int nMaxFrame = nMode == TC_MODE_PAL ? 24 : nMode == TC_MODE_FILM ? 23 : 29;
  const bool bTeletext = dsc == '1' || dsc == '2';
  doc.SetTimeCodeMode(nMode, true, true);
  CTimecode in, out, prevOut;
  in.Init(nMode);
  out.Init(nMode);
  prevOut.Init(nMode);

  const bool bProgress = reporter.BeginProgress(0, nSubtitles, 171);
  int result = 0;
  std::vector<uint8_t> text;
  // The undecoded text is kept with its own position and justification, because a member is
  // inserted again for each later subtitle of the set.
  struct CumulativeMember {
    std::vector<uint8_t> text;
    float fVert;
    int nJC;
  };
  std::vector<CumulativeMember> cumulative;  // the open cumulative set
  uint8_t block[kEbuTtiSize];
  for (int i = 1; i <= nSubtitles; ++i) {
    text.clear();
    bool bComplete = false, bFirst = true;
    EbuTtiHeader first;
    int nBlocks = 0;
    // Blocks are gathered until the one numbered 0xFF. Times, position, justification and
    // cumulative status come from the first block; the later ones add text alone.
    while (source.Read(block, sizeof block)) {
      const EbuTtiHeader h = EbuTtiHeader::Parse(block);
      if (bFirst) first = h, bFirst = false;
      // User-data blocks carry no text; past the writer's limit further blocks add nothing.
      if ((h.EBN < 0xF0 || h.EBN == 0xFF) && nBlocks < kMaxBlocksPerSubtitle) {
        const uint8_t* tf = block + 16;
        // 0x8F fills the unused end of a text field, so the text of a block stops at the first
        // one.
        const uint8_t* end = std::find(tf, tf + kEbuTextFieldSize, 0x8F);
        text.insert(text.end(), tf, end);
        ++nBlocks;
      }
      if (h.EBN == 0xFF) {
        bComplete = true;
        break;
      }
    }
    if (!bComplete) break;  // the file ends inside the blocks: what was read stays
    in = TimecodeOf(first.TCI, nMode, nMaxFrame);
    out = TimecodeOf(first.TCO, nMode, nMaxFrame);
    float fVert;
    if (bTeletext) {
      // Rows 1, 12 and 23 become the anchors top, centre and bottom, the others a fraction: row 6
      // gives 5/23, about 0.217, which the writer turns back into row 6.
      if (first.VP <= 1) fVert = 0.0f;
      else if (first.VP == 12) fVert = -1.0f;
      else if (first.VP >= 23) fVert = -2.0f;
      else fVert = (first.VP - 1) / 23.0f;
    } else {
      // Open subtitles count from row 0 and scale by the header's row count: with 14 rows, row 3
      // gives 3/15 = 0.2, and the writer returns it to 3.
      if (first.VP == 0) fVert = 0.0f;
      else if (first.VP >= nMaxRows) fVert = -2.0f;
      else fVert = first.VP / static_cast<float>(nMaxRows + 1);
    }
    // -1 and -2 are anchors, not fractions, and must get past the range check, which would turn
    // them into 0, the top.
    if (fVert != -1.0f && fVert != -2.0f) {
      if (fVert <= 0.0f) fVert = 0.0f;
      else if (fVert >= 1.0f) fVert = -2.0f;
    }
    // A cumulative set (CS 1 first, 2 intermediate, 3 last) adds each subtitle to those already shown:
    // each one's caption holds the rows of the set so far, and the set stays until the last one ends.
    if (first.CS >= 1 && first.CS <= 3) {
      if (first.CS == 1) cumulative.clear();
      // No screen shows more rows than a teletext page: a longer set keeps its latest subtitles (and the
      // reading stays linear in the file).
      if (cumulative.size() >= kMaxCumulativeSubtitles) cumulative.erase(cumulative.begin());
      cumulative.push_back({text, fVert, first.JC});
      // The members go in as rows sharing the new subtitle's times: a set of A, B and C gives the
      // rows A, then A and B, then A, B and C.
      for (const CumulativeMember& m : cumulative)
        InsertRowIntoDatabase(doc, ctrl, in, out, prevOut, nTable, m.fVert, m.nJC, m.text, false);
      if (first.CS == 3) cumulative.clear();
    } else {
      // A subtitle outside a set closes a set still open, so its members cannot turn up in a later
      // one.
      cumulative.clear();
      InsertRowIntoDatabase(doc, ctrl, in, out, prevOut, nTable, fVert, first.JC, text, false);
    }
    if (bProgress) reporter.StepProgress(i);
    if (reporter.EscapeAbort("Abort Importing EBU STL file ?")) {
      // Read reports success for -2; the rows imported so far stay, and the closing blank row
      // below is still added.
      result = -2;
      break;
    }
  }
  // A row has a start but no stop of its own here, so the last caption is ended by a blank row
  // starting at its out time.
  if (!m_bLastInsertedRowWasBlank) {
    const int before = doc.GetRowCount();
    if (doc.AddRow()) doc.SetStartTime(before + 1, prevOut);
    m_bLastInsertedRowWasBlank = true;
  }
  reporter.EndProgress();
  return result;
}

// Turns one subtitle into one row: settle the justification, strip the spaces outside the text,
// decode the bytes, build rich text in the compose control, then add the row. prevOut carries the
// out time from call to call, and the gap test needs it. Both callers pass false for bBlankRule,
// so a gap gets its blank row whether or not the text is empty.
void CEbuStlFile::InsertRowIntoDatabase(CQuilloDoc& doc, CCaptionEditCtrl& ctrl, CTimecode in, CTimecode out,
                                        CTimecode& prevOut, int nTable, float fVertPos, int nJC,
                                        const std::vector<uint8_t>& textIn, bool bBlankRule) {
  const bool bIsBlank = textIn.empty();
  std::vector<uint8_t> text = textIn;
  // Without a justification code, the spaces outside the text tell: leading spaces alone mean right, trailing
  // alone left, both or neither centred.
  if (nJC < 1 || nJC > 3) {
    bool bInText = false, bLineStart = true;
    int nLeading = 0, nTrailing = 0;
    for (uint8_t b : text) {
      if (bInText) {
        if (b == 0x8A) bInText = false, bLineStart = true;
        else if (b == 0x85 || b == 0x0A) bInText = false, bLineStart = false;
      } else if (b == 0x0B || b == 0x84) {
        bInText = true, bLineStart = false;
      } else if (b < 0x20 || (b >= 0x80 && b <= 0x8F)) {
      } else if (IsBlankByte(b)) {
        (bLineStart ? nLeading : nTrailing)++;
      } else {
        bInText = true;
      }
    }
    // Spaces in front and behind decide: 0 and 5 give left, 4 and 0 right, 4 and 5 or none at all
    // centre. Spaces at the end of a line that has no end box still count as text and do not weigh
    // in.
    if (nLeading == 0) nJC = nTrailing ? 1 : 2;
    else nJC = nTrailing ? 2 : 3;
  }
  // Spaces outside the text (before it on a line, after an end box) go.
  {
    bool bInText = false;
    // Compacts in place: w cannot overtake r, so no byte is overwritten before it has been read.
    // Control codes outside the text stay, since a colour set before the start box still applies
    // to the text.
    size_t w = 0;
    for (size_t r = 0; r < text.size(); ++r) {
      const uint8_t b = text[r];
      if (bInText) {
        if (b == 0x8A || b == 0x85 || b == 0x0A) bInText = false;
      } else if (b == 0x0B || b == 0x84) {
        bInText = true;
      } else if (IsBlankByte(b)) {
        continue;
      } else if (b >= 0x20 && !(b >= 0x80 && b <= 0x8F)) {
        bInText = true;
      }
      text[w++] = b;
    }
    text.resize(w);
  }
  std::vector<char32_t> codes;
  TtiToUnicode(nTable, text, codes);

  CHARFORMATW grid;
  doc.GetGridFont(grid);
  CHARFORMAT2W cf(grid);
  cf.dwMask |= CFM_COLOR | CFM_BACKCOLOR | CFM_ITALIC | CFM_UNDERLINE;
  cf.dwEffects |= CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  cf.dwEffects &= ~(CFE_ITALIC | CFE_UNDERLINE);
  ctrl.SetDefaultCharFormat(cf);
  ctrl.SetTextEx(u"");
  // k is the insertion point in UTF-16 units, so a character stored as a surrogate pair moves it
  // by two. Because insert holds cf by reference, a format change affects the text inserted after
  // it and nothing before.
  long k = 0;
  int nColour = 7;
  char32_t prev = 0;
  auto insert = [&](const std::u16string& s) {
    ctrl.ReplaceRange(k, k, s, cf);
    k += static_cast<long>(s.size());
  };
  for (char32_t c : codes) {
    if (c == 0x8F) break;
    if (c >= 0x01 && c <= 0x06) {
      // A colour code takes up one cell on the screen and shows as a space, so one is inserted
      // except at the very start. It goes in before cf changes and keeps the old colours; for the
      // background codes below it goes in afterwards and takes the new background.
      if (k > 0) insert(u" ");
      cf.crTextColor = ColorIndexToRgb(kTeletextToColourIndex[c]);
      cf.dwEffects &= ~CFE_AUTOCOLOR;
      nColour = static_cast<int>(c);
    } else if (c == 0x07) {
      if (k > 0) insert(u" ");
      // White is kept as the automatic colour, which the writer in turn sends as 0x07.
      cf.dwEffects |= CFE_AUTOCOLOR;
      nColour = 7;
    } else if (c == 0x1C) {
      cf.dwEffects |= CFE_AUTOBACKCOLOR;
      if (k > 0) insert(u" ");
    } else if (c == 0x1D) {
      cf.dwEffects &= ~CFE_AUTOBACKCOLOR;
      // The new background takes over the current text colour: 0x04 0x1D 0x07 gives white text on
      // the colour of code 4. That is why nColour has to follow each colour code.
      cf.crBackColor = ColorIndexToRgbNearWhite(kTeletextToColourIndex[nColour & 7]);
      if (k > 0) insert(u" ");
    } else if (c == 0x80 || c == 0x81) {
      if (c == 0x80) cf.dwEffects |= CFE_ITALIC;
      else cf.dwEffects &= ~CFE_ITALIC;
    } else if (c == 0x82 || c == 0x83) {
      if (c == 0x82) cf.dwEffects |= CFE_UNDERLINE;
      else cf.dwEffects &= ~CFE_UNDERLINE;
    } else if (c == 0x8A) {
      // Double-height lines are separated by two 0x8A, which must give one line break. Codes not
      // acted on leave prev alone, so they do not split such a pair. Colours start afresh on the
      // new line, while italic and underline carry on until switched off.
      if (prev != 0x8A) {
        insert(u"\r");
        cf.dwEffects |= CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
        nColour = 7;
      }
    } else if (c < 0x20 || c == 0x84 || c == 0x85) {
      continue;  // not acted on
    } else {
      std::u16string s;
      // The music note is held in the document as the section sign; the writer makes the opposite
      // exchange.
      AppendUtf16(s, c == 0x266A ? char32_t(0x00A7) : c);
      insert(s);
    }
    prev = c;
  }

  int16_t nJustify;
  float fHorz;
  if (nJC == 1) nJustify = kJustifyLeft, fHorz = kPosTopLeft;
  else if (nJC == 3) nJustify = kJustifyRight, fHorz = kPosBottomRight;
  else nJustify = kJustifyCentre, fHorz = kPosCentre;

  IReporter* pLog = doc.GetReporter();
  if (pLog)
    pLog->Log("CEbuStlFile::InsertRowIntoDatabase()  bIsBlank=" + std::to_string(bIsBlank) +
              ", m_bLastInsertedRowWasBlank=" + std::to_string(m_bLastInsertedRowWasBlank) + ", tcIn=" + in.GetText() +
              ", tcPrevOut=" + prevOut.GetText());
  // A gap of more than one frame after the previous subtitle is closed by a blank row at its out time.
  if (prevOut.GetFrames() > 0 && prevOut < in && in.GetFrames() - prevOut.GetFrames() > 1 &&
      (!bBlankRule || (!bIsBlank && !m_bLastInsertedRowWasBlank))) {
    // An out time at frame 100 and a start at 101 leave no blank row; a start at 102 does. It must
    // be added before the caption's own row to keep the rows in time order.
    if (doc.AddRow()) {
      doc.SetStartTime(doc.GetRowCount(), prevOut);
      if (pLog) pLog->Log("CEbuStlFile::InsertRowIntoDatabase()  INSERTING BLANK ROW at " + prevOut.GetText());
    }
    m_bLastInsertedRowWasBlank = true;
  }
  prevOut = out;

  if (!doc.AddRow()) return;
  const int nRow = doc.GetRowCount();
  ctrl.SetSel(0, -1);
  // The paragraph itself is centred for all justifications; left or right is recorded on the row
  // through SetHorzPos and SetJustify. The format applies to the selection, so the whole text is
  // selected first.
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ctrl.SetParaFormat(pf);
  ctrl.SetSel(-1, -1);
  std::u16string plain = ctrl.GetTextEx();
  const bool bEmpty = plain.find_first_not_of(u" \t\r\n") == std::u16string::npos;
  // Text of nothing but white space is stored as an empty string rather than as rich text without
  // visible content.
  doc.SetRowText(nRow, bEmpty ? std::string() : ctrl.GetRtf());
  doc.SetStartTime(nRow, in);
  doc.SetHorzPos(nRow, fHorz);
  doc.SetVertPos(nRow, fVertPos);
  doc.SetJustify(nRow, nJustify);
  m_bLastInsertedRowWasBlank = bIsBlank;
  if (pLog) pLog->Log("CEbuStlFile::InsertRowIntoDatabase()  INSERTING CAPTION ROW at " + in.GetText());
}

// Each import runs on an object of its own, so the blank-row flag and header values start fresh.
int CEbuStlFile::Read(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  CEbuStlFile file;
  const int r = file.doImportEBUSubtitleFile(source, doc, ctx.Reporter());
  // An import the operator abandoned keeps its rows.
  return r == -1 ? kErrImportFailed : 0;
}

// --- writing ---------------------------------------------------------------------------------------------

namespace {

// The spacing attributes that take the place of a space in the text.
bool IsSpacingCode(char32_t c) { return c <= 0x07 || (c >= 0x0A && c <= 0x0D) || c == 0x1C || c == 0x1D; }

// Reaching this limit ends the text of the row, but the closing codes are still appended, so a
// list can run slightly past it.
constexpr size_t kMaxCodeList = 26992;

// Makes room for codes that will themselves occupy cells: up to nMax spaces go from the end,
// stopping at the first other code.
void RemoveTrailingSpaces(std::vector<char32_t>& list, int nMax) {
  for (int n = 0; n < nMax && !list.empty() && list.back() == 0x20; ++n) list.pop_back();
}

}  // namespace

// Both passes must take the same path through the rows, or the header totals would not match the
// blocks that follow. True is returned for a failed cache write alone; a cancel is reported
// through m_bAbort. A document without rows returns false with zero totals, which leads to a file
// of just the header.
bool CEbuStlFile::saveEBUDotSTLData(const CQuilloDoc& doc, EbuExportWork& work, CByteSink* pSink, bool bFirstPass,
                                    const ExportOptions& options, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  CCaptionEditCtrl& ctrl = m_ctrl;
  const EbuStlHeaderValues& s = work.settings;
  const bool bTeletext = s.DSC == 1;
  const bool bDouble = s.bDoubleHeight != 0;
  const int nMode = doc.GetTimeCodeMode();
  // Teletext pages keep the document's own time codes, so film is converted for files alone.
  const bool bFilm = nMode == TC_MODE_FILM && !m_bCacheMode;

  // Reset in the first pass only: the header and the second pass still need these results. The
  // line length starts at 40, so shorter lines do not lower it.
  if (bFirstPass) {
    work.nTNB = work.nTNS = 0;
    work.nMNC = 40;
    work.nMNR = bTeletext ? 23 : 14;
    std::fill(std::begin(work.nUnencodable), std::end(work.nUnencodable), 0);
    SplitTimecode(CTimecode(s.TCP, nMode), work.nTcp);
    std::fill(std::begin(work.nFirst), std::end(work.nFirst), 0);
    work.bFirstSet = false;
  }
  const int n = doc.GetRowCount();
  if (n <= 0) return false;
  // Both passes are measured on one scale of 2n steps; the second counts on from n.
  const bool bProgress = reporter.BeginProgress(0, 2 * n, 191);
  int nSubtitle = 0;
  bool bPrevEmpty = true;  // the first caption counts as following an empty one
  std::vector<char32_t> list, final;
  std::vector<uint8_t> bytes, scratch;
  std::string rtf;

  auto toFile = [&](const CTimecode& tc) {
    // Film documents: the frame of a 25 fps file, round(F x 25 / 24), half up.
    if (!bFilm) return tc;
    // Doubling both sides keeps the rounding in whole numbers: frame 12 gives 624 / 48 = 13 (12.5
    // rounded up), frame 24 gives 1224 / 48 = 25.
    const int64_t f = tc.GetFrames();
    return CTimecode((f * 50 + 24) / 48, TC_MODE_PAL);
  };

  int i = 1;
  while (i <= n) {
    if (bProgress) reporter.StepProgress(bFirstPass ? i : n + i);
    CTimecode start, stop;
    int nLast = i;
    const bool bHasStart = doc.GetStartTime(i, start);
    if (bHasStart) {
      // Held between i and n: a smaller value would stop the loop from advancing, a larger one
      // would read past the last row.
      nLast = std::max(i, std::min(n, doc.GetCaptionLastRow(i)));
    } else {
      // The export goes on with a start of zero and treats the row as a caption by itself. Batch
      // runs are not asked.
      start.Init(nMode);
      if (!reporter.IsBatchMode() &&
          reporter.Ask(Printf2("Warning!\n\nRow %d does not have a starting time.\n\nClick Cancel to abort exporting "
                               "the file.",
                               i),
                       ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning) == ReportAnswer::Cancel) {
        m_bAbort = true;
        break;
      }
    }
    const CTimecode fileStart = toFile(start);
    if (bHasStart && !work.bFirstSet && bFirstPass) {
      SplitTimecode(fileStart, work.nFirst);
      work.bFirstSet = true;
    }
    if (doc.GetStopTime(i, stop)) {
      std::string next;
      const bool bNextBlank = i + 1 > n || !doc.GetRowText(i + 1, next) || next.empty() || doc.IsRichTextEmpty(next);
      // With text in the row below, the stop moves back one frame, from 100 to 99, so that it does
      // not fall on the frame where that text may begin. Before a blank row it stands, and a stop
      // of zero is left alone to keep it from going negative.
      if (!bNextBlank && stop.GetFrames() != 0) stop -= 1;
    } else if (i < n) {
      ++i;  // no stop before the last row: the caption is not written
      continue;
    } else {
      // The last caption without a stop gets one second less a frame, 24 frames at 25 fps.
      stop = start + (start.FramesPerSecond() - 1);
    }
    const CTimecode fileStop = toFile(stop);

    // The caption's code list, row by row.
    list.clear();
    int nLines = 0, nVP = 0;
    bool bBoxOpen = false;
    float fLastHorz = -1.0f;
    for (int r = i; r <= nLast; ++r) {
      rtf.clear();
      doc.GetRowText(r, rtf);
      // The control is reused from row to row; without clearing it an empty row would be exported
      // with the text of the row before.
      if (rtf.empty()) ctrl.SetTextEx(u"");
      else ctrl.SetRtf(rtf);
      float fHorz = -1.0f, fVert = -2.0f;
      doc.GetHorzPos(r, fHorz);
      doc.GetVertPos(r, fVert);
      fLastHorz = fHorz;
      if (r == i) {
        // Reverses the reader's scale. A fraction of 0.2 gives row 3 for open subtitles (0.2 x
        // 15), and 0.5 gives teletext row 13 (0.5 x 23 rounded to 12, plus 1).
        if (fVert == 0.0f) nVP = bTeletext ? 1 : 0;
        else if (fVert == -1.0f) nVP = bTeletext ? 12 : 7;
        else if (fVert == -2.0f) nVP = bTeletext ? 23 : 14;
        else if (bTeletext) nVP = std::clamp(static_cast<int>(fVert * 23 + 0.5f) + 1, 1, 23);
        else nVP = std::clamp(static_cast<int>(fVert * 15 + 0.5f), 0, 14);
      } else {
        if (bTeletext && bBoxOpen) list.insert(list.end(), {0x0A, 0x0A});
        bBoxOpen = false;
        list.push_back(0x8A);
        // A double-height line covers two teletext rows, so the next one starts two rows down.
        if (bDouble) list.push_back(0x8A);
      }
      ++nLines;
      int nLineLength = 0;
      bool bItalic = false, bUnderline = false;
      int nLastFg = 0, nLastBg = 0;
      bool bLineStarted = false;
      const std::u16string text = ctrl.GetTextEx();
      for (size_t pos = 0; pos < text.size() && list.size() < kMaxCodeList; ++pos) {
        char32_t c = text[pos];
        const CHARFORMAT2W f = ctrl.GetCharFormatAt(static_cast<long>(pos));
        // A surrogate pair becomes one code and the extra step skips its second half: 0xD83D
        // 0xDE00 gives 0x1F600. The format was read at the first half.
        if (c >= 0xD800 && c <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
          ++pos;
        }
        // Replaced ahead of the tests for a space below, so these characters neither open a box
        // nor bring out a colour code.
        if (c == 0xB6 || c == 0xAC) c = 0x20;
        if (c == u'\r') {
          if (!bTeletext) {
            // Italic and underline would otherwise run on into the next line, which starts from
            // the plain state.
            if (bItalic) list.push_back(0x81);
            if (bUnderline) list.push_back(0x83);
          }
          bItalic = bUnderline = false;
          nLastFg = nLastBg = 0;
          if (bTeletext && bBoxOpen) list.insert(list.end(), {0x0A, 0x0A});
          bBoxOpen = false;
          bLineStarted = false;
          list.push_back(0x8A);
          if (bDouble) list.push_back(0x8A);
          ++nLines;
          // Counts characters and spaces but not control codes, and stops at 99 because the header
          // field has two digits.
          work.nMNC = std::min(99, std::max(work.nMNC, nLineLength));
          nLineLength = 0;
          continue;
        }
        if (!bTeletext) {
          const bool bI = (f.dwEffects & CFE_ITALIC) != 0, bU = (f.dwEffects & CFE_UNDERLINE) != 0;
          if (bI != bItalic) list.push_back(bI ? 0x80 : 0x81), bItalic = bI;
          if (bU != bUnderline) list.push_back(bU ? 0x82 : 0x83), bUnderline = bU;
        } else {
          int nFg = (f.dwEffects & CFE_AUTOCOLOR) ? 0 : RgbToColorIndex(f.crTextColor);
          // White and automatic are treated as one colour, so going from one to the other writes
          // no code.
          if (nFg == 7) nFg = 0;
          const int nBg = (f.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : RgbNearWhiteToColorIndex(f.crBackColor);
          if (nBg != nLastBg && c != 0x20) {
            // Colour changes wait for a character that is not a space, so the spaces before it can
            // give way to the codes. A new background takes three codes: index 1 under white text
            // gives 0x04 0x1D 0x07, in place of up to three spaces.
            RemoveTrailingSpaces(list, nBg >= 1 && nBg <= 7 ? 3 : 1);
            if (nBg >= 1 && nBg <= 6) {
              list.push_back(static_cast<char32_t>(AlphaCodeOfColourIndex(nBg)));
              list.push_back(0x1D);
              list.push_back(static_cast<char32_t>(nFg >= 1 && nFg <= 6 ? AlphaCodeOfColourIndex(nFg) : 0x07));
              // The text colour has just been sent with the background; recording it keeps the
              // test below from sending it again.
              nLastFg = nFg;
            } else {
              list.push_back(0x1C);
            }
            nLastBg = nBg;
          }
          if (nFg != nLastFg && c != 0x20) {
            RemoveTrailingSpaces(list, 1);
            list.push_back(static_cast<char32_t>(nFg >= 1 && nFg <= 6 ? AlphaCodeOfColourIndex(nFg) : 0x07));
            nLastFg = nFg;
          }
        }
        if (c == 0xA7) c = 0x266A;
        if (bTeletext && !bLineStarted && c != 0x20) {
          if (bDouble) list.push_back(0x0D);
          // The box opens at the first visible character, so leading spaces stay outside it, where
          // the reader drops them. The code is sent twice, as is the end code.
          list.insert(list.end(), {0x0B, 0x0B});
          bBoxOpen = true;
          bLineStarted = true;
        }
        list.push_back(c);
        ++nLineLength;
      }
      if (!bTeletext) {
        if (bItalic) list.push_back(0x81);
        if (bUnderline) list.push_back(0x83);
      }
      if (bTeletext && bBoxOpen) list.insert(list.end(), {0x0A, 0x0A});
      bBoxOpen = false;
      work.nMNC = std::min(99, std::max(work.nMNC, nLineLength));
    }

    // Spacing attributes take the place of a space beside them.
    final.clear();
    for (size_t j = 0; j < list.size(); ++j) {
      const char32_t c = list[j];
      if (IsSpacingCode(c)) {
        // One space gives way to each code, preferably the one before it: A, space, 0x01, space, B
        // becomes A, 0x01, space, B. If there is none before, the one after is dropped, so words
        // do not drift apart.
        if (!final.empty() && final.back() == 0x20) {
          final.back() = c;
          continue;
        }
        final.push_back(c);
        if (j + 1 < list.size() && list[j + 1] == 0x20) ++j;
        continue;
      }
      final.push_back(c);
    }

    // A clear row after a caption only ends it; a second one, the first and the last row are written.
    const bool bEmpty = final.empty();
    if (bEmpty && !bPrevEmpty && i != n) {
      bPrevEmpty = true;
      i = nLast + 1;
      continue;
    }
    bPrevEmpty = bEmpty;

    if (bTeletext && bDouble) {
      // Moves the caption up until its last line fits on the page: two lines at row 23 start at
      // 22, or at 20 in double height, and two open subtitle lines at row 14 start at 13. The
      // lower limit afterwards holds when there are too many lines to fit.
      if (nVP + 2 * nLines >= 24) nVP = 24 - 2 * nLines;
    } else if (bTeletext) {
      if (nVP + nLines >= 24) nVP = 24 - nLines;
    } else if (nVP + nLines >= 15) {
      nVP = 15 - nLines;
    }
    nVP = std::max(nVP, bTeletext ? 1 : 0);

    if (bFirstPass) {
      for (int t = 0; t < kTableCount; ++t) {
        scratch.clear();
        // The encoded bytes are thrown away; what counts is how many characters each table would
        // lose, compared after the pass.
        work.nUnencodable[t] += UnicodeToTtiText(t, final, scratch);
      }
    }
    bytes.clear();
    // s refers to work.settings, so the second pass already encodes with a table switched to at
    // the end of the first.
    UnicodeToTtiText(s.CCT, final, bytes);

    EbuTtiHeader h;
    // Numbers start at 0 and keep 16 bits, so they begin again at 0 after 65535.
    h.SN = static_cast<uint16_t>(nSubtitle);
    int tci[4], tco[4];
    SplitTimecode(fileStart, tci);
    SplitTimecode(fileStop, tco);
    for (int k = 0; k < 4; ++k) h.TCI[k] = static_cast<uint8_t>(tci[k]), h.TCO[k] = static_cast<uint8_t>(tco[k]);
    h.VP = static_cast<uint8_t>(nVP);
    // The justification follows the horizontal position of the caption's last row, while the
    // vertical position came from its first.
    h.JC = fLastHorz == 0.0f ? 1 : fLastHorz == -2.0f ? 3 : 2;

    if (m_bCacheMode) {
      if (bFirstPass) {
        // A teletext page is counted as a single block, whatever its length.
        ++work.nTNB;
      } else if (WriteTtiBlockToCache(doc, h, bytes) != 0) {
        reporter.EndProgress();
        return true;
      }
    } else {
      bytes.push_back(0x8F);
      // The end code is counted in. With a field of 112 bytes, 110 bytes of text fit one block,
      // while 111 fill the field exactly and bring a second block of nothing but 0x8F. Text past
      // the block limit is cut off.
      const int nBlocks = std::min<int>(static_cast<int>(bytes.size() / kEbuTextFieldSize) + 1, kMaxBlocksPerSubtitle);
      if (bFirstPass) {
        work.nTNB += nBlocks;
      } else if (pSink) {
        uint8_t block[kEbuTtiSize];
        for (int b = 0; b < nBlocks; ++b) {
          // Blocks of one subtitle share its number and count up from 0, the last marked 0xFF:
          // three blocks carry 0, 1 and 0xFF. The reader relies on that mark to end the subtitle.
          h.EBN = b == nBlocks - 1 ? 0xFF : static_cast<uint8_t>(b);
          h.Build(block);
          const size_t from = static_cast<size_t>(b) * kEbuTextFieldSize;
          const size_t take = from < bytes.size() ? std::min(kEbuTextFieldSize, bytes.size() - from) : 0;
          // Filled completely first, so what the text does not cover is 0x8F and no bytes of the
          // previous block remain.
          std::memset(block + 16, 0x8F, kEbuTextFieldSize);
          if (take) std::memcpy(block + 16, bytes.data() + from, take);
          pSink->Write(block, sizeof block);
        }
      }
    }
    ++nSubtitle;
    if (bFirstPass) ++work.nTNS;
    i = nLast + 1;
  }

  // This runs between the passes, while a change of table can still reach both the header and the
  // encoded text.
  if (bFirstPass && !m_bAbort && work.nUnencodable[std::min<int>(s.CCT, kTableCount - 1)] != 0) {
    int nBest = 0;
    for (int t = 1; t < kTableCount; ++t)
      if (work.nUnencodable[t] < work.nUnencodable[nBest]) nBest = t;
    auto tell = [&](const std::string& text) {
      if (reporter.IsBatchMode()) reporter.Log(text);
      else reporter.Message(text, ReportIcon::Error);
    };
    const int nCurrent = s.CCT < kTableCount ? s.CCT : 0;
    // The switch needs a table that loses strictly fewer characters: with 5 lost now and 0 in
    // table 2, table 2 is taken. On a tie the current one stays.
    if (work.nUnencodable[nBest] < work.nUnencodable[nCurrent] && s.bAutoCct) {
      work.settings.CCT = static_cast<uint8_t>(nBest);
      tell(std::string("EBU Subtitle export auto switching to the ") + CharCodeTableName(nBest) +
           " data encoding code table.");
    }
    // Read again after a possible switch, so the message names the table in use and its own
    // losses.
    const int nNow = work.settings.CCT < kTableCount ? work.settings.CCT : 0;
    if (work.nUnencodable[nNow] != 0) {
      tell(std::string("Using the ") + CharCodeTableName(nNow) + " data encoding code table the subtitle data had " +
           std::to_string(work.nUnencodable[nNow]) + " characters that could not be exported.");
    }
  }
  reporter.EndProgress();
  return false;
}

// Needs the totals of the first pass. The result is the number of header characters the code page
// could not hold; it leads to a message, not to a failed export.
int CEbuStlFile::buildEBUSubtitleHeader(EbuGsiFields& f, const EbuExportWork& work, const CQuilloDoc& doc,
                                        const FormatContext& ctx) {
  using F = EbuGsiFields;
  const EbuStlHeaderValues& s = work.settings;
  IReporter& reporter = ctx.Reporter();
  // Blanks all the fields first; SPARE and UDA are not set afterwards and stay spaces.
  for (int k = 0; k < F::kFieldCount; ++k) f.Set(static_cast<F::Field>(k), "");
  f.Set(F::CPN, Printf2("%03d", s.CPN % 1000));
  const int nMode = doc.GetTimeCodeMode();
  if (nMode == TC_MODE_NTSC_NDF || nMode == TC_MODE_NTSC_DF) {
    f.Set(F::DFC, "STL30.01");
  } else {
    if (nMode != TC_MODE_PAL && !reporter.IsBatchMode())
      reporter.Message("EBU export frame rate not 25 or 30 fps. Assuming 25 fps.", ReportIcon::Warning);
    // Film belongs here too: its time codes are written converted to 25 fps.
    f.Set(F::DFC, "STL25.01");
  }
  f.Set(F::DSC, s.DSC == 1 ? "1" : "0");
  f.Set(F::CCT, Printf2("%02d", s.CCT % 100));
  f.Set(F::LC, Printf2("%02X", s.LC));
  int nDropped = 0;
  char buf[40];
  auto text = [&](F::Field fld, const std::string& v) {
    nDropped += EncodeGsiText(s.CPN, Utf8ToUtf16(v), buf, F::kFields[fld].nWidth);
    // The width is passed along so that the view does not depend on a NUL in buf. Its 40 bytes
    // hold the widest of these fields, 32.
    f.Set(fld, std::string_view(buf, F::kFields[fld].nWidth));
  };
  text(F::OPT, s.OPT);
  text(F::OET, s.OET);
  text(F::TPT, s.TPT);
  text(F::TET, s.TET);
  text(F::TN, s.TN);
  text(F::TCD, s.TCD);
  text(F::SLR, s.SLR);
  text(F::PUB, s.PUB);
  text(F::EN, s.EN);
  text(F::ECD, s.ECD);
  const time_t now = static_cast<time_t>(ctx.NowSeconds());
  struct tm tmNow {};
  localtime_r(&now, &tmNow);
  char date[32];
  // Year, month and day in two digits each; tm_year counts from 1900, so 131 gives 31. Creation
  // and revision date are the same.
  std::snprintf(date, sizeof date, "%02d%02d%02d", (tmNow.tm_year + 1900 - 2000) % 100, tmNow.tm_mon + 1,
                tmNow.tm_mday);
  f.Set(F::CD, date);
  f.Set(F::RD, date);
  f.Set(F::RN, "00");
  // Held to five digits, since Set would cut 100000 to "10000".
  f.Set(F::TNB, Printf2("%05d", std::min(work.nTNB, 99999)));
  f.Set(F::TNS, Printf2("%05d", std::min(work.nTNS, 99999)));
  f.Set(F::TNG, "001");
  f.Set(F::MNC, Printf2("%02d", std::min(work.nMNC, 99)));
  f.Set(F::MNR, s.DSC == 1 ? "23" : "14");
  f.Set(F::TCS, "1");
  char tc[48];
  std::snprintf(tc, sizeof tc, "%02d%02d%02d%02d", work.nTcp[0], work.nTcp[1], work.nTcp[2], work.nTcp[3]);
  f.Set(F::TCP, tc);
  std::snprintf(tc, sizeof tc, "%02d%02d%02d%02d", work.nFirst[0], work.nFirst[1], work.nFirst[2], work.nFirst[3]);
  f.Set(F::TCF, tc);
  f.Set(F::TND, "1");
  f.Set(F::DSN, "1");
  const char co[3] = {static_cast<char>(s.CO >> 24), static_cast<char>(s.CO >> 16), static_cast<char>(s.CO >> 8)};
  f.Set(F::CO, std::string_view(co, 3));
  if (nDropped && !reporter.IsBatchMode())
    reporter.Message(std::string("Using ") + CodePageName(s.CPN) + " file encoding the subtitle header had " +
                         std::to_string(nDropped) + " characters that could not be exported.",
                     ReportIcon::Error);
  return nDropped;
}

// The header stands at the front of the file but holds totals, so the order is fixed: count, build
// the header, write it, then write the blocks. In cache mode the header is built but goes nowhere.
int CEbuStlFile::genEBUDotSTLData(const CQuilloDoc& doc, CByteSink* pSink, EbuExportWork& work,
                                  const ExportOptions& options, const FormatContext& ctx) {
  m_bAbort = false;
  if (saveEBUDotSTLData(doc, work, nullptr, true, options, ctx)) return kErrorExport;
  if (m_bAbort) return kErrorExport;  // cancelled: no file
  EbuGsiFields fields;
  buildEBUSubtitleHeader(fields, work, doc, ctx);
  if (pSink && !m_bCacheMode) {
    uint8_t gsi[kEbuGsiSize];
    PackGsi(fields, gsi);
    pSink->Write(gsi, sizeof gsi);
  }
  if (saveEBUDotSTLData(doc, work, pSink, false, options, ctx)) return kErrorExport;
  // By now the sink may hold the header and some blocks; the error code alone tells the caller
  // that they are incomplete.
  if (m_bAbort) return kErrorExport;
  return 0;
}

int CEbuStlFile::ExportFile(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                            const FormatContext& ctx) {
  EbuExportWork work;
  // A copy, so an automatic change of code table lasts for this export and does not reach the
  // options.
  work.settings = options.EbuStlSettings;
  m_bCacheMode = false;
  return genEBUDotSTLData(doc, &sink, work, options, ctx);
}

// A null cache switches back to file output. The last out time starts over in the given mode, so
// nothing carries over from an earlier build.
void CEbuStlFile::SetTeletextCache(CTeletextCache* pCache, int nTimeCodeMode) {
  m_pCache = pCache;
  m_bCacheMode = pCache != nullptr;
  m_lastCacheOut.Init(nTimeCodeMode);
}

int CEbuStlFile::ExportToTeletextCache(const CQuilloDoc& doc, const ExportOptions& options, CTeletextCache* pCache,
                                       const FormatContext& ctx) {
  if (!pCache) return kErrorExport;
  pCache->m_nVideoFrameRate = options.ExportFrameRate;
  pCache->m_nTimeCodeMode = doc.GetTimeCodeMode();
  SetTeletextCache(pCache, doc.GetTimeCodeMode());
  m_nNationalOption = options.TeletextNationalOption;
  // Teletext pages, with double height as the teletext exports set it, for this build only: the export
  // settings are a copy.
  EbuExportWork work;
  work.settings = options.EbuStlSettings;
  // Forces the teletext rules for boxes, colours and 23 rows, even where the settings ask for open
  // subtitles.
  work.settings.DSC = 1;
  work.settings.bDoubleHeight = options.TeletextDoubleHeight ? 1 : 0;
  const int result = genEBUDotSTLData(doc, nullptr, work, options, ctx);
  // The items stay in the cache for the caller.
  m_pCache = nullptr;
  // The caller owns the cache; dropping the pointer and the mode keeps a later export on this
  // object from writing into it.
  m_bCacheMode = false;
  return result;
}

int CEbuStlFile::Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                       const FormatContext& ctx) {
  CEbuStlFile file;
  return file.ExportFile(doc, options, sink, ctx);
}

namespace {

// The length is tested first, which makes the fixed positions behind it readable. "STL25.01"
// passes by its "STL" and its dot; the digits are not checked, so other frame rates are recognised
// as well.
bool ProbeEbuStl(const CByteSource& source) {
  const std::string_view v = source.View();
  return v.size() >= kEbuGsiSize && v.substr(3, 3) == "STL" && v[8] == '.';
}

constexpr uint32_t kEbuStlCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_EbuStlFunctions = {ProbeEbuStl, CEbuStlFile::Read, CEbuStlFile::Write, kEbuStlCaps, 0};
