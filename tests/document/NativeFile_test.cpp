// The native document file: save, load, save is byte-identical for a document that uses every field;
// every cut or garbled file fails with 9511 and leaves the open document as it was; the 1.xx layout keeps
// times, positions and plain text; the dispatchers keep a failed import out of the document.
#include "document/CNativeFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "document/ExportOptions.h"
#include "platform/CAtomicFile.h"
#include "document/ImportExportDispatch.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Hands out one default-constructed ImportOptions, built on the first call and alive until the
// program ends, so a test may keep the reference as long as it needs.
const ImportOptions& NoOptions() {
  static const ImportOptions options;
  return options;
}

// Writes the document into memory and returns the bytes, in the current layout unless the caller
// passes another id. The tests use these bytes to compare documents: two count as equal when they
// save to the same string, so a field the writer left out would need a check of its own.
std::string SaveBytes(const CQuilloDoc& doc, int id = CNativeFile::kFormatNative) {
  CByteSink sink;
  CNativeFile::Write(doc, sink, id);
  return sink.Bytes();
}

// A document that sets every kind of field in all six programs.
void FillDocument(CQuilloDoc& doc) {
  // A failing ASSERT returns from this helper only, not from the calling test, and gtest accepts
  // it here because the function returns void.
  ASSERT_TRUE(doc.SetTimeCodeMode(1));
  doc.SetVideoMode(4);
  doc.m_nSavedDeviceType = 40;
  doc.m_bGlobalColors = true;
  doc.m_subPadding = {1, 2, 3, 4};
  doc.m_szEndOnChar = u".!?";
  doc.m_nReformatCharsPerLine = 32;
  doc.m_video.m_strMoviePath = u"/media/clip\u00E9.mov";
  doc.m_video.m_bMovieOffsetSet = true;
  doc.m_video.m_strMovieOffset = "00:59:58;00";
  doc.m_video.m_nVideoFrameRate = 6;
  DeviceAttribsBlock b;
  b.Margins = {10, 20, 30, 40};
  b.BckgndType = 2;
  // Type 40 is set from the block as first filled. The same block then goes in under type 0 with
  // Transparency changed to 128, so the two device types are given different data.
  doc.SetDeviceAttribs(b, 40);
  b.Transparency = 128;
  doc.SetDeviceAttribs(b, 0);
  // The first number of each item is its type, the other two its span: the type 1 items begin and
  // end on the same value, the type 2 item runs from 200 to 230.
  doc.GetShotChanges().SetItems({{1, 100, 100}, {2, 200, 230}, {1, 5000, 5000}});
  CHARFORMATW cf;
  cf.SetFaceName(u"Arial");
  cf.yHeight = 400;
  cf.dwEffects = CFE_BOLD;
  for (int p = 0; p < kProgramCount; ++p) {
    // The setters below work on the current program, so the switch has to come first in each pass.
    // Many values depend on p to make the programs differ: the channels are 1, 2, 4, 8, 16 and 32,
    // and the script names end in A to F.
    ASSERT_TRUE(doc.SetCurrentProgram(p));
    doc.SetProgramChannel(static_cast<uint16_t>(1u << p));
    doc.SetExportWink(p % 2 == 0);
    doc.GetProgram()->m_bExportEnabled = p < 3;
    doc.SetCaptionFont(cf);
    doc.SetGridFont(cf);
    doc.SetImageKerning(p);
    doc.SetScriptName(u"Script " + std::u16string(1, char16_t(u'A' + p)));
    doc.GetWebcastLayout()->Title = "Title " + std::to_string(p);
    doc.GetWebcastLayout()->SmpteTtFontSize = 90 + p;
    doc.GetVChipTriggerList()->m_strNetworkName = u"NET";
    doc.GetWinkTriggerList()->m_wDefaults = {1, 2, 3};
    CWinkTrigger w;
    w.m_strName = u"wink";
    w.m_nDurationFrames = 300;
    w.m_strText = "http://w";
    uint16_t wid = 0;
    // FindOrAdd hands the entry's id back through its last argument. This is the first wink entry
    // of the program and so gets id 1, the number the rows below name in SetWinkTriggersText.
    ASSERT_TRUE(doc.GetWinkTriggerList()->FindOrAdd(w, wid));
    uint16_t web = 0;
    ASSERT_TRUE(doc.GetWebTVTriggerList()->FindOrAdd(u"<http://example.com/>[ABCD]", web));
    for (int r = 1; r <= 4; ++r) {
      ASSERT_TRUE(doc.SetRowText(r, "{\\rtf1\\ansi {\\i Caf\\u233?} \\u167? \\u8364? row\\par two}"));
      // The seconds carry the row and the frames the program, so row 2 of program 2 starts at
      // 01:00:02:02. The fixed zero before each number works only while both stay below 10.
      ASSERT_TRUE(doc.SetStartTimeText(r, "01:00:0" + std::to_string(r) + ":0" + std::to_string(p)));
      doc.SetHorzPos(r, r * 0.125f);
      // Row 1 gets -2, the value a non-finite vertical position is also saved as. The other rows
      // get fifteenths, such as 0.2 for row 3, which a float cannot hold exactly, so a layout that
      // rounded positions would be caught by an exact comparison.
      doc.SetVertPos(r, r == 1 ? -2.0f : r / 15.0f);
      doc.SetJustify(r, r == 2 ? 4 : 1);
      doc.SetDisplayMode(r, static_cast<uint16_t>(r));
      doc.SetModeData(r, u"data");
      doc.SetRowNotes(r, u"note \u20AC");
      doc.SetBackground(r, 0x3001);
      doc.SetCodiFont(r, 1);
      doc.SetConfidence(r, 50 + r);
      doc.SetTimingFlags(r, kTimingChecked);
      doc.SetRowMarks(r, kRowMarkSelected);
      doc.SetQcErrorMark(r, r == 3);
      doc.SetSendStartTime(r, CTimecode(100 * r, 1));
      doc.SetWebTVLink(r, web);
      doc.SetVChipTVRating(r, static_cast<uint16_t>(r));
      doc.SetWinkTriggersText(r, u"1");
    }
  }
  // Leaves a program other than the first selected, so a load that lost the current program would
  // be noticed.
  doc.SetCurrentProgram(2);
}

// Equal bytes prove only that the second save repeats the first; a field missing from both would
// go unseen. The checks after the comparison therefore hold chosen fields of the loaded document
// against the literals set in FillDocument.
TEST(NativeFile, SaveLoadSaveIsByteIdentical) {
  CQuilloDoc doc;
  FillDocument(doc);
  const std::string first = SaveBytes(doc);
  CQuilloDoc loaded;
  CByteSource src(first);
  ASSERT_EQ(CNativeFile::Read(src, loaded), 0);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two long binary strings.
  EXPECT_TRUE(SaveBytes(loaded) == first);

  // What came back is the document, field by field where it matters.
  EXPECT_EQ(loaded.GetCurrentProgram(), 2);
  EXPECT_EQ(loaded.GetTimeCodeMode(), 1);
  EXPECT_EQ(loaded.GetShotChanges().GetCount(), 3u);
  std::u16string plain;
  ASSERT_TRUE(loaded.GetRowPlainText(1, plain));
  EXPECT_EQ(plain, u"Caf\u00E9 \u00A7 \u20AC row\rtwo");
  CTimecode stop;
  ASSERT_TRUE(loaded.GetStopTime(1, stop));
  // FillDocument sets no stop time for row 1, so the expected value is the start of row 2 in
  // program 2.
  EXPECT_EQ(stop.GetText(), "01:00:02:02");
  uint16_t id = 0;
  loaded.GetVChipTrigger(4, id);
  // Row 4 was given TV rating 4 through SetVChipTVRating, and this is that rating's text.
  EXPECT_EQ(loaded.GetVChipColumnText(4), u"TV-PG");
  EXPECT_EQ(loaded.GetWebcastLayout()->Title, "Title 2");
  CHARFORMATW cf;
  loaded.GetCaptionFont(cf);
  EXPECT_EQ(cf.FaceName(), u"Arial");
  EXPECT_EQ(cf.yHeight, 400);
  DeviceAttribsBlock b;
  ASSERT_TRUE(loaded.GetDeviceAttribs(b, 40));
  EXPECT_EQ(b.Margins[3], 40);
}

// Reads each shorter prefix of the file, from empty to one byte short, into the same open
// document. One comparison after the loop is enough, because a change made by a failed read would
// stay in the document and show in its saved bytes.
TEST(NativeFile, EveryCutFailsAndLeavesTheDocument) {
  CQuilloDoc doc;
  FillDocument(doc);
  const std::string bytes = SaveBytes(doc);
  CQuilloDoc open;
  ASSERT_TRUE(open.SetRowText(1, "{\\rtf1 keep me}"));
  const std::string before = SaveBytes(open);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    CByteSource src(bytes.data(), cut);
    ASSERT_EQ(CNativeFile::Read(src, open), 9511) << "cut at " << cut;
  }
  EXPECT_TRUE(SaveBytes(open) == before);
}

TEST(NativeFile, GarbledAndNewerFilesFail) {
  CQuilloDoc doc;
  FillDocument(doc);
  const std::string bytes = SaveBytes(doc);
  CQuilloDoc open;
  const std::string before = SaveBytes(open);
  // Every single changed byte is noticed.
  for (size_t i = 0; i < bytes.size(); i += 7) {
    // Each pass starts from a new copy of the good file, so exactly one byte is wrong at a time.
    // The step of 7 samples one position in seven to keep the number of full reads down.
    std::string bad = bytes;
    // XOR with a non-zero mask changes whatever byte it meets, for example 0x00 to 0x5A, so no
    // pass can hand the reader the unchanged file.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    CByteSource src(bad);
    EXPECT_EQ(CNativeFile::Read(src, open), 9511) << "byte " << i;
  }
  // A newer version (the LONG after the signature and the name).
  std::string newer = bytes;
  // The sum is 32. The assertion below guards it: 517 is 0x0205, so a LONG stored low byte first
  // must show 0x05 here. A change to the header before the version has to be repeated in this sum.
  const size_t versionAt = 2 + 3 + 1 + 13 * 2;
  ASSERT_EQ(static_cast<unsigned char>(newer[versionAt]), 517 & 0xFF);
  newer[versionAt + 1] = 0x03;  // 0x0305 = 773
  CByteSource src(newer);
  EXPECT_EQ(CNativeFile::Read(src, open), 9511);
  // Extra bytes after the trailer are fine; bytes of another kind are not.
  CByteSource junk(std::string_view("not a caption document"));
  EXPECT_EQ(CNativeFile::Read(junk, open), 9511);
  // The same document was the target of each failed read above, so this single check covers them
  // together.
  EXPECT_TRUE(SaveBytes(open) == before);
}

// A load replaces the content but not the bindings. The test compares addresses, since a document
// left pointing at a helper of the reader could save the same bytes and still hold the wrong
// object.
TEST(NativeFile, ALoadKeepsTheServicesTheOpenDocumentIsBoundTo) {
  CQuilloDoc doc;
  FillDocument(doc);
  const std::string bytes = SaveBytes(doc);
  // Declared before the document that will point to it: locals are destroyed in reverse order, so
  // the service and the control outlive the document that holds their raw pointers.
  const std::unique_ptr<IRichTextService> windowText = CreateCaptionTextService();
  CCaptionEditCtrl windowCompose;
  CQuilloDoc open;
  open.SetTextService(windowText.get());
  open.SetComposeCtrl(&windowCompose);
  CByteSource src(bytes);
  ASSERT_EQ(CNativeFile::Read(src, open), 0);
  EXPECT_EQ(open.GetTextService(), windowText.get());
  EXPECT_EQ(open.GetComposeCtrl(), &windowCompose);
  EXPECT_TRUE(SaveBytes(open) == bytes);
  // A document on its own text service stays on its own, not on the reader's.
  CQuilloDoc own;
  IRichTextService* ownText = own.GetTextService();
  CByteSource again(bytes);
  ASSERT_EQ(CNativeFile::Read(again, own), 0);
  EXPECT_EQ(own.GetTextService(), ownText);
}

TEST(NativeFile, StartTextsOfAnyShapeAreWrittenSoThatTheFileLoads) {
  // Each row pairs a text as set with the text expected after a load. The digits of "1:2:3" fill a
  // label from the right, giving 00:00:01:23; a trailing blank goes; a text without digits becomes
  // zero time. Labels that already have four two-digit fields keep their own separators.
  const struct {
    const char* pszSet;
    const char* pszLoaded;
  } cases[] = {
      {"1:2:3", "00:00:01:23"},
      {"01:00:00;00", "01:00:00;00"},   // any separator is a label already
      {"01.00.05.10", "01.00.05.10"},
      {"10:00:00:29 ", "10:00:00:29"},
      {"x", "00:00:00:00"},
  };
  for (int id : {CNativeFile::kFormatNative, CNativeFile::kFormatNative1xx}) {
    for (const auto& c : cases) {
      CQuilloDoc doc;
      ASSERT_TRUE(doc.SetTimeCodeMode(0));
      doc.GetRow(1)->SetStartTimeText(c.pszSet);  // as a reader may set it, unchecked
      const std::string bytes = SaveBytes(doc, id);
      CQuilloDoc loaded;
      CByteSource src(bytes);
      ASSERT_EQ(CNativeFile::Read(src, loaded), 0) << c.pszSet << " layout " << id;
      // Reads the stored string rather than a parsed time, because the separators have to survive
      // as well as the numbers.
      EXPECT_EQ(loaded.GetRow(1)->m_strStartTime, c.pszLoaded) << c.pszSet << " layout " << id;
    }
  }
}

// Values the document holds in memory but the file has no word for are stored as what they mean: the file
// always loads again, and a second save is byte-identical to the first.
TEST(NativeFile, OddValuesInMemoryAreStoredSoThatTheFileLoads) {
  // Each case spoils one value and states what must come back. Positions that are not finite
  // become -1 across and -2 down, frame rate index 9 and time code mode -1 both become 1, shot
  // change type 7 becomes 1, and confidence 250 becomes 100.
  const struct {
    const char* pszName;
    // Plain function pointers accept only lambdas without captures, so a case has to build its
    // values inside its own body.
    void (*change)(CQuilloDoc&);
    bool (*check)(const CQuilloDoc&);
  } cases[] = {
      {"PositionNotANumber", [](CQuilloDoc& d) { d.SetHorzPos(1, std::nanf("")); d.SetVertPos(1, INFINITY); },
       [](const CQuilloDoc& d) { return d.GetRow(1)->m_fHorzPos == -1.0f && d.GetRow(1)->m_fVertPos == -2.0f; }},
      {"DefaultLayoutNotANumber", [](CQuilloDoc& d) { d.GetProgram()->m_rowDefaults.m_fVertPos = std::nanf(""); },
       [](const CQuilloDoc& d) { return d.GetProgram(0)->m_rowDefaults.m_fVertPos == -2.0f; }},
      {"VideoIndexesOutOfRange", [](CQuilloDoc& d) { d.m_video.m_nVideoFrameRate = 9; d.m_video.m_nVideoTimeCodeMode = -1; },
       [](const CQuilloDoc& d) { return d.m_video.m_nVideoFrameRate == 1 && d.m_video.m_nVideoTimeCodeMode == 1; }},
      {"ShotChangeOfNoKnownType", [](CQuilloDoc& d) { d.GetShotChanges().SetItems({{0, 10, 10}, {7, 20, 25}}); },
       [](const CQuilloDoc& d) { return d.GetShotChanges().GetItems()[1].m_nType == 1; }},
      {"ConfidenceOutOfRange", [](CQuilloDoc& d) { d.GetRow(2)->m_nConfidence = 250; },
       [](const CQuilloDoc& d) { return d.GetRow(2)->m_nConfidence == 100; }},
      {"WinkModeOutOfRange",
       [](CQuilloDoc& d) {
         CWinkTrigger w;
         // Mode 12 must come back as 0 while the trigger itself stays in the list as entry 1.
         w.m_nTimeCodeMode = 12;
         uint16_t id = 0;
         d.GetWinkTriggerList()->FindOrAdd(w, id);
       },
       [](const CQuilloDoc& d) {
         CWinkTrigger w;
         return d.GetProgram(0)->m_winkTriggers.GetById(1, w) && w.m_nTimeCodeMode == 0;
       }},
      {"RatingNoReceiverKnows",
       [](CQuilloDoc& d) {
         CVChipTrigger t;
         // For rating 40 the whole trigger is dropped: the list loads empty, and row 3, which
         // pointed to a real entry before the save, must then hold 0 instead of a stale id.
         t.m_nTVRating = 40;
         uint16_t id = 0;
         d.GetVChipTriggerList()->FindOrAdd(t, id);
         d.SetVChipTrigger(3, id);
       },
       [](const CQuilloDoc& d) { return d.GetRow(3)->m_wVChipTrigger == 0 && d.GetProgram(0)->m_vchipTriggers.GetCount() == 0; }},
      {"FaceNameWithoutTerminator",
       [](CQuilloDoc& d) {
         CHARFORMATW cf;
         // Fills the array to its last unit and leaves no room for the terminating zero. The load
         // must give back LF_FACESIZE - 1 letters, the longest name that still fits with its
         // terminator.
         for (char16_t& c : cf.szFaceName) c = u'F';
         d.SetCaptionFont(cf);
       },
       [](const CQuilloDoc& d) {
         CHARFORMATW cf;
         d.GetCaptionFont(cf);
         return cf.FaceName() == std::u16string(LF_FACESIZE - 1, u'F');
       }},
      {"DeviceBlockOfANegativeType", [](CQuilloDoc& d) { d.SetDeviceAttribs(DeviceAttribsBlock(), -4); },
       [](const CQuilloDoc& d) {
         DeviceAttribsBlock b;
         return d.GetDeviceAttribs(b, -4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    for (int id : {CNativeFile::kFormatNative, CNativeFile::kFormatNative1xx}) {
      // A new document for each layout, so the change is made once and to default content.
      CQuilloDoc doc;
      c.change(doc);
      const std::string bytes = SaveBytes(doc, id);
      CQuilloDoc loaded;
      CByteSource src(bytes);
      ASSERT_EQ(CNativeFile::Read(src, loaded), 0) << "layout " << id;
      // The old layout carries less, so for it the test asks only that the file loads. The value
      // check and the identical second save apply to the current layout.
      if (id == CNativeFile::kFormatNative) {
        EXPECT_TRUE(c.check(loaded));
        EXPECT_TRUE(SaveBytes(loaded) == bytes);
      }
    }
  }
}

// Changing the mode does not rewrite existing labels, so the reader must not refuse a label whose
// frame number is too high for the mode stored beside it.
TEST(NativeFile, LabelsKeptAcrossAModeChangeStillLoad) {
  CQuilloDoc doc;
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  ASSERT_TRUE(doc.SetStartTimeText(1, "00:00:00:27"));
  ASSERT_TRUE(doc.SetTimeCodeMode(2));  // the label stays; PAL has no frame 27
  const std::string bytes = SaveBytes(doc);
  CQuilloDoc loaded;
  CByteSource src(bytes);
  ASSERT_EQ(CNativeFile::Read(src, loaded), 0);
  EXPECT_EQ(loaded.GetRow(1)->m_strStartTime, "00:00:00:27");
}

// A load has to clear references that lead nowhere and leave good ones alone. Row 1 links to a
// real entry; id 7 on row 2, id 9 on row 3 and ids 5 and 6 on row 4 have no entry in their lists.
TEST(NativeFile, DanglingTriggerIdsDoNotSurviveALoad) {
  CQuilloDoc doc;
  uint16_t web = 0;
  ASSERT_TRUE(doc.GetWebTVTriggerList()->FindOrAdd(u"<http://x/>", web));
  doc.SetWebTVLink(1, web);
  doc.SetWebTVLink(2, 7);  // no such entry
  doc.SetVChipTrigger(3, 9);
  doc.SetWinkTriggersText(4, u"5\r\n6");
  CQuilloDoc loaded;
  const std::string bytes = SaveBytes(doc);
  CByteSource src(bytes);
  ASSERT_EQ(CNativeFile::Read(src, loaded), 0);
  uint16_t w = 1;
  loaded.GetWebTVLink(1, w);
  EXPECT_EQ(w, web);
  loaded.GetWebTVLink(2, w);
  EXPECT_EQ(w, 0);
  loaded.GetVChipTrigger(3, w);
  EXPECT_EQ(w, 0);
  // Starts with one id in it, so an empty result must come from the call and not from the initial
  // value.
  std::vector<uint16_t> ids{1};
  loaded.GetWinkTriggers(4, ids);
  EXPECT_TRUE(ids.empty());
}

TEST(NativeFile, OldLayoutKeepsTimesPositionsAndPlainText) {
  CQuilloDoc doc;
  FillDocument(doc);
  const std::string old = SaveBytes(doc, CNativeFile::kFormatNative1xx);
  CQuilloDoc loaded;
  CByteSource src(old);
  ASSERT_EQ(CNativeFile::Read(src, loaded), 0);
  ASSERT_EQ(loaded.GetRowCount(), doc.GetRowCount());
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode a, b;
    // Compares what the two calls report, so a row without a start time must lack it on both
    // sides. The loop also covers the rows FillDocument left untouched.
    ASSERT_EQ(doc.GetStartTime(r, a), loaded.GetStartTime(r, b));
    EXPECT_EQ(a.GetText(), b.GetText());
    float h1, h2, v1, v2;
    doc.GetHorzPos(r, h1);
    loaded.GetHorzPos(r, h2);
    doc.GetVertPos(r, v1);
    loaded.GetVertPos(r, v2);
    // Exact float comparison on purpose: the old layout must return the same value, not a near
    // one.
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(v1, v2);
    std::u16string p1, p2;
    doc.GetRowPlainText(r, p1);
    loaded.GetRowPlainText(r, p2);
    EXPECT_EQ(p2, p1) << r;
  }
  // A dropped native file is recognised by its content, either layout.
  EXPECT_EQ(GuessImportType(nullptr, "x.txt", CByteSource(old)), 0);
  EXPECT_EQ(GuessImportType(nullptr, "x.cap", CByteSource(std::string_view("junk"))), -1);
  // The layout is chosen by content: a current file opened as format 1 still loads.
  CSilentReporter rep;
  CQuilloDoc viaOne;
  const std::string current = SaveBytes(doc);
  CByteSource cur(current);
  EXPECT_EQ(ImportDocument(viaOne, nullptr, 1, cur, NoOptions(), FormatContext(rep), ImportPlacement::NewDocument), 0);
  // Full byte equality shows that the current layout was read, since the old one is only expected
  // to keep times, positions and plain text.
  EXPECT_TRUE(SaveBytes(viaOne) == current);
}

// Readers registered through a small table for the dispatcher tests.
int ReadTwoRowsThenFail(CByteSource&, const ImportOptions&, CQuilloDoc& doc, const FormatContext&) {
  // Adds a row before reporting failure, so the dispatcher has something to keep out of the
  // document.
  doc.AddRow();
  doc.SetRowText(doc.GetRowCount(), "{\\rtf1 partial}");
  return 9511;
}

// A file that breaks after its first row: the reader fails and asks for the row it read to be kept.
int ReadOneRowThenBreak(CByteSource&, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  doc.AddRow();
  doc.SetRowText(doc.GetRowCount(), "{\\rtf1 kept}");
  ctx.strFailureReason = "line 2: broken";
  // The context arrives as a const reference, yet the reader reports back through it: the reason
  // and this flag are members that can be written even so. Without the flag, a failing reader's
  // rows are discarded.
  ctx.bKeepRowsOfFailedImport = true;
  return 9511;
}

// Appends each row and then addresses it as GetRowCount(), since rows count from 1 and the new one
// is last. Only the second row gets the link, whose id belongs to the list of the document passed
// in.
int ReadTwoRows(CByteSource&, const ImportOptions&, CQuilloDoc& doc, const FormatContext&) {
  for (const char* t : {"{\\rtf1 first}", "{\\rtf1 second}"}) {
    doc.AddRow();
    doc.SetRowText(doc.GetRowCount(), t);
    doc.SetStartTimeText(doc.GetRowCount(), "00:00:01:00");
  }
  uint16_t id = 0;
  doc.GetWebTVTriggerList()->FindOrAdd(u"<http://imported/>", id);
  doc.SetWebTVLink(doc.GetRowCount(), id);
  return 0;
}

class TestTable : public IDocFormatTable {
public:
  DocFormatReadFn FindReader(int id, const FormatContext&) const override {
    // An id outside 50 to 52 yields a null reader, which the dispatcher must turn into error 9511.
    return id == 50 ? ReadTwoRowsThenFail : id == 51 ? ReadTwoRows : id == 52 ? ReadOneRowThenBreak : nullptr;
  }
  DocFormatWriteFn FindWriter(int, const FormatContext&) const override { return nullptr; }
};

// Runs the failing reader in each placement and checks three things: the error is returned and
// also kept in m_nErrorId, the saved bytes are unchanged, and the running flag is cleared on the
// failure path too.
TEST(ImportDispatch, FailedImportLeavesTheRowsAsTheyWere) {
  TestTable table;
  CSilentReporter rep;
  const ImportOptions& opts = NoOptions();
  for (ImportPlacement place : {ImportPlacement::NewDocument, ImportPlacement::InsertAtRow, ImportPlacement::IntoDocument}) {
    CQuilloDoc doc;
    doc.SetRowText(2, "{\\rtf1 mine}");
    const std::string before = SaveBytes(doc);
    CByteSource src(std::string_view("x"));
    EXPECT_EQ(ImportDocument(doc, &table, 50, src, opts, FormatContext(rep), place, 2), 9511);
    EXPECT_EQ(doc.m_nErrorId, 9511);
    EXPECT_TRUE(SaveBytes(doc) == before);
    EXPECT_FALSE(doc.m_bImportRunning);
  }
  CQuilloDoc doc;
  CByteSource src(std::string_view("x"));
  EXPECT_EQ(ImportDocument(doc, &table, 77, src, opts, FormatContext(rep), ImportPlacement::NewDocument), 9511);
}

TEST(ImportDispatch, AFileBrokenMidwayFailsWithTheRowsReadBeforeTheFault) {
  TestTable table;
  CSilentReporter rep;
  for (ImportPlacement place : {ImportPlacement::NewDocument, ImportPlacement::InsertAtRow, ImportPlacement::IntoDocument}) {
    CQuilloDoc doc;
    doc.SetRowText(1, "{\\rtf1 mine}");
    // A named context, not a temporary, because the second import below has to go through the same
    // object.
    FormatContext ctx(rep);
    CByteSource src(std::string_view("x"));
    EXPECT_EQ(ImportDocument(doc, &table, 52, src, NoOptions(), ctx, place, 1), 9511);
    EXPECT_EQ(doc.m_nErrorId, 9511);
    bool kept = false;
    // Searches the whole document, since the row's final position depends on the placement.
    for (int r = 1; r <= doc.GetRowCount(); ++r) {
      std::string rtf;
      doc.GetRowText(r, rtf);
      kept = kept || rtf.find("kept") != std::string::npos;
    }
    EXPECT_TRUE(kept) << static_cast<int>(place);
    // The next import through the same context starts without the flag.
    CQuilloDoc other;
    const std::string before = SaveBytes(other);
    // Reader 50 does not ask for its row to be kept. If the flag set by reader 52 were still on,
    // the partial row would stay and the bytes would differ.
    EXPECT_EQ(ImportDocument(other, &table, 50, src, NoOptions(), ctx, place, 1), 9511);
    EXPECT_TRUE(SaveBytes(other) == before);
  }
}

TEST(ImportDispatch, InsertionGoesBeforeTheRowWithItsTriggers) {
  TestTable table;
  CSilentReporter rep;
  const ImportOptions& opts = NoOptions();
  CQuilloDoc doc;
  uint16_t id = 0;
  // Takes id 1 in the open document's list, so the imported link cannot keep the number it had in
  // its own list and must become 2.
  doc.GetWebTVTriggerList()->FindOrAdd(u"<http://already/>", id);
  doc.SetRowText(3, "{\\rtf1 third}");
  CByteSource src(std::string_view("x"));
  ASSERT_EQ(ImportDocument(doc, &table, 51, src, opts, FormatContext(rep), ImportPlacement::InsertAtRow, 3), 0);
  // Ten rows of a new program plus two from the reader. Inserting before row 3 puts "first" at 3
  // and "second" at 4, and moves "third" from 3 to 5.
  EXPECT_EQ(doc.GetRowCount(), 12);
  std::u16string p;
  doc.GetRowPlainText(3, p);
  EXPECT_EQ(p, u"first");
  doc.GetRowPlainText(5, p);
  EXPECT_EQ(p, u"third");
  std::u16string link;
  ASSERT_TRUE(doc.GetWebTVLinkText(4, link));
  EXPECT_EQ(link, u"<http://imported/>");
  uint16_t w = 0;
  doc.GetWebTVLink(4, w);
  EXPECT_EQ(w, 2);  // re-pointed into the open document's pool

  // A new document: the file's rows, the other programs as in a new document.
  CQuilloDoc fresh;
  CByteSource src2(std::string_view("x"));
  ASSERT_EQ(ImportDocument(fresh, &table, 51, src2, opts, FormatContext(rep), ImportPlacement::NewDocument), 0);
  // Exactly two rows means the blank rows of a new program do not stay in front of the imported
  // ones. Program 1, which the reader never touched, keeps its kNewProgramRows.
  EXPECT_EQ(fresh.GetRowCount(), 2);
  EXPECT_EQ(fresh.GetRowCount(1), kNewProgramRows);
}

}  // namespace

namespace {

TEST(NativeFile, SaveThroughTheFrameworkAndBackup) {
  const std::filesystem::path dir = std::filesystem::path(QUILLO_BINARY_DIR) / "test-tmp" / "native-save";
  // Clears what an earlier run left, so the check for show.bak cannot be met by an old file.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "show.cap").string();
  CQuilloDoc doc;
  doc.SetRowText(1, "{\\rtf1 saved}");
  doc.SetModifiedFlag();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), path);
  // With this flag set, the same call writes show.bak beside the given path, and the document
  // keeps its own path name.
  doc.m_bBackupRunning = true;
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_TRUE(std::filesystem::exists(dir / "show.bak"));
  EXPECT_EQ(doc.GetPathName(), path);
  CQuilloDoc loaded;
  ASSERT_EQ(CNativeFile::Load((dir / "show.bak").string(), loaded), 0);
  std::u16string plain;
  loaded.GetRowPlainText(1, plain);
  EXPECT_EQ(plain, u"saved");
  EXPECT_EQ(CNativeFile::Load((dir / "missing.cap").string(), loaded), 9511);
  // The parent folder does not exist, so the save must report failure through its return value.
  EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "folder.cap").string()));
}

}  // namespace

namespace {

int WriteHello(const CQuilloDoc&, const ExportOptions&, CByteSink& sink, const FormatContext&) {
  sink.Write("hello");
  return 0;
}

int WriteHalfThenFail(const CQuilloDoc&, const ExportOptions&, CByteSink& sink, const FormatContext&) {
  // Output is already in the sink when the error is returned, so a dispatcher that wrote straight
  // to the target would leave "half" there.
  sink.Write("half");
  return 9509;
}

class WriterTable : public IDocFormatTable {
public:
  DocFormatReadFn FindReader(int, const FormatContext&) const override { return nullptr; }
  DocFormatWriteFn FindWriter(int id, const FormatContext&) const override {
    return id == 60 ? WriteHello : id == 61 ? WriteHalfThenFail : nullptr;
  }
};

// The first export creates the file. The two that follow fail, one inside its writer and one
// because id 99 has no writer, and both must return 9509 and leave "hello" in place.
TEST(ExportDispatch, AFailedExportLeavesTheOldFile) {
  const std::filesystem::path dir = std::filesystem::path(QUILLO_BINARY_DIR) / "test-tmp" / "export-dispatch";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.txt").string();
  WriterTable table;
  CSilentReporter rep;
  const ExportOptions opts;
  CQuilloDoc doc;
  ASSERT_EQ(ExportDocumentFile(doc, &table, 60, path, opts, FormatContext(rep)), 0);
  EXPECT_EQ(ExportDocumentFile(doc, &table, 61, path, opts, FormatContext(rep)), 9509);
  EXPECT_EQ(ExportDocumentFile(doc, &table, 99, path, opts, FormatContext(rep)), 9509);
  EXPECT_FALSE(doc.m_bExportRunning);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "hello");
  // The native file needs no table.
  const std::string cap = (dir / "doc.cap").string();
  ASSERT_EQ(ExportDocumentFile(doc, nullptr, 0, cap, opts, FormatContext(rep)), 0);
  CQuilloDoc opened;
  ASSERT_EQ(OpenDocumentFile(opened, nullptr, 0, cap, NoOptions(), FormatContext(rep)), 0);
  EXPECT_EQ(opened.GetPathName(), cap);
  EXPECT_EQ(OpenDocumentFile(opened, nullptr, 0, (dir / "none.cap").string(), NoOptions(), FormatContext(rep)), 9511);
  // A failed open must not take over the new name; the document still belongs to the file it was
  // loaded from.
  EXPECT_EQ(opened.GetPathName(), cap);
}

}  // namespace
