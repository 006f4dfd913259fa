// The import wizard and the small dialogs without widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "document/CConfiguration.h"
#include "formats/ui/ImportWizard.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardShared.h"
#include "tests/formats/ui/WizardTestUtil.h"

namespace {

// Drives one import wizard. The pages work on a copy of the import options held by the sheet,
// which W() reaches. The options in cfg get the result through CopyBack, so tests look into W()
// for what a page stored.
struct ImportRun {
  CConfiguration cfg;
  FakeHost host;
  CImportFileSheet sheet;
  WizardEnvironment env;
  // The defaults ask for nothing special: no file, no insertion, and kind 0 with id -1, which
  // leave the choice to the stored settings.
  void Start(const std::string& file = {}, bool insert = false, int kind = 0, int id = -1) {
    env.pConfig = &cfg;
    env.pHost = &host;
    sheet.Prepare(cfg.m_ImportOptions, file, insert, kind, id, env);
  }
  CImportTypePage& First() { return sheet.TypePage(); }
  ImportOptions& W() { return sheet.WorkingCopy(); }
  // The format is picked before the path is typed. A format picked from the list is not replaced
  // by a guess from the file, so one sample file can serve every format.
  void ChooseFile(int id, const std::string& path) {
    Click(First(), 1370);
    ASSERT_TRUE(Choose(First(), 1261, id));
    Type(First(), 1262, path);
  }
};

// The wizard offers its buttons for a file that exists, so the tests share this one. The static
// makes it on the first call, and later calls just return the path.
std::string SampleFile() {
  static const std::string p = [] {
    const std::string d = TestFolder("import-sample");
    Touch(d + "/in.txt");
    return d + "/in.txt";
  }();
  return p;
}

}  // namespace

TEST(ImportWizard, FreshSettingsOpenOnAsciiTextWithoutButtons) {
  ImportRun r;
  r.Start();
  EXPECT_EQ(r.First().CurrentKind(), 1);
  EXPECT_EQ(r.First().CurrentFormat(), 13);
  EXPECT_EQ(r.First().Controls().Text(1261), "ASCII Text (*.txt)");
  EXPECT_EQ(r.sheet.Buttons(), 0u);
  // A path without a file behind it gives no button, unlike the export's output, which need not
  // exist.
  Type(r.First(), 1262, SampleFile() + ".missing");
  EXPECT_EQ(r.sheet.Buttons(), 0u);
  Type(r.First(), 1262, SampleFile());
  EXPECT_EQ(r.sheet.Buttons(), WIZB_NEXT);
}

TEST(ImportWizard, AllFileTypesListsFiftyNineSortedItems) {
  const std::vector<FormatListItem> all = BuildImportList(127, false);
  EXPECT_EQ(all.size(), 59u);
  std::set<int> ids;
  int n65 = 0;
  for (const FormatListItem& i : all) {
    ids.insert(i.nId);
    n65 += i.nId == 65;
  }
  EXPECT_EQ(n65, 2);
  for (int never : {83, 104, 105}) EXPECT_EQ(ids.count(never), 0u) << never;
  // Neighbours are compared in lower case, as the list is sorted without regard to case. Equal
  // texts are allowed.
  for (size_t i = 1; i < all.size(); ++i) {
    std::string a = all[i - 1].strText, b = all[i].strText;
    // The cast to unsigned char is needed because std::tower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(a, b);
  }
  // The batch dialog greys its list.
  const std::set<int> greyed = {5, 6, 7, 13, 57, 72, 76, 85, 96, 102, 109, 111, 113, 117, 118};
  for (const FormatListItem& i : BuildImportList(127, true)) EXPECT_EQ(i.bGreyed, greyed.count(i.nId) == 1) << i.nId;
}

TEST(ImportWizard, EachIdReachesItsPages) {
  const std::set<int> service = {4, 11, 22, 24, 28, 29, 33, 41, 42, 51, 52, 53, 54, 57, 59, 65, 69, 71, 72, 75,
                                 79, 85, 91, 96, 102, 109, 110, 111};
  const std::set<int> text = {5, 6, 7, 13};
  const std::set<int> finish = {0, 1, 2, 3, 8, 9, 10, 12, 20, 21, 23, 31, 32, 36, 49, 50, 56, 61, 66, 76, 82, 83, 90,
                                92, 98, 104, 105, 113, 117, 118};
  // Two ids are added by hand, so that their pages are checked even without a row in the table.
  std::set<int> ids = {22, 110};
  for (const FormatTableRow& row : ImportFormatTable()) ids.insert(row.Id());
  for (int id : ids) {
    // An id in none of the sets is expected to have no further page.
    const ImportPages want = service.count(id) ? ImportPages::Service
                             : text.count(id)  ? ImportPages::TextFormatAndLineBreaking
                             : id == 19        ? ImportPages::Sofni
                                               : ImportPages::None;
    EXPECT_EQ(ImportPagesOf(id), want) << id;
    // Whether a format finishes on the first page is asked only for ids that have a row. A
    // negative index means there is none.
    if (FindImportFormatRow(id) >= 0) {
      EXPECT_EQ(ImportFinishesOnFirstPage(id), finish.count(id) == 1) << id;
    }
  }
}

TEST(ImportWizard, SccFileLeadsToTheServicePageOnlyAndCheetahFinishes) {
  ImportRun r;
  r.Start();
  r.ChooseFile(4, SampleFile());
  EXPECT_EQ(r.sheet.Buttons(), WIZB_NEXT);
  ASSERT_TRUE(r.sheet.Next());
  // The sheet owns its pages, so comparing addresses proves that this very page is shown and not
  // one like it.
  EXPECT_EQ(r.sheet.Current(), &r.sheet.ServicePage());
  EXPECT_EQ(r.sheet.Pages().size(), 2u);
  CWizardPageRules& s = *r.sheet.Current();
  EXPECT_EQ(s.Controls().Radio(1613), 0);  // CC1
  EXPECT_TRUE(s.Controls().IsEnabled(1978));
  EXPECT_FALSE(s.Controls().IsEnabled(1931));
  ASSERT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.W().ImportFrameRate, -1);
  ImportRun c;
  c.Start();
  c.ChooseFile(8, SampleFile());
  // Format 8 has no further page, so the first page itself offers Finish.
  EXPECT_EQ(c.sheet.Buttons(), WIZB_FINISH);
}

TEST(ImportWizard, FreeFormTextReachesTheLineBreakingPage) {
  ImportRun r;
  r.Start();
  r.ChooseFile(13, SampleFile());
  ASSERT_TRUE(r.sheet.Next());
  CWizardPageRules& a = *r.sheet.Current();
  EXPECT_EQ(a.Template(), 113);
  // The page opens on free form, which still needs the line breaking page. Delimited text does
  // not, so the two clicks below turn Next into Finish.
  EXPECT_EQ(r.sheet.Buttons(), WIZB_BACK | WIZB_NEXT);
  EXPECT_FALSE(a.Controls().IsEnabled(1026));
  Click(a, 1025);  // TAB delimited
  EXPECT_EQ(r.sheet.Buttons(), WIZB_BACK | WIZB_FINISH);
  EXPECT_TRUE(a.Controls().IsEnabled(1026));
  Click(a, 1030);  // LINE delimited
  EXPECT_EQ(r.sheet.Buttons(), WIZB_BACK | WIZB_FINISH);
  Click(a, 1027);  // free form
  ASSERT_TRUE(r.sheet.Next());
  CWizardPageRules& b = *r.sheet.Current();
  EXPECT_EQ(b.Template(), 114);
  // Roll-Up 2 forces one line per row and end of sentence.
  ASSERT_TRUE(Choose(b, 1577, 0, 0));  // any item first
  // Selected by position, with the change event sent by hand, so that the page applies the rules
  // of this mode.
  b.Controls().SetCurSel(1577, 2);
  b.OnCommand(1577, CtlEvent::SelChange);
  EXPECT_EQ(b.Controls().Check(1309), 1);
  EXPECT_EQ(b.Controls().Text(1122), "1");
  EXPECT_EQ(b.Controls().Check(1310), 1);
  Click(b, 1310);  // cleared by the operator, forced back on by the next change
  EXPECT_EQ(b.Controls().Check(1310), 1);
  // Clearing "End a row with:" empties the character even when the edit shows one.
  Click(b, 1603);
  Type(b, 1126, ";");
  Click(b, 1603);
  ASSERT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.W().EndRowOnChar, "");
  // The last click on the text page was free form, so line ends are stripped and the flag for
  // other layouts stays clear.
  EXPECT_EQ(r.W().StripCRLF, 1);
  EXPECT_EQ(r.W().BreakOptions & IMPORT_BREAK_NOT_FREE_FORM, 0);
  EXPECT_EQ(r.W().LinesPerCell, 1);
  EXPECT_EQ(r.W().DisplayMode, 2);
}

TEST(ImportWizard, LineBreakingRangesAreChecked) {
  ImportRun r;
  r.Start();
  r.ChooseFile(13, SampleFile());
  // Two steps: first the text format page, left on free form, then the line breaking page.
  ASSERT_TRUE(r.sheet.Next());
  ASSERT_TRUE(r.sheet.Next());
  CWizardPageRules& b = *r.sheet.Current();
  ASSERT_EQ(b.Template(), 114);
  EXPECT_TRUE(b.Controls().IsEnabled(1121)) << b.Controls().Check(1311);
  Type(b, 1121, "51");
  EXPECT_FALSE(r.sheet.Finish());
  EXPECT_EQ(r.host.messages.back(), "Please enter an integer between 12 and 50.");
  // 50 is the upper limit itself and is valid, so the next refusal can only come from the 16 typed
  // into 1122.
  Type(b, 1121, "50");
  EXPECT_EQ(b.Controls().Check(1309), 1);
  Type(b, 1122, "16");
  EXPECT_FALSE(r.sheet.Finish());
}

TEST(ImportWizard, TeletextPageOfTheServicePage) {
  // 99 and 900 lie just outside the range of 100 to 899, and 8a8 is not a number.
  for (const auto& [page, ok] : {std::pair{"99", false}, {"900", false}, {"8a8", false}, {"888", true}}) {
    ImportRun r;
    r.Start();
    r.ChooseFile(69, SampleFile());
    ASSERT_TRUE(r.sheet.Next());
    CWizardPageRules& s = *r.sheet.Current();
    // The page number can be typed only after the Teletext service is chosen with 1628.
    EXPECT_FALSE(s.Controls().IsEnabled(2042));
    Click(s, 1628);
    EXPECT_TRUE(s.Controls().IsEnabled(2042));
    Type(s, 2042, page);
    EXPECT_EQ(r.sheet.Finish(), ok) << page;
    if (ok) {
      // The chosen service is stored as one number, which is 50 for Teletext.
      EXPECT_EQ(r.W().ImportService, 50);
    }
    if (!ok) {
      EXPECT_EQ(r.host.messages.back(), "Error! Invalid Teletext Subtitle Page.\nThe valid range is 100 to 899.");
    }
  }
}

TEST(ImportWizard, ServicePageEnablingByFormat) {
  ImportRun r;
  // This stored service is not carried over for format 57. The page opens on the first radio
  // button.
  r.cfg.m_ImportOptions.ImportService = 6;
  r.Start();
  r.ChooseFile(57, SampleFile());
  ASSERT_TRUE(r.sheet.Next());
  CWizardPageRules& s = *r.sheet.Current();
  EXPECT_EQ(s.Controls().Radio(1613), 0);
  for (int id : {1618, 1613, 1616, 1976}) EXPECT_TRUE(s.Controls().IsEnabled(id)) << id;
  for (int id : {1622, 1628, 1844, 1931}) EXPECT_FALSE(s.Controls().IsEnabled(id)) << id;
  // Set before item 0 is chosen, because that choice opens the dialog at once.
  r.host.onMyNle = [](CMyNleDlgRules& d) {
    EXPECT_EQ(d.m_bImportForm, 1);
    d.m_nPrimaryRow = 3;
    return IDOK;
  };
  ASSERT_TRUE(Choose(s, 1618, 0));
  EXPECT_EQ(s.Controls().Text(1619), "3");
  ASSERT_TRUE(r.sheet.Finish());
  // The row goes to two places: the custom type kept in cfg for later imports, and the working
  // copy used by this one.
  EXPECT_EQ(r.cfg.m_MyNleAviImportPrimaryRow, 3);
  EXPECT_EQ(r.W().NleImportPrimaryRow, 3);
  // Timed text: "Disable Raw 608" disables the whole service group; cleared, CC1 and CC2 come back.
  ImportRun t;
  t.cfg.m_ImportOptions.SmpteImportNoRaw = 1;
  t.Start();
  t.ChooseFile(75, SampleFile());
  ASSERT_TRUE(t.sheet.Next());
  CWizardPageRules& u = *t.sheet.Current();
  EXPECT_FALSE(u.Controls().IsEnabled(1613));
  Click(u, 1844);
  EXPECT_TRUE(u.Controls().IsEnabled(1614));
  EXPECT_FALSE(u.Controls().IsEnabled(1622));
  EXPECT_TRUE(u.Controls().IsEnabled(1931));
}

TEST(ImportWizard, CancelLeavesTheOptionsAndFinishCopiesBack) {
  ImportRun r;
  // Starting the wizard resets this field in the working copy but must leave the stored 2 alone
  // until the result is copied back.
  r.cfg.m_ImportOptions.AsciiFileType = 2;
  const ImportOptions before = r.cfg.m_ImportOptions;
  r.Start();
  EXPECT_EQ(r.W().AsciiFileType, 0);
  r.ChooseFile(19, SampleFile());
  ASSERT_TRUE(r.sheet.Next());
  Click(*r.sheet.Current(), 1380);
  // Nothing was copied back, so the options equal the snapshot taken before the start.
  r.sheet.Cancel();
  EXPECT_EQ(r.cfg.m_ImportOptions.TransSofniChars, before.TransSofniChars);
  EXPECT_EQ(r.cfg.m_ImportOptions.ImportFileType, before.ImportFileType);
  EXPECT_EQ(r.cfg.m_ImportOptions.AsciiFileType, 2);
  // The working copy outlives Cancel, so the same sheet can still be finished. CopyBack is a
  // separate step that the caller takes after it.
  ASSERT_TRUE(r.sheet.Finish());
  r.sheet.CopyBack(r.cfg.m_ImportOptions);
  EXPECT_EQ(r.cfg.m_ImportOptions.AsciiFileType, 0);
  EXPECT_EQ(r.cfg.m_ImportOptions.TransSofniChars, 0);
  EXPECT_EQ(r.cfg.m_ImportOptions.ImportFileType, 19);
  EXPECT_EQ(r.cfg.m_ImportOptions.ImportFormatText, "Sofni Subtitle Script (*.sub)");
}

TEST(ImportWizard, KindsAndArguments) {
  ImportRun r;
  r.Start({}, true);
  EXPECT_EQ(r.First().Controls().Check(1372), 1);  // Insert File
  ImportRun k;
  // Not a kind the wizard opens on, so it falls back to kind 1.
  k.cfg.m_ImportOptions.CurGroup = 16;
  k.Start();
  EXPECT_EQ(k.First().CurrentKind(), 1);
  ImportRun v;
  // A kind without an id opens on that kind's own default format, 42.
  v.Start({}, false, 8, -1);
  EXPECT_EQ(v.First().CurrentKind(), 8);
  EXPECT_EQ(v.First().CurrentFormat(), 42);
  // Going back and choosing another format shows only its pages.
  ImportRun b;
  b.Start();
  b.ChooseFile(13, SampleFile());
  ASSERT_TRUE(b.sheet.Next());
  ASSERT_TRUE(b.sheet.Back());
  ASSERT_TRUE(Choose(b.First(), 1261, 19));
  ASSERT_TRUE(b.sheet.Next());
  EXPECT_EQ(b.sheet.Current(), &b.sheet.SofniPage());
  EXPECT_EQ(b.sheet.Pages().size(), 2u);
  // TV caption files, subtitles, TV caption files: the TV format chosen before.
  ImportRun t;
  t.Start();
  Click(t.First(), 1368);
  ASSERT_TRUE(Choose(t.First(), 1261, 24));
  Click(t.First(), 1369);
  Click(t.First(), 1368);
  EXPECT_EQ(t.First().CurrentFormat(), 24);
}

TEST(ImportWizard, BatchStateOnlyChoosesAFormat) {
  ImportRun r;
  r.env.bBatchDialog = true;
  r.Start();
  EXPECT_EQ(r.sheet.Buttons(), WIZB_FINISH);
  EXPECT_FALSE(r.First().Controls().IsEnabled(1262));
  EXPECT_FALSE(r.sheet.Finish());  // ASCII text is greyed there
  Click(r.First(), 1368);
  ASSERT_TRUE(Choose(r.First(), 1261, 4));
  // Called directly, as no Next is offered here. Normally format 4 would add the service page.
  r.First().OnWizardNext();
  EXPECT_EQ(r.sheet.Pages().size(), 1u);
  EXPECT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.W().ImportDialogFilter, "DVD Caption File (*.scc)|*.scc|All Files (*.*)|*.*||");
}

TEST(SmallDialogs, Results) {
  CSccErrDlg e;
  e.m_strMessage = CSccErrDlg::BuildMessage("12", "01:00:00:00", 3);
  for (const auto& [button, result] : {std::pair{1749, 1}, {1748, 2}, {1750, 0}}) {
    // Opened anew for each button, so that a result from the round before cannot pass for this
    // one.
    e.Open();
    // The first 24 characters are enough to show that the row number went into the message.
    EXPECT_EQ(e.Controls().Text(1751).substr(0, 24), "The caption for row 12 d");
    EXPECT_TRUE(e.OnButton(button));
    EXPECT_EQ(e.Result(), result);
  }
  CSelect1080Dlg s;
  s.Open();
  EXPECT_TRUE(s.OnButton(IDOK));
  // The result is the index of the radio button plus one: 1 for the first, 2 for the second.
  EXPECT_EQ(s.Result(), 1);
  s.Open();
  s.Controls().SetRadio(1687, 1);
  EXPECT_TRUE(s.OnButton(IDOK));
  EXPECT_EQ(s.Result(), 2);
  FakeHost host;
  WizardEnvironment env;
  env.pHost = &host;
  CMyNleDlgRules n;
  n.Open(&env);
  n.Controls().SetText(1573, "485");
  // A row outside 0 to 484 keeps the dialog open, and the limit itself, 484, is accepted below.
  EXPECT_FALSE(n.OnButton(IDOK));
  EXPECT_EQ(host.messages.back(), "Please enter an integer between 0 and 484.");
  n.Controls().SetText(1573, "484");
  EXPECT_TRUE(n.OnButton(IDOK));
  EXPECT_EQ(n.m_nPrimaryRow, 484);
  CMyNleDlgRules imp;
  // The import form is chosen before Open, which hides the five controls that have no use there.
  imp.m_bImportForm = 1;
  imp.Open(&env);
  for (int id : {1602, 1574, 1622, 1575, 1576}) EXPECT_FALSE(imp.Controls().IsVisible(id));
  CScanFileDlg scan;
  scan.Open();
  scan.SetMessageText("Scanning MPEG File");
  scan.SetProgressRange(0, 1000);
  scan.SetProgressPos(250);
  EXPECT_EQ(scan.Controls().Find(1543)->nPos, 250);
}

TEST(WizardShared, FrameRateListFollowsTheDocument) {
  WizardDocFacts d;
  CControlModel c;
  c.Add(CtlKind::Combo, 1);
  // Pairs of time code mode and expected list position. A mode that is not known, such as 9, gets
  // the same entry as 0 and 1.
  for (const auto& [mode, want] : {std::pair{2, 2}, {3, 4}, {0, 1}, {1, 1}, {9, 1}}) {
    d.nTimeCodeMode = mode;
    FillFrameRateList(c, 1, d);
    EXPECT_EQ(c.GetCurSel(1), want) << mode;
  }
  // Once a video end time is known, the video's frame rate decides. The mode is still 9 from the
  // last round and would have given another entry.
  d.strVideoEndTimeCode = "00:10:00:00";
  d.nVideoFrameRate = 6;
  FillFrameRateList(c, 1, d);
  EXPECT_EQ(c.Text(1), "59.94 fps");
}

// A file typed or browsed on the first page chooses the format it is guessed to be when the chosen format's
// pattern does not take it (in the kind whose list holds it); a file the chosen format takes, and a format
// picked from the list, keep the choice.
TEST(ImportWizard, TheFileTypedOrBrowsedChoosesItsFormat) {
  const std::string dir = TestFolder("import-guess");
  // notes.txt holds SubRip text but fits the pattern of ASCII Text, so the choice stays. blob.zzq
  // fits nothing and is not recognised, so it stays too. Under All File Types (127) the format
  // changes but the kind does not.
  const struct {
    const char* name;
    const char* text;
    int kindBefore;  // 0: fresh settings (ASCII Text of Text Documents)
    bool bBrowse;
    int format, kind;  // chosen afterwards
  } cases[] = {
      {"x.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n", 0, false, 65, 4},
      {"y.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n", 0, true, 65, 4},
      {"x.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:03.000\nOne\n\n", 0, false, 91, 64},
      {"z.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n", 127, false, 65, 127},
      {"notes.txt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n", 0, false, 13, 1},
      {"blob.zzq", "\x01\x02\x03 nothing known", 0, false, 13, 1},
  };
  // Picked from the list: SubRip stays SubRip for a WebVTT file typed after.
  {
    const std::string path = dir + "/picked.vtt";
    std::ofstream(path, std::ios::binary) << "WEBVTT\n\n00:00:01.000 --> 00:00:03.000\nOne\n\n";
    ImportRun r;
    r.Start();
    r.ChooseFile(65, path);
    EXPECT_EQ(r.First().CurrentFormat(), 65);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    // Answers the browse button with a given path and still records the request.
    struct BrowsingHost : FakeHost {
      std::string answer;
      bool BrowseFile(const FileDialogRequest& r, std::string& out) override {
        browsed.push_back(r);
        out = answer;
        return true;
      }
    };
    ImportRun r;
    BrowsingHost host;
    host.answer = path;
    // Filled in by hand, because Start would put the plain fake host of the run in place of this
    // one.
    r.env.pHost = &host;
    r.env.pConfig = &r.cfg;
    r.sheet.Prepare(r.cfg.m_ImportOptions, {}, false, 0, -1, r.env);
    if (c.kindBefore == 127) Click(r.First(), 1370);
    // Changing to All File Types must not have changed the format, or the guess below would start
    // from another one.
    ASSERT_EQ(r.First().CurrentFormat(), 13);
    if (c.bBrowse)
      Click(r.First(), 1263);
    else
      Type(r.First(), 1262, path);
    EXPECT_EQ(r.First().CurrentFormat(), c.format);
    EXPECT_EQ(r.First().CurrentKind(), c.kind);
    EXPECT_EQ(r.First().Controls().Text(1262), path);
    EXPECT_NE(r.sheet.Buttons(), 0u);
    // Finish or Next keeps what is shown.
    r.First().OnWizardNext();
    EXPECT_EQ(r.W().ImportFileType, c.format);
    EXPECT_EQ(r.W().ImportFile, path);
  }
}
