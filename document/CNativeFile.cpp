// The native caption document file: writer and reader of both layouts (the layouts are described in
// CNativeFile.h).
#include "document/CNativeFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"
#include "platform/Crc32.h"
#include "platform/TextEncoding.h"

namespace {

// The first word of a file picks its layout. 10027 is 0x272B and lies in the file as 2B 27; Probe
// and Read put the two bytes together low byte first, so they can compare the word before an
// archive reads anything.
constexpr uint16_t kSignature = 10027;
constexpr uint16_t kSignature1xx = 10026;
const char16_t kMagic[] = u"<Quillo Plus>";
const char kMagic1xx[] = "Windows Quillora Ver 1.xx";
constexpr uint32_t kEndMarker = 0x444E4551;  // "QEND"

// A file that cannot be read; caught at the entry and turned into the error id.
struct BadFile {};

// Reading has this one way to fail: the throw unwinds out of nested readers and lambdas to the
// catch in CNativeFile::Read. Code after a Need may therefore use the value without testing it
// again.
void Need(bool ok) {
  if (!ok) throw BadFile{};
}

// Typed reads that give up on the first failure.
struct Reader {
  // Held by reference and with no state beside it, so the Reader made in Read and the second one
  // made in ReadBody or Read1xx go on from the same position in the archive.
  CArchive& ar;
  int32_t Long() {
    int32_t v;
    Need(ar.ReadLong(v));
    return v;
  }
  // Both bounds are inclusive: Long(0, 3) takes 0 and 3 and refuses 4. It reads a 32-bit value, so
  // a field written with WriteShort needs Short() and a separate range test.
  int32_t Long(int32_t lo, int32_t hi) {
    int32_t v = Long();
    Need(v >= lo && v <= hi);
    return v;
  }
  uint32_t DWord() {
    uint32_t v;
    Need(ar.ReadDWord(v));
    return v;
  }
  uint16_t Word() {
    uint16_t v;
    Need(ar.ReadWord(v));
    return v;
  }
  int16_t Short() {
    int16_t v;
    Need(ar.ReadShort(v));
    return v;
  }
  uint8_t Byte() {
    uint8_t v;
    Need(ar.ReadByte(v));
    return v;
  }
  bool Bool() {
    uint32_t v = DWord();
    Need(v <= 1);  // a BOOL the writer wrote is 0 or 1
    return v != 0;
  }
  float Float() {
    float f;
    Need(ar.ReadFloat(f));
    // NaN and the infinities are refused. The float writes in this code go through StoredPos,
    // which replaces such values, so a saved position does not fail here.
    Need(std::isfinite(f));
    return f;
  }
  std::string Str() {
    std::string s;
    Need(ar.ReadStringA(s));
    return s;
  }
  std::u16string WStr() {
    std::u16string s;
    Need(ar.ReadStringW(s));
    return s;
  }
  // nMinItemBytes is the fewest bytes one item can take, with empty strings counted as their
  // prefix alone. It must stay a true lower bound: when a field is added to or taken out of an
  // item, the sum at the call has to follow. Callers size vectors with the result before they read
  // the items.
  size_t Count(size_t nMinItemBytes) {
    uint64_t n;
    Need(ar.ReadCount(n, nMinItemBytes));
    return static_cast<size_t>(n);
  }
};

// Values the document can hold in memory but the reader refuses are stored as what they mean, so that
// every file written loads again: a position that is not a number as the default place, a mode or index out
// of range as the one it is taken for.
float StoredPos(float f, float fDefault) { return std::isfinite(f) ? f : fDefault; }
// A value out of range becomes the fallback, not the nearest bound: 9 with the range 0 to 3 and
// fallback 1 is stored as 1, not 3.
int32_t StoredInRange(int32_t v, int32_t lo, int32_t hi, int32_t fallback) { return v >= lo && v <= hi ? v : fallback; }

// ReadFont takes these fields back in the same order and widths. Fonts sit in the middle of the
// body with no length in front, so a change on one side alone shifts whatever follows.
void WriteFont(CArchive& ar, const CHARFORMATW& cf) {
  ar.WriteDWord(cf.dwMask);
  ar.WriteDWord(cf.dwEffects);
  ar.WriteLong(cf.yHeight);
  ar.WriteLong(cf.yOffset);
  ar.WriteDWord(cf.crTextColor);
  ar.WriteByte(cf.bCharSet);
  ar.WriteByte(cf.bPitchAndFamily);
  ar.WriteStringW(cf.FaceName().substr(0, LF_FACESIZE - 1));  // a name that fills the array has no terminator
}

CHARFORMATW ReadFont(Reader& r) {
  CHARFORMATW cf;
  cf.dwMask = r.DWord();
  cf.dwEffects = r.DWord();
  cf.yHeight = r.Long();
  cf.yOffset = r.Long();
  cf.crTextColor = r.DWord();
  cf.bCharSet = r.Byte();
  cf.bPitchAndFamily = r.Byte();
  std::u16string face = r.WStr();
  // Matches the cut to LF_FACESIZE - 1 characters in WriteFont, which leaves room for the
  // terminator in the face name array. A longer name makes the whole file unreadable rather than
  // being shortened here.
  Need(face.size() < LF_FACESIZE);
  cf.SetFaceName(face);
  return cf;
}

// The values carry no tags, so position alone says which field is which. A field added to one of
// these lists must go in the same place of the matching list in ReadWebCast. The reserved values
// are written too, which keeps the positions and brings their contents back on load.
void WriteWebCast(CArchive& ar, const WebCastOptions& w) {
  for (int v : {w.nVideoLeft, w.nVideoTop, w.nVideoRight, w.nVideoBottom, w.EnaAudioFile, w.EnaVideoFile,
                w.EnaBotBelow, w.EnaTopAbove, w.LeftMarg, w.TopMarg, w.RightMarg, w.BottomMarg}) {
    ar.WriteLong(v);
  }
  // The list holds pointers because an initializer list of strings would copy each one.
  for (const std::string* s : {&w.ZipFilename, &w.AudioFilename, &w.VideoFilename, &w.FilePrefix}) ar.WriteStringA(*s);
  for (int v : {w.BorderSize, w.RealCaptionAreaHeight, w.CaptionAreaHeight, w.CaptionAreaWidth, w.VideoAutoSize,
                w.WMPType2, w.TitleEnable, w.AuthorEnable, w.WMPTypeHTML, w.nReserved1, w.MaxRollUpLines,
                w.nReserved2[0], w.nReserved2[1], w.nReserved2[2], w.QtRegionHeight, w.nReserved3[0], w.nReserved3[1],
                w.SmpteTtFontSize, w.SmpteTtEnableRaw, w.NetflixTtFontSize, w.nReserved4[0], w.nReserved4[1],
                w.DfxpStyleFileEnable, w.nReserved5[0], w.nReserved5[1], w.nReserved5[2], w.nReserved5[3],
                w.nReserved5[4], w.nReserved5[5]}) {
    ar.WriteLong(v);
  }
  for (const std::string* s : {&w.FirstSubtitleOffset, &w.SmiUrl, &w.Title, &w.Author, &w.DfxpStyleFile}) {
    ar.WriteStringA(*s);
  }
  WriteFont(ar, w.CaptionFont);
}

void ReadWebCast(Reader& r, WebCastOptions& w) {
  // Pointers again, here out of need: the values read must land in w itself, while a list of plain
  // ints would hold copies.
  for (int* v : {&w.nVideoLeft, &w.nVideoTop, &w.nVideoRight, &w.nVideoBottom, &w.EnaAudioFile, &w.EnaVideoFile,
                 &w.EnaBotBelow, &w.EnaTopAbove, &w.LeftMarg, &w.TopMarg, &w.RightMarg, &w.BottomMarg}) {
    *v = r.Long();
  }
  for (std::string* s : {&w.ZipFilename, &w.AudioFilename, &w.VideoFilename, &w.FilePrefix}) *s = r.Str();
  for (int* v : {&w.BorderSize, &w.RealCaptionAreaHeight, &w.CaptionAreaHeight, &w.CaptionAreaWidth,
                 &w.VideoAutoSize, &w.WMPType2, &w.TitleEnable, &w.AuthorEnable, &w.WMPTypeHTML, &w.nReserved1,
                 &w.MaxRollUpLines, &w.nReserved2[0], &w.nReserved2[1], &w.nReserved2[2], &w.QtRegionHeight,
                 &w.nReserved3[0], &w.nReserved3[1], &w.SmpteTtFontSize, &w.SmpteTtEnableRaw,
                 &w.NetflixTtFontSize, &w.nReserved4[0], &w.nReserved4[1], &w.DfxpStyleFileEnable,
                 &w.nReserved5[0], &w.nReserved5[1], &w.nReserved5[2], &w.nReserved5[3], &w.nReserved5[4],
                 &w.nReserved5[5]}) {
    *v = r.Long();
  }
  for (std::string* s : {&w.FirstSubtitleOffset, &w.SmiUrl, &w.Title, &w.Author, &w.DfxpStyleFile}) *s = r.Str();
  w.CaptionFont = ReadFont(r);
}

// Used for the row defaults of a program as well as for its rows, so a change here alters both
// places in the file and the 21 layout bytes counted in the minimum row size of ReadBody. The raw
// m_nDisplayMode is written, not GetDisplayMode(): a stored 40 comes back as 40, and the getter
// goes on reading it as pop-on.
void WriteLayout(CArchive& ar, const CGridRow& row) {
  ar.WriteFloat(StoredPos(row.m_fHorzPos, kPosCentre));
  ar.WriteFloat(StoredPos(row.m_fVertPos, kPosBottomRight));
  ar.WriteShort(row.m_nJustify);
  ar.WriteWord(row.m_nDisplayMode);
  ar.WriteStringW(row.m_strModeData);
  ar.WriteDWord(row.m_dwBackground);
  ar.WriteWord(row.m_wAttributes);
  ar.WriteWord(row.m_wCodiFont);
}

void ReadLayout(Reader& r, CGridRow& row) {
  row.m_fHorzPos = r.Float();
  row.m_fVertPos = r.Float();
  row.m_nJustify = r.Short();
  row.m_nDisplayMode = r.Word();
  row.m_strModeData = r.WStr();
  row.m_dwBackground = r.DWord();
  row.m_wAttributes = r.Word();
  row.m_wCodiFont = r.Word();
}

// A stored start time: empty, or an "hh:mm:ss:ff" label. Labels are checked against the widest frame
// range (30 per second): a document whose mode was changed keeps the labels of its rows as they were.
void CheckStartText(const std::string& s, int) {
  // An empty text is valid and means a row without a start time.
  if (s.empty()) return;
  Need(CTimecode::IsValidText(s, 0));
}

// The start time as stored: a row given a label of another shape (a reader or a caller that set the text
// as it came) is written in the "hh:mm:ss:ff" form, so that every file written is one that loads.
std::string StoredStartText(const std::string& s, int nMode) {
  // This is the same test that CheckStartText makes on loading, so a label that passes is written
  // unchanged. An empty text must stay empty: sent through CTimecode it would turn a row without a
  // start time into one that has a label. nMode matters just for the conversion below.
  if (s.empty() || CTimecode::IsValidText(s, 0)) return s;
  return CTimecode(s, nMode).GetText();
}

// Reads ids in ascending order (none 0), calling add(id) for each entry.
template <typename F>
void ReadPoolEntries(Reader& r, size_t nMinBytes, F add) {
  // Shared by the WebTV, Wink and V-chip pools. The callback must read exactly the rest of its
  // entry, because the next pass takes the following word as an id.
  size_t n = r.Count(nMinBytes);
  uint32_t prev = 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t id = r.Word();
    // With prev starting at 0 this one test refuses an id of 0, a repeated id and a falling one:
    // 3, 5, 5 fails at the third entry. The pool writers must therefore put out their ids in
    // rising order.
    Need(id > prev);
    prev = id;
    add(id);
  }
}

}  // namespace

// Writes the document settings, the video settings, the device blocks and the shot changes, then
// the programs, with the trigger pools of a program ahead of its rows. Nothing is tagged, so
// ReadBody must mirror this field by field, and a change of layout needs a new kVersion, which
// Read compares for equality.
void CNativeFile::WriteBody(const CQuilloDoc& doc, CArchive& ar) {
  ar.WriteLong(doc.m_nTimeCodeMode);
  ar.WriteLong(doc.m_nVideoMode);
  ar.WriteLong(doc.m_nCurrentProgram);
  ar.WriteLong(doc.m_nSavedDeviceType);
  ar.WriteBool(doc.m_bGlobalAttributes);
  ar.WriteBool(doc.m_bGlobalColors);
  ar.WriteLong(doc.m_nGlobalBackgroundIndex);
  ar.WriteLong(doc.m_nTextColorIndex);
  ar.WriteLong(doc.m_nForegroundIndex);
  ar.WriteLong(doc.m_nBackgroundIndex);
  ar.WriteLong(doc.m_nCurrentColorIndex);
  ar.WriteBool(doc.m_bUsesBackgroundImages);
  // The two padding arrays go out without a count. Their length is part of the layout, and the
  // reader fills as many values as its own arrays hold.
  for (int32_t v : doc.m_subPadding) ar.WriteLong(v);
  for (int32_t v : doc.m_capPadding) ar.WriteLong(v);
  ar.WriteLong(doc.m_nBreakOption);
  ar.WriteLong(doc.m_nCharsPerLine);
  ar.WriteLong(doc.m_nLinesPerCell);
  ar.WriteStringW(doc.m_szEndOnChar);
  ar.WriteStringW(doc.m_szStartOnChar);
  ar.WriteBool(doc.m_bUseRowChars);
  ar.WriteLong(doc.m_nReformatBreakOptions);
  ar.WriteLong(doc.m_nReformatCharsPerLine);
  ar.WriteLong(doc.m_nReformatLinesPerCell);
  ar.WriteLong(doc.m_nPasteBreakOptions);
  ar.WriteLong(doc.m_nPasteCharsPerLine);
  ar.WriteLong(doc.m_nPasteLinesPerCell);
  ar.WriteStringW(doc.m_szPasteEndOnChar);
  ar.WriteStringW(doc.m_szPasteStartOnChar);
  ar.WriteBool(doc.m_bAlternateBreak);
  ar.WriteLong(doc.m_n708Service);
  ar.WriteLong(doc.m_n708Language);
  ar.WriteBool(doc.m_bExportMultiplePrograms);
  ar.WriteBool(doc.m_bWpmMode5CharsPerWord);

  const DocVideoSettings& v = doc.m_video;
  ar.WriteBool(v.m_bMovieIsTimeSource);
  ar.WriteStringW(v.m_strMoviePath);
  ar.WriteBool(v.m_bMovieStartSet);
  ar.WriteStringA(v.m_strMovieStart);
  ar.WriteBool(v.m_bQuickTimeEngine);
  ar.WriteBool(v.m_bMediaFoundationEngine);
  // ReadBody refuses a mode outside 0 to 3 and a frame rate outside 0 to 7, so an odd value in
  // memory is written as 1 instead of making a file that cannot be loaded.
  ar.WriteShort(static_cast<int16_t>(StoredInRange(v.m_nVideoTimeCodeMode, 0, 3, 1)));
  ar.WriteShort(static_cast<int16_t>(StoredInRange(v.m_nVideoFrameRate, 0, 7, 1)));
  ar.WriteBool(v.m_bMovieOffsetSet);
  ar.WriteStringA(v.m_strMovieOffset);
  ar.WriteBool(v.m_bPlayFromDisk);
  ar.WriteBool(v.m_bReaderFollowsVideo);
  ar.WriteBool(v.m_bAllowFileTimeCode);
  WriteFont(ar, doc.m_cfDefaultCaptionFont);

  ar.WriteCount(doc.m_deviceAttribs.size());
  // The reader demands strictly rising types, so this container has to be walked in the order of
  // its keys.
  for (const auto& [type, b] : doc.m_deviceAttribs) {
    ar.WriteLong(type);
    ar.WriteDWord(b.BckgndColor);
    ar.WriteDWord(b.ForgndColor);
    ar.WriteDWord(b.BorderColor);
    ar.WriteDWord(b.AttribColor);
    ar.WriteLong(b.BckgndType);
    ar.WriteLong(b.Transparency);
    ar.WriteBool(b.ApplyBorder);
    ar.WriteLong(b.BorderSize);
    for (int32_t m : b.Margins) ar.WriteLong(m);
    ar.WriteBool(b.AntiAliasing);
  }

  const auto& shots = doc.m_shotChanges.GetItems();
  ar.WriteCount(shots.size());
  for (const ShotChangeItem& s : shots) {
    // The reader takes types 1 and 2; anything else is stored as 1. It also wants first frames
    // that rise from item to item, an order this loop takes as it finds it in the list.
    ar.WriteLong(StoredInRange(s.m_nType, 1, 2, 1));
    ar.WriteLong(s.m_nFirstFrame);
    ar.WriteLong(s.m_nLastFrame);
  }

  // No program count is written: the reader loops over its own m_programs, so the number of
  // programs is fixed by the layout too.
  for (const CGridData& g : doc.m_programs) {
    ar.WriteWord(g.m_wChannel);
    ar.WriteWord(g.m_wFieldMask);
    ar.WriteBool(g.m_bExportEnabled);
    ar.WriteBool(g.m_bExportCaptionData);
    ar.WriteBool(g.m_bExportVChip);
    ar.WriteBool(g.m_bExportWink);
    ar.WriteBool(g.m_bExportWebTV);
    ar.WriteDWord(g.m_dwServiceMap);
    ar.WriteDWord(g.m_dwLanguageMap);
    WriteLayout(ar, g.m_rowDefaults);
    ar.WriteBool(g.m_bHasCaptionFont);
    WriteFont(ar, g.m_cfCaptionFont);
    WriteFont(ar, g.m_cfGridFont);
    ar.WriteLong(g.m_nImageKerning);
    ar.WriteLong(g.m_nImageLineSpacing);
    ar.WriteLong(g.m_nImageSpaceWidth);
    ar.WriteLong(g.m_nImageExtraAdjust);
    for (const std::u16string* s : {&g.m_strExportFolder, &g.m_strExportFileName, &g.m_strExportDescription,
                                    &g.m_strImagePrefix, &g.m_strScriptName, &g.m_strComment}) {
      ar.WriteStringW(*s);
    }
    WriteWebCast(ar, g.m_webcast);

    const std::vector<uint16_t> webIds = g.m_webTVTriggers.GetIds();
    ar.WriteCount(webIds.size());
    for (uint16_t id : webIds) {
      ar.WriteWord(id);
      ar.WriteStringW(g.m_webTVTriggers.GetLinkText(id));
    }

    for (uint16_t w : g.m_winkTriggers.m_wDefaults) ar.WriteWord(w);
    const std::vector<uint16_t> winkIds = g.m_winkTriggers.GetIds();
    ar.WriteCount(winkIds.size());
    for (uint16_t id : winkIds) {
      CWinkTrigger t;
      g.m_winkTriggers.GetById(id, t);
      ar.WriteWord(id);
      ar.WriteStringW(t.m_strName);
      ar.WriteLong(StoredInRange(t.m_nTimeCodeMode, 0, 3, 0));  // time codes take another mode as 0
      ar.WriteDWord(t.m_nDurationFrames);
      ar.WriteStringA(t.m_strText);
      ar.WriteStringA(t.m_strXds);
    }

    const CVChipTriggerList& vc = g.m_vchipTriggers;
    ar.WriteStringW(vc.m_strNetworkName);
    ar.WriteStringW(vc.m_strCallLetters);
    for (const VChipPacketSend& p : vc.m_packets) {
      ar.WriteBool(p.m_bSend);
      ar.WriteLong(p.m_nIntervalSeconds);
    }
    ar.WriteWord(vc.m_wSendOptions);
    // A rating no receiver knows cannot be sent; it is not stored, and rows naming it are stored as none.
    std::vector<uint16_t> vcIds;
    // The ids are filtered into a list of their own because the count goes out ahead of the
    // entries, and the reader gives up on the whole file when an entry fails IsValid().
    for (uint16_t id : vc.GetIds()) {
      if (vc.FindById(id)->IsValid()) vcIds.push_back(id);
    }
    // Maps the V-chip id of a row to what the file can hold. Both tests are needed: an id may name
    // no entry, or one that was left out of vcIds just above. An id of 0 gives 0 whichever way the
    // test goes.
    const auto storedVChip = [&](uint16_t id) {
      const CVChipTrigger* t = vc.FindById(id);
      return t && t->IsValid() ? id : uint16_t(0);
    };
    ar.WriteCount(vcIds.size());
    for (uint16_t id : vcIds) {
      const CVChipTrigger* t = vc.FindById(id);
      ar.WriteWord(id);
      ar.WriteShort(t->m_nRatingSystem);
      ar.WriteShort(t->m_nTVRating);
      ar.WriteShort(t->m_nMpaaRating);
      ar.WriteWord(t->m_wContentFlags);
      ar.WriteShort(t->m_nCanEngRating);
      ar.WriteShort(t->m_nCanFreRating);
    }

    ar.WriteCount(static_cast<uint64_t>(g.GetRowCount()));
    // Rows are numbered from 1, hence the start at 1 and the inclusive end.
    for (int i = 1; i <= g.GetRowCount(); ++i) {
      const CGridRow& r = *g.GetRow(i);
      ar.WriteStringA(StoredStartText(r.m_strStartTime, doc.m_nTimeCodeMode));
      ar.WriteStringA(r.m_strText);
      ar.WriteStringW(r.m_strNotes);
      WriteLayout(ar, r);
      // An id that names no pool entry is stored as none.
      ar.WriteWord(g.m_webTVTriggers.FindById(r.m_wWebTVLink) ? r.m_wWebTVLink : 0);
      ar.WriteWord(storedVChip(r.m_wVChipTrigger));
      // Ids without a pool entry are dropped before the count is written. A row with 2, 7 and 9
      // whose pool lacks 7 is stored as the count 2, then 2 and 9.
      std::vector<uint16_t> wink;
      for (uint16_t id : r.m_vecWinkTriggers) {
        if (g.m_winkTriggers.FindById(id)) wink.push_back(id);
      }
      ar.WriteCount(wink.size());
      for (uint16_t id : wink) ar.WriteWord(id);
      // The field is a byte and can hold up to 255, while the reader accepts 0 to 100: 180 is
      // stored as 100.
      ar.WriteLong(std::clamp<int32_t>(r.m_nConfidence, 0, 100));
      // The flags and the send window at the end of the row belong together. A row saved with
      // kTimingSendTimesValid set comes back with it set, so the two frame counts must be stored
      // as well.
      ar.WriteWord(r.m_wTimingFlags);
      ar.WriteWord(r.m_wRowMarks);
      ar.WriteBool(r.m_bQcErrorMark);
      ar.WriteLong(r.m_nSendStartFrames);
      ar.WriteLong(r.m_nSendEndFrames);
    }
  }
}

// Fills doc as it goes and throws BadFile at the first bad value, which can leave doc half loaded.
// Read therefore hands it a scratch document. It also runs before the check sum is compared, so
// its own range and count tests are what damaged data meets first.
void CNativeFile::ReadBody(CArchive& ar, CQuilloDoc& doc) {
  Reader r{ar};
  // The file holds the time code mode once; it is copied below into each program.
  const int mode = r.Long(0, 3);
  doc.m_nTimeCodeMode = mode;
  doc.m_nVideoMode = r.Long();
  doc.m_nCurrentProgram = r.Long(0, kProgramCount - 1);
  doc.m_nSavedDeviceType = r.Long();
  doc.m_bGlobalAttributes = r.Bool();
  doc.m_bGlobalColors = r.Bool();
  doc.m_nGlobalBackgroundIndex = r.Long();
  doc.m_nTextColorIndex = r.Long();
  doc.m_nForegroundIndex = r.Long();
  doc.m_nBackgroundIndex = r.Long();
  doc.m_nCurrentColorIndex = r.Long();
  doc.m_bUsesBackgroundImages = r.Bool();
  for (int32_t& v : doc.m_subPadding) v = r.Long();
  for (int32_t& v : doc.m_capPadding) v = r.Long();
  doc.m_nBreakOption = r.Long();
  doc.m_nCharsPerLine = r.Long();
  doc.m_nLinesPerCell = r.Long();
  doc.m_szEndOnChar = r.WStr();
  doc.m_szStartOnChar = r.WStr();
  doc.m_bUseRowChars = r.Bool();
  doc.m_nReformatBreakOptions = r.Long();
  doc.m_nReformatCharsPerLine = r.Long();
  doc.m_nReformatLinesPerCell = r.Long();
  doc.m_nPasteBreakOptions = r.Long();
  doc.m_nPasteCharsPerLine = r.Long();
  doc.m_nPasteLinesPerCell = r.Long();
  doc.m_szPasteEndOnChar = r.WStr();
  doc.m_szPasteStartOnChar = r.WStr();
  doc.m_bAlternateBreak = r.Bool();
  doc.m_n708Service = r.Long();
  doc.m_n708Language = r.Long();
  doc.m_bExportMultiplePrograms = r.Bool();
  doc.m_bWpmMode5CharsPerWord = r.Bool();

  DocVideoSettings& v = doc.m_video;
  v.m_bMovieIsTimeSource = r.Bool();
  v.m_strMoviePath = r.WStr();
  v.m_bMovieStartSet = r.Bool();
  v.m_strMovieStart = r.Str();
  v.m_bQuickTimeEngine = r.Bool();
  v.m_bMediaFoundationEngine = r.Bool();
  v.m_nVideoTimeCodeMode = r.Short();
  // Tested apart from the read because the writer stored a 16-bit value, and Long(lo, hi) would
  // take four bytes.
  Need(v.m_nVideoTimeCodeMode >= 0 && v.m_nVideoTimeCodeMode <= 3);
  v.m_nVideoFrameRate = r.Short();
  Need(v.m_nVideoFrameRate >= 0 && v.m_nVideoFrameRate <= 7);
  v.m_bMovieOffsetSet = r.Bool();
  v.m_strMovieOffset = r.Str();
  v.m_bPlayFromDisk = r.Bool();
  v.m_bReaderFollowsVideo = r.Bool();
  v.m_bAllowFileTimeCode = r.Bool();
  doc.m_cfDefaultCaptionFont = ReadFont(r);

  doc.m_deviceAttribs.clear();
  // That is 56 bytes: the type, four colours, background type, transparency, border switch, border
  // size, four margins and the anti-aliasing switch, at four bytes apiece.
  const size_t nBlocks = r.Count(4 * 14);  // the type and 13 values
  // Wider than the type itself, so that even the lowest 32-bit type passes as the first one. The
  // strict comparison below also refuses a repeated type, which would otherwise overwrite the
  // block read before it.
  int64_t prevType = INT64_MIN;
  for (size_t i = 0; i < nBlocks; ++i) {
    int type = r.Long();
    Need(type > prevType);
    prevType = type;
    DeviceAttribsBlock b;
    b.BckgndColor = r.DWord();
    b.ForgndColor = r.DWord();
    b.BorderColor = r.DWord();
    b.AttribColor = r.DWord();
    b.BckgndType = r.Long();
    b.Transparency = r.Long();
    b.ApplyBorder = r.Bool();
    b.BorderSize = r.Long();
    for (int32_t& m : b.Margins) m = r.Long();
    b.AntiAliasing = r.Bool();
    doc.m_deviceAttribs[type] = b;
  }

  // Three 32-bit values make 12 bytes per item.
  const size_t nShots = r.Count(12);
  std::vector<ShotChangeItem> shots;
  shots.reserve(nShots);
  for (size_t i = 0; i < nShots; ++i) {
    ShotChangeItem s;
    s.m_nType = r.Long(1, 2);
    s.m_nFirstFrame = r.Long();
    s.m_nLastFrame = r.Long();
    // Two shot changes with the same first frame are refused, as well as any that run backwards.
    Need(shots.empty() || shots.back().m_nFirstFrame < s.m_nFirstFrame);
    shots.push_back(s);
  }
  doc.m_shotChanges.SetItems(std::move(shots));

  for (CGridData& g : doc.m_programs) {
    // AddRow further down adds to what is there, so the program is emptied first. The pools are
    // emptied in the same way before their entries are read.
    g.RemoveAllRows();
    g.m_nTimeCodeMode = mode;
    g.m_wChannel = r.Word();
    g.m_wFieldMask = r.Word();
    g.m_bExportEnabled = r.Bool();
    g.m_bExportCaptionData = r.Bool();
    g.m_bExportVChip = r.Bool();
    g.m_bExportWink = r.Bool();
    g.m_bExportWebTV = r.Bool();
    g.m_dwServiceMap = r.DWord();
    g.m_dwLanguageMap = r.DWord();
    ReadLayout(r, g.m_rowDefaults);
    g.m_bHasCaptionFont = r.Bool();
    g.m_cfCaptionFont = ReadFont(r);
    g.m_cfGridFont = ReadFont(r);
    g.m_nImageKerning = r.Long();
    g.m_nImageLineSpacing = r.Long();
    g.m_nImageSpaceWidth = r.Long();
    g.m_nImageExtraAdjust = r.Long();
    for (std::u16string* s : {&g.m_strExportFolder, &g.m_strExportFileName, &g.m_strExportDescription,
                              &g.m_strImagePrefix, &g.m_strScriptName, &g.m_strComment}) {
      *s = r.WStr();
    }
    ReadWebCast(r, g.m_webcast);

    g.m_webTVTriggers.RemoveAll();
    // An entry takes at least 3 bytes: two for the id and one for the prefix of an empty link
    // text.
    ReadPoolEntries(r, 3, [&](uint16_t id) { g.m_webTVTriggers.SetAt(id, r.WStr()); });

    g.m_winkTriggers.RemoveAll();
    for (uint16_t& w : g.m_winkTriggers.m_wDefaults) w = r.Word();
    // The 13 bytes are the id, the prefix of the name, the mode, the duration and the prefixes of
    // the two byte strings.
    ReadPoolEntries(r, 2 + 1 + 4 + 4 + 1 + 1, [&](uint16_t id) {
      CWinkTrigger t;
      t.m_strName = r.WStr();
      t.m_nTimeCodeMode = r.Long(0, 3);
      t.m_nDurationFrames = r.DWord();
      t.m_strText = r.Str();
      t.m_strXds = r.Str();
      g.m_winkTriggers.SetAt(id, t);
    });

    CVChipTriggerList& vc = g.m_vchipTriggers;
    vc.RemoveAll();
    vc.m_strNetworkName = r.WStr();
    vc.m_strCallLetters = r.WStr();
    for (VChipPacketSend& p : vc.m_packets) {
      p.m_bSend = r.Bool();
      p.m_nIntervalSeconds = r.Long();
    }
    vc.m_wSendOptions = r.Word();
    // Seven 16-bit values: the id, three ratings, the content flags and the two Canadian ratings.
    ReadPoolEntries(r, 14, [&](uint16_t id) {
      CVChipTrigger t;
      t.m_nRatingSystem = r.Short();
      t.m_nTVRating = r.Short();
      t.m_nMpaaRating = r.Short();
      t.m_wContentFlags = r.Word();
      t.m_nCanEngRating = r.Short();
      t.m_nCanFreRating = r.Short();
      Need(t.IsValid());
      vc.SetAt(id, t);
    });

    // A row takes at least: 3 string prefixes, the layout (8 + 2 + 2 + 1 + 4 + 2 + 2), 2 ids, the Wink
    // count, confidence, flags, marks, the QC mark and the send window.
    const size_t nRows = r.Count(3 + 21 + 4 + 2 + 4 + 4 + 4 + 8);
    for (size_t i = 0; i < nRows; ++i) {
      // The row is in the program before its fields are read. If one of them is bad, the
      // half-filled row goes away with the scratch document.
      CGridRow* row = g.AddRow();
      row->m_strStartTime = r.Str();
      CheckStartText(row->m_strStartTime, mode);
      row->m_strText = r.Str();
      row->m_strNotes = r.WStr();
      ReadLayout(r, *row);
      row->m_wWebTVLink = r.Word();
      row->m_wVChipTrigger = r.Word();
      const size_t nWink = r.Count(2);
      std::vector<uint16_t> wink(nWink);
      for (uint16_t& id : wink) id = r.Word();
      row->m_vecWinkTriggers = std::move(wink);
      row->m_nConfidence = r.Long(0, 100);
      row->m_wTimingFlags = r.Word();
      row->m_wRowMarks = r.Word();
      row->m_bQcErrorMark = r.Bool();
      row->m_nSendStartFrames = r.Long();
      row->m_nSendEndFrames = r.Long();
    }
    // The trigger ids of the rows were taken over without a look at the pools. This call comes
    // last because it needs both the pools and the rows in place.
    g.DropDanglingTriggerIds();
  }
}

// The old layout holds the rows of a single program, with start time, position, justification,
// display mode and plain text. Fonts, notes, triggers, backgrounds and marks are not written, and
// there is neither an end marker nor a check sum.
void CNativeFile::Write1xx(const CQuilloDoc& doc, CArchive& ar) {
  ar.WriteWord(kSignature1xx);
  ar.WriteStringA(kMagic1xx);
  ar.WriteLong(doc.m_nTimeCodeMode);
  const CGridData& g = *doc.GetProgram(-1);
  ar.WriteCount(static_cast<uint64_t>(g.GetRowCount()));
  for (int i = 1; i <= g.GetRowCount(); ++i) {
    const CGridRow& r = *g.GetRow(i);
    ar.WriteStringA(StoredStartText(r.m_strStartTime, doc.m_nTimeCodeMode));
    ar.WriteFloat(StoredPos(r.m_fHorzPos, kPosCentre));
    ar.WriteFloat(StoredPos(r.m_fVertPos, kPosBottomRight));
    ar.WriteShort(r.m_nJustify);
    ar.WriteWord(r.m_nDisplayMode);
    std::u16string plain;
    g.GetRowPlainText(i, plain);
    // Lines end with CR LF in the old layout.
    std::u16string crlf;
    // A CR is written as the pair and an LF from the input is dropped, so a pair already there is
    // not doubled: "A\rB\r\nC" becomes "A\r\nB\r\nC".
    for (char16_t c : plain) {
      if (c == u'\r') crlf += u"\r\n";
      else if (c != u'\n') crlf.push_back(c);
    }
    // The text is stored in code page 1252, so characters outside that page cannot come back as
    // they were.
    ar.WriteStringA(Utf16ToCp1252(crlf));
  }
}

void CNativeFile::Read1xx(CArchive& ar, CQuilloDoc& doc) {
  Reader r{ar};
  // Read has merely looked at the signature without moving on, so it is read again here.
  Need(r.Word() == kSignature1xx);
  Need(r.Str() == kMagic1xx);
  const int mode = r.Long(0, 3);
  doc.m_nTimeCodeMode = mode;
  // The other programs get the mode too, although the file has rows for just one, so that the
  // whole document agrees on it.
  for (CGridData& p : doc.m_programs) p.m_nTimeCodeMode = mode;
  CGridData& g = *doc.GetProgram(0);
  doc.m_nCurrentProgram = 0;
  g.RemoveAllRows();
  // At least 14 bytes per row: the prefix of the start time, two floats, two 16-bit values and the
  // prefix of the text.
  const size_t nRows = r.Count(1 + 4 + 4 + 2 + 2 + 1);
  CCaptionEditCtrl ctrl;
  for (size_t i = 0; i < nRows; ++i) {
    CGridRow* row = g.AddRow();
    row->m_strStartTime = r.Str();
    CheckStartText(row->m_strStartTime, mode);
    row->m_fHorzPos = r.Float();
    row->m_fVertPos = r.Float();
    row->m_nJustify = r.Short();
    row->m_nDisplayMode = r.Word();
    std::u16string text = Cp1252ToUtf16(r.Str());
    std::u16string lines;
    for (size_t k = 0; k < text.size(); ++k) {
      // The CR of a pair is skipped and its LF is then turned into a CR, so "A\r\nB" becomes
      // "A\rB". A lone CR or a lone LF also gives one CR. The length test keeps a CR at the very
      // end from looking past the text.
      if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;  // CR LF -> one break
      lines.push_back(text[k] == u'\n' ? u'\r' : text[k]);
    }
    // An empty caption keeps its empty m_strText; otherwise the row would get the RTF that the
    // control makes for an empty text. The one control serves the whole file, its text being
    // replaced for each caption.
    if (!lines.empty()) {
      ctrl.SetTextEx(lines);
      row->m_strText = ctrl.GetRtf();
    }
  }
}

// Writes either layout to the sink. The 1.xx layout goes there directly, while the current one is
// built in body, copied over and followed by its check sum.
void CNativeFile::Write(const CQuilloDoc& doc, CByteSink& sink, int nFormatId) {
  CArchive ar(sink);
  if (nFormatId == kFormatNative1xx) {
    Write1xx(doc, ar);
    return;
  }
  // The closing check sum covers the whole file, so the file is made in memory of its own first (a sink
  // that spools keeps none of what it was given).
  CByteSink body;
  CArchive bodyAr(body);
  bodyAr.WriteWord(kSignature);
  bodyAr.WriteStringW(kMagic);
  bodyAr.WriteLong(kVersion);
  WriteBody(doc, bodyAr);
  bodyAr.WriteDWord(kEndMarker);
  // Taken after the end marker is in, so the check sum covers everything from the signature
  // through the marker. Nothing may be written to bodyAr from here on, or the sink and the check
  // sum would miss it.
  const std::string& bytes = body.Bytes();
  sink.Write(bytes);
  ar.WriteDWord(Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Looks at two bytes without moving the source, so a caller can go on to read from the same place.
// A source with fewer than two bytes left is simply no match.
bool CNativeFile::Probe(const CByteSource& source) {
  if (source.Remaining() < 2) return false;
  const uint8_t* p = source.Current();
  const uint16_t w = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return w == kSignature || w == kSignature1xx;
}

int CNativeFile::Read(CByteSource& source, CQuilloDoc& doc) {
  // Everything is read into a new document first, so a bad file leaves the open one as it was.
  CQuilloDoc loaded;
  // These three are set on the scratch document because it replaces doc as a whole at the end;
  // without them the open document would lose its own.
  loaded.SetHost(doc.GetHost());
  loaded.SetReporter(doc.GetReporter());
  loaded.SetRowFormatter(doc.GetRowFormatter());
  // The source need not stand at 0, so both the step back after a failure and the check sum are
  // measured from here.
  const size_t start = source.Position();
  try {
    CArchive ar(source);
    Reader r{ar};
    if (!Probe(source)) return kErrImportFailed;
    const uint8_t* p = source.Current();
    if ((p[0] | (p[1] << 8)) == kSignature1xx) {
      Read1xx(ar, loaded);
    } else {
      Need(r.Word() == kSignature);
      Need(r.WStr() == kMagic);
      Need(r.Long() == kVersion);  // an older or newer layout is not ours
      ReadBody(ar, loaded);
      // The position of the end marker. The check sum runs from start through the four marker
      // bytes, as in Write: with start 0 and the marker at 1000 it covers 1004 bytes and leaves
      // out the stored sum itself.
      const size_t before = source.Position();
      Need(r.DWord() == kEndMarker);
      const uint32_t crc = r.DWord();
      Need(crc == Crc32(source.Data() + start, before + 4 - start));
    }
    // A last look at the archive for both layouts; the 1.xx branch has no marker or check sum that
    // would show trouble earlier.
    Need(!ar.Failed());
  } catch (const BadFile&) {
    // Puts the source back where the caller had it. doc has not been touched at this point.
    source.Seek(start);
    return kErrImportFailed;
  }
  // The open document keeps its name and the services it is bound to (the window's text service and
  // compose control); only the contents come from the file.
  const std::string path = doc.GetPathName();
  const std::u16string title = doc.GetTitle();
  IRichTextService* text = doc.GetTextService();
  CCaptionEditCtrl* compose = doc.m_pComposeCtrl;
  // The assignment overwrites doc completely, so the path, title, text service and compose control
  // must be fetched before it and put back after it.
  doc = loaded;
  doc.SetPathName(path);
  doc.SetTitle(title);
  doc.SetTextService(text);
  doc.m_pComposeCtrl = compose;
  // Cleared after the setters above, so that none of them can leave a freshly loaded document
  // marked as changed. The notification comes last, when listeners can see the finished document.
  doc.SetModifiedFlag(false);
  doc.m_nErrorId = 0;
  doc.NotifyChange({DocumentChange::Kind::DocumentReplaced, doc.GetCurrentProgram(), 0, 0});
  return 0;
}

// A file that cannot be opened and one with bad contents give the same error id, and doc keeps its
// contents in both cases.
int CNativeFile::Load(const std::string& strPath, CQuilloDoc& doc) {
  std::string bytes;
  if (!ReadWholeFile(strPath, bytes)) return kErrImportFailed;
  CByteSource source(bytes);
  return Read(source, doc);
}

// The complete file is built in memory before the disk is touched. Returns 0 or kErrExportFailed;
// pError is passed to the disk step alone.
int CNativeFile::Save(const CQuilloDoc& doc, const std::string& strPath, int nFormatId, std::string* pError) {
  CByteSink sink;
  Write(doc, sink, nFormatId);
  return CAtomicFile::SaveWholeFile(strPath, sink.Bytes(), pError) ? 0 : kErrExportFailed;
}

int ReadNativeDocument(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext&) {
  return CNativeFile::Read(source, doc);
}

// Unlike Save, this leaves the bytes in the caller's sink, and putting them on disk is up to the
// caller.
int WriteNativeDocument(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext&) {
  CNativeFile::Write(doc, sink, CNativeFile::kFormatNative);
  return 0;
}

int WriteNativeDocument1xx(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext&) {
  CNativeFile::Write(doc, sink, CNativeFile::kFormatNative1xx);
  return 0;
}
