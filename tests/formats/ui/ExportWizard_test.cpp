// The export wizard without widgets: the first page's list, buttons, output checks and batch state, the
// routing of every id, and the rules of the option pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/WizardShared.h"
#include "tests/TestFiles.h"
#include "tests/formats/ui/WizardTestUtil.h"

namespace {

// Drives one export wizard from start to finish. The environment points into this object (cfg and
// host), and the sheet is prepared with the options and web settings held here, so a test changes
// o, web or env before Start and reads what the pages saved from the same members after Finish.
struct ExportRun {
  CConfiguration cfg;
  WebCastOptions web;
  FakeHost host;
  CExportFileSheet sheet;
  WizardEnvironment env;
  // Refers into cfg, so a field set here before Start is what the wizard loads, and a field read
  // after Finish is what a page stored.
  ExportOptions& o = cfg.m_ExportOptions;

  // Lets OpenOptionPage start the wizard on demand without preparing it a second time for a test
  // that has already called Start itself.
  bool bStarted = false;
  // Category 0 asks for no particular one: the wizard then opens on the category stored in
  // CurGroup, or on its default.
  void Start(int nCategory = 0) {
    bStarted = true;
    env.pConfig = &cfg;
    env.pHost = &host;
    sheet.Prepare(cfg.m_ExportOptions, web, nCategory, env);
  }
  CExportTypePage& First() { return sheet.TypePage(); }
  // Chooses a format under All File Types and types an output.
  void ChooseAndType(int id, const std::string& out) {
    // All File Types is clicked first because the list of another category may not hold the id,
    // and Choose would then fail.
    Click(First(), 1370);
    // A failed ASSERT here leaves this helper but not the calling test. The output then stays
    // untyped and the caller goes on with the failure recorded.
    ASSERT_TRUE(Choose(First(), 1261, id));
    Type(First(), 1262, out);
  }
  // The format's option page, reached with Next.
  CWizardPageRules* OpenOptionPage(int id, const std::string& out) {
    // Options are set between the construction of the run and this call, so the start is put off
    // until here. Null comes back when the first page refuses Next, which is why callers assert
    // the pointer before they use it.
    if (!bStarted) Start();
    ChooseAndType(id, out);
    if (!sheet.Next()) return nullptr;
    return sheet.Current();
  }
};

// No WIZB_ flag set: the sheet offers neither Back, Next nor Finish.
constexpr unsigned kNone = 0;

}  // namespace

TEST(ExportWizard, FreshSettingsOpenOnAsciiTextAndOfferNextOnceAnOutputIsTyped) {
  ExportRun r;
  r.Start();
  EXPECT_EQ(r.First().CurrentCategory(), 1);
  EXPECT_EQ(r.First().CurrentFormat(), 13);
  // The selected row's item data must carry the same id as CurrentFormat, so that the list and the
  // page's own state agree.
  EXPECT_EQ(ItemDataOfSel(r.First(), 1261), 13);
  EXPECT_EQ(r.First().Controls().Radio(1367), 0);
  // A format is chosen but no output is named yet, so there is nothing to go on with.
  EXPECT_EQ(r.sheet.Buttons(), kNone);
  Type(r.First(), 1262, TestFolder("fresh") + "/out");
  // Next and not Finish, because format 13 has an option page of its own.
  EXPECT_EQ(r.sheet.Buttons(), WIZB_NEXT);
  // The two hidden categories stay hidden.
  EXPECT_FALSE(r.First().Controls().IsVisible(1539));
  EXPECT_FALSE(r.First().Controls().IsVisible(1542));
}

TEST(ExportWizard, OutputGetsTheFormatsExtension) {
  const std::string dir = TestFolder("ext");
  // A wrong extension is replaced (pack.doc becomes pack.zip) and a missing one is added. Formats
  // 6 and 2 add none. In a.b/c the dot belongs to the folder, so the name counts as having no
  // extension and becomes a.b/c.txt. Spaces and quotes in the name are kept.
  struct Case {
    int id;
    std::string typed, written;
  } cases[] = {
      {65, "out", "out.srt"},       {15, "pack.doc", "pack.zip"}, {6, "doc", "doc"},
      {2, "dos", "dos"},            {33, "movie", "movie.mpg"},   {13, "a.b/c", "a.b/c.txt"},
      {65, "my file", "my file.srt"}, {65, "\"q\"", "\"q\".srt"},
  };
  for (const Case& c : cases) {
    ExportRun r;
    // With this option at 1 the package format 15 goes into a folder and its output edit is
    // greyed. At 0 it is written to the archive named in the edit, which is what this case types.
    r.o.EnaDvdDir = 0;
    r.Start();
    // CheckOverwrite asks about a folder that is missing, so the one case with a folder in its
    // name gets that folder made first.
    if (c.typed.find('/') != std::string::npos) std::filesystem::create_directories(dir + "/a.b");
    r.ChooseAndType(c.id, dir + "/" + c.typed);
    // This check is the step that completes the name. Afterwards the stored option and the text in
    // the edit must show the same completed path.
    EXPECT_TRUE(r.First().CheckOverwrite()) << c.id;
    EXPECT_EQ(r.o.ExportFile, dir + "/" + c.written) << c.id;
    EXPECT_EQ(r.First().Controls().Text(1262), dir + "/" + c.written);
  }
}

TEST(ExportWizard, ChoosingAnotherFormatChangesAnExtensionTheOldFormatWrites) {
  // The typed name ends in the old format's extension: it takes the new one's. Any other ending stays.
  struct Case {
    // The comparison ignores case, so .SRT is recognised as the old format's ending. The .txt
    // stays because format 65 does not write it, a name without extension stays bare, and going
    // from 65 to 2 keeps .srt because format 2 has no extension to put in its place.
    int from, to;
    std::string typed, shown;
  } cases[] = {
      {65, 91, "/tmp/x/doc.srt", "/tmp/x/doc.vtt"}, {65, 91, "/tmp/x/doc.SRT", "/tmp/x/doc.vtt"},
      {91, 65, "/tmp/x/doc.vtt", "/tmp/x/doc.srt"}, {65, 91, "/tmp/x/doc.txt", "/tmp/x/doc.txt"},
      {65, 91, "/tmp/x/doc", "/tmp/x/doc"},         {65, 2, "/tmp/x/doc.srt", "/tmp/x/doc.srt"},
  };
  for (const Case& c : cases) {
    ExportRun r;
    // CheckOverwrite is not called in this test, so the folder in these paths does not have to
    // exist.
    r.Start();
    r.ChooseAndType(c.from, c.typed);
    // Selecting the row is enough to change the edit. The text is compared right after it, with no
    // further step of the wizard.
    ASSERT_TRUE(Choose(r.First(), 1261, c.to)) << c.to;
    EXPECT_EQ(r.First().Controls().Text(1262), c.shown) << c.from << " -> " << c.to << " " << c.typed;
  }
  // A change of category that changes the format does the same.
  ExportRun r;
  r.Start();
  r.ChooseAndType(65, "/tmp/x/doc.srt");
  Click(r.First(), 1367);  // Text Documents: ASCII text
  // The category opens on format 13, so the format goes from 65 to 13 without a row being picked,
  // and .srt turns into .txt.
  EXPECT_EQ(r.First().Controls().Text(1262), "/tmp/x/doc.txt");
}

TEST(ExportWizard, OverwriteQuestionOncePerConfirmedOutput) {
  const std::string dir = TestFolder("overwrite");
  // The question is asked for a file that exists, so both outputs are created beforehand.
  Touch(dir + "/a.srt");
  Touch(dir + "/b.srt");
  ExportRun r;
  r.Start();
  r.ChooseAndType(65, dir + "/a.srt");
  // No answer is queued, and the fake host's own reply lets the check pass. The path now counts as
  // confirmed.
  EXPECT_TRUE(r.First().CheckOverwrite());
  // The same path is not asked about again, so the host still holds one message after two checks.
  EXPECT_TRUE(r.First().CheckOverwrite());
  ASSERT_EQ(r.host.messages.size(), 1u);
  EXPECT_EQ(r.host.messages[0], dir + "/a.srt already exists.\n\nDo you want to replace it?");
  // The confirmation belongs to a path, not to the page: another existing file brings a second
  // question, and No makes the check fail.
  Type(r.First(), 1262, dir + "/b.srt");
  r.host.answers = {IDNO};
  EXPECT_FALSE(r.First().CheckOverwrite());
  EXPECT_EQ(r.host.messages.size(), 2u);
  // Yes to an existing archive of a package deletes nothing: the export's save replaces it.
  Touch(dir + "/p.zip");
  ExportRun z;
  // Sends the package to an archive instead of a folder, so that p.zip is the output that gets
  // checked.
  z.o.EnaDvdDir = 0;
  z.Start();
  z.ChooseAndType(15, dir + "/p.zip");
  EXPECT_TRUE(z.First().CheckOverwrite());
  EXPECT_TRUE(std::filesystem::exists(dir + "/p.zip"));
}

TEST(ExportWizard, MissingOutputFolderIsCreatedOnYes) {
  const std::string dir = TestFolder("mkdir");
  ExportRun r;
  r.Start();
  // Two levels are missing, x and the folder with a space below it, and a single Yes has to create
  // both.
  r.ChooseAndType(65, dir + "/x/y z/out");
  r.host.answers = {IDYES};
  EXPECT_TRUE(r.First().CheckOverwrite());
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/x/y z"));
  // A file where a folder should be: the creation fails and the page stays.
  Touch(dir + "/f");
  ExportRun b;
  b.Start();
  // Here f is a regular file, so no folder can be made below it even though the operator agrees.
  // The check returns false.
  b.ChooseAndType(65, dir + "/f/g/out");
  b.host.answers = {IDYES};
  EXPECT_FALSE(b.First().CheckOverwrite());
  EXPECT_FALSE(EnsureFolderPath(dir + "/f/g"));
  // The path leads through n, which this test never makes, and ends in a slash. It still has to
  // succeed.
  EXPECT_TRUE(EnsureFolderPath(dir + "/n/../m/"));
}

TEST(ExportWizard, DeviceTypeGreysTheGlaFormat) {
  // Type 47 leaves 102 as the one usable format, and the other two values grey exactly that one,
  // so the two branches are mirror images.
  for (int device : {47, 0, -1}) {
    for (const FormatListItem& item : CExportTypePage::BuildList(127, device, false)) {
      if (device == 47)
        EXPECT_EQ(item.bGreyed, item.nId != 102) << item.nId;
      else
        EXPECT_EQ(item.bGreyed, item.nId == 102) << item.nId;
    }
  }
  // A greyed format offers neither Next nor Finish.
  ExportRun r;
  // Set before Start, because the sheet receives the environment there and the list is greyed
  // according to it.
  r.env.nDeviceType = 47;
  r.Start();
  // The greyed row can still be selected and an output typed. What the greying takes away is the
  // way onward.
  r.ChooseAndType(65, TestFolder("grey") + "/o");
  EXPECT_EQ(r.sheet.Buttons(), kNone);
  Click(r.First(), 1369);
  // The output typed for the greyed format is still in the edit, so choosing 102 alone is enough
  // to bring Next.
  ASSERT_TRUE(Choose(r.First(), 1261, 102));
  EXPECT_EQ(r.sheet.Buttons(), WIZB_NEXT);
}

TEST(ExportWizard, EachCategoryReturnsToItsLastChoice) {
  ExportRun r;
  r.Start();
  Click(r.First(), 1368);  // TV caption files
  ASSERT_TRUE(Choose(r.First(), 1261, 69));
  Click(r.First(), 1369);  // subtitles
  // Nothing has been chosen among the subtitles yet, so the category shows its default, 16.
  EXPECT_EQ(r.First().CurrentFormat(), 16);
  ASSERT_TRUE(Choose(r.First(), 1261, 76));
  Click(r.First(), 1368);
  // The choice in one category does not disturb the other: 69 comes back although 76 was picked in
  // between.
  EXPECT_EQ(r.First().CurrentFormat(), 69);
  Click(r.First(), 1369);
  EXPECT_EQ(r.First().CurrentFormat(), 76);
  Click(r.First(), 1370);  // all file types keeps the format
  EXPECT_EQ(r.First().CurrentFormat(), 76);
  // Rows are counted, not ids, so a format listed twice, such as 65, counts twice.
  EXPECT_EQ(r.First().ListItems().size(), 108u);
}

TEST(ExportWizard, AllFileTypesListsBothSubRipRowsAndSelectsTheWebOne) {
  ExportRun r;
  // Stored settings that are valid are taken as they are: the wizard opens on 65 under All File
  // Types without a click.
  r.o.ExportFileType = 65;
  r.o.CurGroup = 127;
  r.Start();
  int n65 = 0;
  for (const FormatListItem& i : r.First().ListItems()) n65 += i.nId == 65;
  EXPECT_EQ(n65, 2);
  // Both rows carry the id 65, so the id cannot tell which one is selected. The text can.
  EXPECT_EQ(r.First().Controls().Text(1261), "Webcast - SubRip Video Subtitle Script (*.srt)");
}

TEST(ExportWizard, StoredValuesOutOfRangeGetTheirDefaults) {
  // Neither 16 nor 32 is accepted as a stored category here, just like 0 and 500, which lie
  // outside the list altogether. The wizard falls back to category 1.
  for (int category : {16, 32, 0, 500}) {
    ExportRun r;
    r.o.CurGroup = category;
    // No format has the id 999, and the remembered choices below are just as unusable. Each
    // category keeps its own, so they have to be corrected one by one.
    r.o.ExportFileType = 999;
    r.o.WordProcGroupType = -3;
    r.o.DvdGroupType = 122;
    r.Start();
    EXPECT_EQ(r.First().CurrentCategory(), 1);
    EXPECT_EQ(r.First().CurrentFormat(), 13);
    // The corrected value is written into the options by Start itself, before a page has been
    // finished.
    EXPECT_EQ(r.o.DvdGroupType, 16);
  }
}

TEST(ExportWizard, BatchStateOnlyChoosesAFormat) {
  ExportRun r;
  // In this state the wizard only settles on a format for the batch dialog. The file names come
  // from elsewhere, so the edits and browse buttons for them are disabled.
  r.env.bBatchDialog = true;
  r.Start();
  for (int id : {1488, 1540, 1268, 1267, 1742, 1262, 1263, 1415, 1380, 1414, 1265})
    EXPECT_FALSE(r.First().Controls().IsEnabled(id)) << id;
  // No output is typed, yet Finish is offered at once, unlike in the normal state.
  EXPECT_EQ(r.sheet.Buttons(), WIZB_FINISH);
  // The greyed batch formats cannot be finished on.
  EXPECT_FALSE(r.sheet.Finish());
  Click(r.First(), 1371);
  ASSERT_TRUE(Choose(r.First(), 1261, 91));
  EXPECT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.o.ExportFileType, 91);
  // The caller gets three forms of the chosen row: its list text, its bare pattern, and the file
  // dialog filter, made of text and pattern pairs separated by | and closed by ||.
  EXPECT_EQ(r.o.ExportFormatText, "Webcast - WebVTT (*.vtt)");
  EXPECT_EQ(r.o.ExportFormatFilter, "*.vtt");
  EXPECT_EQ(r.o.ExportDialogFilter, "Webcast - WebVTT (*.vtt)|*.vtt|All Files (*.*)|*.*||");
  // No option page follows in the batch state.
  ExportRun n;
  n.env.bBatchDialog = true;
  n.Start();
  Click(n.First(), 1371);
  ASSERT_TRUE(Choose(n.First(), 1261, 91));
  // Called directly, since this state offers no Next button. Outside it, format 91 would add an
  // option page and the count would be 2.
  n.First().OnWizardNext();
  EXPECT_EQ(n.sheet.Pages().size(), 1u);
}

TEST(ExportWizard, SecondInputsAndFoldersDecideTheButtons) {
  const std::string dir = TestFolder("inputs");
  ExportRun r;
  // The package goes into a folder, so the folder edit 1265 takes the place of the output edit
  // 1262.
  r.o.EnaDvdDir = 1;
  r.o.UseVideoOptionsFileName = 0;
  r.Start();
  Click(r.First(), 1370);
  ASSERT_TRUE(Choose(r.First(), 1261, 15));  // a package into a folder: the folder is needed
  EXPECT_EQ(r.sheet.Buttons(), kNone);
  EXPECT_TRUE(r.First().Controls().IsEnabled(1265));
  EXPECT_FALSE(r.First().Controls().IsEnabled(1262));
  ASSERT_TRUE(Choose(r.First(), 1261, 94));  // an SCC file as second input
  Type(r.First(), 1262, dir + "/o.aaf");
  // The output alone is not enough for this format: it also reads a second file, named in 1268.
  EXPECT_EQ(r.sheet.Buttons(), kNone);
  EXPECT_FALSE(r.First().Controls().IsEnabled(1540));
  // The test creates none of these input files. For the buttons, a typed path is sufficient.
  Type(r.First(), 1268, dir + "/in.scc");
  EXPECT_EQ(r.sheet.Buttons(), WIZB_NEXT);
  ASSERT_TRUE(Choose(r.First(), 1261, 99));  // KWV to MXF: video and KWV input
  EXPECT_TRUE(r.First().Controls().IsEnabled(1264));
  Type(r.First(), 1268, dir + "/in.mpg");
  // This format needs two inputs, and the one in 1264 is still empty. The output typed for the
  // previous format is still in its edit.
  EXPECT_EQ(r.sheet.Buttons(), kNone);
  Type(r.First(), 1264, dir + "/in.kwv");
  // Finish and not Next, because 99 has no option page.
  EXPECT_EQ(r.sheet.Buttons(), WIZB_FINISH);
}

TEST(ExportWizard, EveryIdReachesItsOptionPage) {
  // Only formats with an option page are entered. An id of the table that is not found here is
  // expected to have none, so a new format with options fails the test until it is added. The sets
  // do not overlap, so the order of the search below does not matter.
  const std::map<ExportOptionPage, std::set<int>> expected = {
      {ExportOptionPage::Ascii, {5, 6, 7, 13}},
      {ExportOptionPage::RealPlayer, {14}},
      {ExportOptionPage::MediaPlayer, {29, 30, 56, 84}},
      {ExportOptionPage::QuickTime, {28, 59, 65, 91, 114}},
      {ExportOptionPage::Dfxp, {60, 68, 78}},
      {ExportOptionPage::Dvd, {15, 16, 17, 18, 25, 26, 27, 43, 62, 63, 64, 107}},
      {ExportOptionPage::Scc, {4, 20, 21, 22, 34, 95, 102, 121}},
      {ExportOptionPage::Page720x512, {71, 79, 104, 105, 109}},
      {ExportOptionPage::EbuStl, {76}},
      {ExportOptionPage::Nle, {37, 38, 44, 45, 50, 57, 88, 89, 106}},
      {ExportOptionPage::Kwv, {69, 73, 74, 94, 100, 101}},
      {ExportOptionPage::SmpteTt, {75, 81, 96, 97, 110, 112, 115}},
      {ExportOptionPage::Mpeg, {51, 52}},
  };
  // Put in by hand, so that 22 is checked whether or not the table has a row for it.
  std::set<int> ids = {22};
  for (const FormatTableRow& row : ExportFormatTable()) ids.insert(row.Id());
  for (int id : ids) {
    ExportOptionPage want = ExportOptionPage::None;
    for (const auto& [page, set] : expected)
      if (set.count(id)) want = page;
    EXPECT_EQ(ExportOptionPageOf(id), want) << id;
  }
  // Through the sheet: Next replaces the option pages by the one the format needs.
  ExportRun r;
  CWizardPageRules* page = r.OpenOptionPage(76, TestFolder("route") + "/o");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Template(), 325);
  // The first page and the one option page.
  EXPECT_EQ(r.sheet.Pages().size(), 2u);
  EXPECT_EQ(r.sheet.Buttons(), WIZB_BACK | WIZB_FINISH);
  EXPECT_TRUE(r.sheet.Back());
  ASSERT_TRUE(Choose(r.First(), 1261, 65));
  ASSERT_TRUE(r.sheet.Next());
  EXPECT_EQ(r.sheet.Current()->Template(), 232);
  // Still two: going back and choosing 65 replaced the page of 76 and did not append a second one.
  EXPECT_EQ(r.sheet.Pages().size(), 2u);
}

TEST(ExportWizard, PackageAndDisplayTexts) {
  EXPECT_TRUE(IsMultiFileExportFormat(28));
  EXPECT_TRUE(IsMultiFileExportFormat(107));
  EXPECT_FALSE(IsMultiFileExportFormat(65));
  // Two rows share this id, and the search settles on index 12.
  EXPECT_EQ(FindExportFormatIndex(65), 12);
  // The first pattern of a list gives the extension, and a pattern for any file gives none.
  EXPECT_EQ(DefaultExtensionOf("*.mpg;*.mpeg;*.m2v;*.vob"), ".mpg");
  EXPECT_EQ(DefaultExtensionOf("*.*"), "");
  // The index is used unchecked, so the ids below must be in the table. With false the function
  // gives the text for the list, with true the filter for a file dialog.
  const auto text = [](int id) { return BuildExportFileFilter(ExportFormatTable()[FindExportFormatIndex(id)], false); };
  EXPECT_EQ(text(15), "Spruce DVDMaestro TIF Graphics (*.son + *.tif)");
  EXPECT_EQ(text(29), "Webcast - Windows Media Player (*.smi)");
  EXPECT_EQ(text(39), "(Burn Subtitles) into AVI (*.avi)");
  EXPECT_EQ(text(13), "ASCII Text (*.txt)");
}

// Every export row's list text and dialog filter, and the file dialogs of the output and input browse buttons
// for every id, against the table the wizard gave before the texts moved into the registry
// (tests/formats/ui/data/ExportDialogs.table). Run with QUILLO_REGENERATE=1 to rewrite the table (then review
// the diff).
TEST(ExportWizard, EveryRowsListTextAndFileDialogsAsTheTableHoldsThem) {
  // The whole result is gathered in one string and compared at the end, so a single run shows
  // every difference at once.
  std::ostringstream s;
  // Writes the last file dialog the host was asked for, or "none" when the button opened no dialog
  // for the format, so that a dialog appearing or vanishing also changes the table.
  const auto request = [&s](const char* pszWhich, const FakeHost& host) {
    if (host.browsed.empty()) {
      s << "  " << pszWhich << " none\n";
      return;
    }
    const FileDialogRequest& r = host.browsed.back();
    s << "  " << pszWhich << " \"" << r.strFilter << "\" name \"" << r.strFileName << "\" title \"" << r.strTitle
      << "\" folder \"" << r.strFolder << "\" save " << r.bSave << "\n";
  };
  std::set<int> seen;
  for (const FormatTableRow& row : ExportFormatTable()) {
    s << "row " << row.Id() << (row.bSecond ? " second" : "") << "\n";
    s << "  text \"" << BuildExportFileFilter(row, false) << "\"\n";
    s << "  dialog \"" << BuildExportFileFilter(row, true) << "\"\n";
    // The texts above belong to a row, but the dialogs are reached by choosing an id. For an id
    // that has been seen they would be logged twice.
    if (!seen.insert(row.Id()).second) continue;
    for (int button : {1263, 1267}) {
      // A new run for each button, so that the host holds no request left by the other one.
      ExportRun r;
      // Two different folders, so that the table shows which default a dialog starts in.
      r.cfg.m_DefInputDir = "/texts";
      r.cfg.m_DefInputDirVideo = "/videos";
      r.Start();
      Click(r.First(), 1370);
      ASSERT_TRUE(Choose(r.First(), 1261, row.Id())) << row.Id();
      r.First().OnCommand(button, CtlEvent::Clicked);
      request(button == 1263 ? "output" : "input", r.host);
    }
  }
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/formats/ui/data/ExportDialogs.table";
  const std::string expected = ReadWholeFile(path);
  // The file in the source tree is touched only when the text differs and regenerating was asked
  // for. In a normal run a difference is a failure.
  if (s.str() != expected && RegenerateGoldenFiles()) {
    WriteWholeFile(path, s.str());
    std::cerr << "rewrote " << path << "\n";
  } else if (s.str() != expected) {
    const std::string out = ::testing::TempDir() + "ExportDialogs.table";
    // Binary mode keeps the line ends as they were built, so the file can be compared byte by byte
    // with the table. The temporary stream closes the file before the failure is reported.
    std::ofstream(out, std::ios::binary) << s.str();
    FAIL() << "the export wizard's texts differ from " << path << "; what it gives now is in " << out;
  }
}

// ---- Option pages ----

TEST(ExportPages, TextFormatPageSavesColumnsAndSeparator) {
  ExportRun r;
  auto* p = r.OpenOptionPage(13, TestFolder("ascii") + "/t");
  ASSERT_TRUE(p);
  // The list of columns that can be written.
  EXPECT_EQ(p->Controls().GetCount(1163), 13);
  EXPECT_TRUE(p->Controls().IsEnabled(1267));  // fresh settings write the lines on one line
  // Lines kept apart need no separator, so the separator list is greyed until 1266 puts them on
  // one line again.
  Click(*p, 1265);
  EXPECT_FALSE(p->Controls().IsEnabled(1267));
  Click(*p, 1266);
  EXPECT_TRUE(p->Controls().IsEnabled(1267));
  // The second entry of the separator list is the single space checked below.
  p->Controls().SetCurSel(1267, 1);
  Click(*p, 1059);
  // Changed behind the open page, to show that Finish writes the page's own value over it.
  r.o.TranslationMode = 1;
  ASSERT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.o.ExportMultiLine, 0);
  EXPECT_EQ(r.o.SameLineDelimStr, " ");
  EXPECT_EQ(r.o.TranslationMode, 0);
  EXPECT_EQ(r.o.ExportCols.WebTV, 1);
  EXPECT_EQ(r.o.ExportCols.Sep1, 0);  // not offered, kept
}

TEST(ExportPages, RealPlayerRefusesAPrefixWithASpace) {
  const std::string dir = TestFolder("real");
  Touch(dir + "/v.rm");
  ExportRun r;
  r.web.VideoFilename = dir + "/v.rm";
  auto* p = r.OpenOptionPage(14, dir + "/w.zip");
  ASSERT_TRUE(p);
  Type(*p, 1356, "two words");
  EXPECT_FALSE(r.sheet.Finish());
  EXPECT_EQ(r.host.messages.back(), "An invalid script file prefix was entered.\n\nEnter a non-blank prefix with no spaces");
  // A refused Finish has stored nothing: the prefix is still empty and not the rejected text.
  EXPECT_TRUE(r.web.FilePrefix.empty());
  Type(*p, 1356, "twowords");
  EXPECT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.web.FilePrefix, "twowords");
  EXPECT_EQ(r.o.EnaMultiZip, 0);
  EXPECT_EQ(r.web.Author, "BWK Quillora");
}

TEST(ExportPages, LineCountsAreClampedWhenTheEditIsLeft) {
  // One format from each of three pages that have a line count.
  for (int id : {14, 29, 60}) {
    ExportRun r;
    auto* p = r.OpenOptionPage(id, TestFolder("lines") + "/x");
    ASSERT_TRUE(p);
    // The page of 60 has its own control for the count, and the other two share an id.
    const int edit = id == 60 ? 1666 : 1363;
    EXPECT_EQ(p->Controls().Text(edit), "4");
    // The allowed range is 1 to 10. The value has already been corrected when Type returns, so 0
    // reads back as 1 and 25 as 10, with no message.
    Type(*p, edit, "0");
    EXPECT_EQ(p->Controls().Text(edit), "1");
    Type(*p, edit, "25");
    EXPECT_EQ(p->Controls().Text(edit), "10");
  }
}

TEST(ExportPages, MediaPlayerEmbeddedCaptionsLeaveOnlyFontAndLineCount) {
  ExportRun r;
  auto* p = r.OpenOptionPage(56, TestFolder("wmp") + "/v.wmv");
  ASSERT_TRUE(p);
  std::vector<int> enabled;
  // Collects what the operator can really use. Labels and group frames are left out because they
  // take no input.
  for (int id : p->Controls().Order()) {
    const ControlState* c = p->Controls().Find(id);
    if (c->bEnabled && c->bVisible && c->kind != CtlKind::Label && c->kind != CtlKind::Group) enabled.push_back(id);
  }
  // Compared as a whole and in page order, so one more enabled control fails the test as surely as
  // a missing one.
  EXPECT_EQ(enabled, (std::vector<int>{1425, 1426, 1363}));
  EXPECT_TRUE(r.sheet.Finish());  // no prefix needed
}

TEST(ExportPages, QuickTimePageShowsTheFirstCaptionAndFixesExtensions) {
  CQuilloDoc doc;
  // Row 1 has a time but no text, and row 2 has both. The difference shows which row a format
  // takes as the first caption.
  doc.SetStartTimeText(1, "01:00:00:00");
  doc.SetStartTimeText(2, "01:00:05:00");
  doc.SetRowText(2, "{\\rtf1\\ansi Hello\\par}");
  // The extension is corrected when the page opens: a.txt becomes a.srt. An ending that differs in
  // case alone stays (c.VTT), and just the last part is replaced, so e.echo.txt becomes
  // e.echo.echo.
  struct Case {
    int id;
    std::string out, want, title;
  } cases[] = {{59, "a.txt", "a.srt", "Export Webcast - Google / YouTube"},
               {65, "b", "b.srt", "Export Webcast - SubRip"},
               {91, "c.VTT", "c.VTT", "Export Webcast - WebVTT"},
               {28, "d.doc", "d.txt", "Export Webcast - Quick Time"},
               {114, "e.echo.txt", "e.echo.echo", "Export Webcast - Echo360"}};
  const std::string dir = TestFolder("qt");
  for (const Case& c : cases) {
    ExportRun r;
    r.env.doc = WizardDocFacts::FromDocument(&doc);
    // A stored offset that must not show up: the page displays a time from the document instead.
    r.web.FirstSubtitleOffset = "02:00:00:00";
    auto* p = r.OpenOptionPage(c.id, dir + "/" + c.out);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Caption(), c.title);
    const std::string written = r.o.ExportFile;
    EXPECT_EQ(p->Controls().Text(1364), SplitPath(written).strFolder + c.want) << c.id;
    // SubRip and WebVTT show 01:00:05:00, the time of the row with text. The other formats show
    // 01:00:00:00, the time of row 1.
    EXPECT_EQ(p->Controls().Text(1359), c.id == 65 || c.id == 91 ? "01:00:05:00" : "01:00:00:00") << c.id;
    EXPECT_EQ(p->Controls().IsVisible(1976), c.id == 91);
  }
}

TEST(ExportPages, DvdPageNormalisesNames) {
  // Folder, extension and spaces are dropped. A name that is empty or still "Untitled" gives way
  // to DVD.
  EXPECT_EQ(CExportDvdPage::NormalisedImagePrefix("x/my pic.bmp"), "mypic");
  EXPECT_EQ(CExportDvdPage::NormalisedImagePrefix(""), "DVD");
  EXPECT_EQ(CExportDvdPage::NormalisedImagePrefix("Untitled"), "DVD");
  // The second argument is the format id, which decides the extension: .son for 15 and .xml for
  // 63. Characters such as % and & are removed from the name itself.
  EXPECT_EQ(CExportDvdPage::NormalisedScriptName("my script.txt", 15), "myscript.son");
  EXPECT_EQ(CExportDvdPage::NormalisedScriptName("", 15), "Untitled.son");
  EXPECT_EQ(CExportDvdPage::NormalisedScriptName("a%&*b", 63), "ab.xml");
  ExportRun r;
  r.o.FilesPerMultiZip = 9000;  // disabled on the page: clamped, never a trap
  r.o.ImagePrefix = "x/my pic.bmp";
  auto* p = r.OpenOptionPage(16, TestFolder("dvd") + "/p.zip");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Controls().Text(1023), "my");  // the first four characters ("x/my") are loaded, then normalised
  EXPECT_EQ(p->Controls().GetCurSel(1330), 2);
  EXPECT_FALSE(p->Controls().IsEnabled(1374));
  EXPECT_TRUE(r.sheet.Finish());
  // The edit is disabled, so the operator could not correct the value. Finish therefore brings
  // 9000 down to the limit of 500 without refusing.
  EXPECT_EQ(r.o.FilesPerMultiZip, 500);
  EXPECT_EQ(r.o.GraphicFileSize, 2);
}

TEST(ExportPages, SccPageOffersLowestLimitFor4AndCompensationFor4And21) {
  // Format 121 uses this page too, but it gets an input video and is tested separately below.
  for (int id : {4, 21, 20, 34, 95, 102}) {
    ExportRun r;
    auto* p = r.OpenOptionPage(id, TestFolder("scc") + "/o");
    ASSERT_TRUE(p) << id;
    EXPECT_EQ(p->Controls().IsEnabled(2047), id == 4) << id;
    EXPECT_EQ(p->Controls().IsEnabled(2165), id == 4 || id == 21) << id;
    EXPECT_TRUE(p->Controls().IsEnabled(1747));
    Click(*p, 1747);
    EXPECT_TRUE(r.sheet.Finish());
    EXPECT_EQ(r.o.SccUseSemicolonForFrames, 1) << id;
  }
  // The burn-in export: H.264 with its bit rate; a stored rate of 0 is refused on Finish.
  ExportRun b;
  b.o.BurnSubsTarnelBitRate = 0;
  b.o.BurnSubsTarnelCodec = 1;
  b.o.UseVideoOptionsFileName = 0;
  // The steps are written out here because OpenOptionPage types no input file, and this export is
  // given one in 1268.
  b.Start();
  Click(b.First(), 1370);
  ASSERT_TRUE(Choose(b.First(), 1261, 121));
  Type(b.First(), 1262, TestFolder("burn") + "/o.mov");
  Type(b.First(), 1268, "/tmp/in.mov");
  ASSERT_TRUE(b.sheet.Next());
  CWizardPageRules* p = b.sheet.Current();
  EXPECT_EQ(p->Caption(), "Burn Subtitles");
  EXPECT_EQ(p->Controls().Text(2231), "H.264");
  // The stored 0 is shown as it is. It is not corrected on loading, and Finish then insists on a
  // rate from 1 to 15000.
  EXPECT_EQ(p->Controls().Text(2234), "0");
  EXPECT_FALSE(b.sheet.Finish());
  EXPECT_EQ(b.host.messages.back(), "Please enter an integer between 1 and 15000.");
}

TEST(ExportPages, EbuStlListsAndUnknownStoredCode) {
  EXPECT_EQ(EbuStlLanguageCount(), 103);
  EXPECT_EQ(EbuStlCountryCount(), 228);
  ExportRun r;
  r.o.EbuStlSettings.LC = 0x30;  // not a code of the list
  auto* p = r.OpenOptionPage(76, TestFolder("stl") + "/s.stl");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Controls().GetCount(1973), 103);
  EXPECT_EQ(p->Controls().GetCount(1975), 228);
  // A code without an entry leaves the language list with no selection. It must not fall on the
  // first entry, since that would change the setting without the operator knowing.
  EXPECT_EQ(p->Controls().GetCurSel(1973), -1);
  EXPECT_EQ(p->Controls().Text(1964), "Multilingual - Code Page 850");
  EXPECT_FALSE(p->Controls().IsEnabled(2010));
  Click(*p, 1979);
  EXPECT_TRUE(p->Controls().IsEnabled(2010));
  // The country code is packed as three letters from the top byte down, with the lowest byte 0: A,
  // B and W are 0x41, 0x42 and 0x57, which gives 0x41425700. The mask makes all 32 bits count in
  // the comparison.
  ASSERT_TRUE(Choose(*p, 1975, static_cast<int>(('A' << 24) | ('B' << 16) | ('W' << 8)), 0xFFFFFFFF));;
  EXPECT_TRUE(r.sheet.Finish());
  // The unknown code survives Finish, because nothing was selected in its place.
  EXPECT_EQ(r.o.EbuStlSettings.LC, 0x30);
  EXPECT_EQ(r.o.EbuStlSettings.DSC, 1);
  EXPECT_EQ(r.o.EbuStlSettings.CO, 0x41425700u);
  // Titles of more than 31 characters are refused.
  Type(*p, 1962, std::string(32, 'x'));
  EXPECT_FALSE(r.sheet.Finish());
}

TEST(ExportPages, NleTypeSetsRowsAndCustomTypeOpensItsDialog) {
  ExportRun r;
  auto* p = r.OpenOptionPage(38, TestFolder("nle") + "/o.avi");
  ASSERT_TRUE(p);
  // A built-in type fills the row edits with its own numbers and locks them, so they cannot drift
  // away from the type.
  ASSERT_TRUE(Choose(*p, 1608, 4));  // Avid ABVB
  EXPECT_EQ(p->Controls().Text(1496), "0");
  EXPECT_EQ(p->Controls().Text(1497), "482");
  EXPECT_EQ(p->Controls().Text(1498), "35");
  EXPECT_EQ(p->Controls().Check(1601), 1);
  EXPECT_FALSE(p->Controls().IsEnabled(1496));
  // The custom type stored: its dialog opens when the page is first shown; OK with changes reaches the
  // settings at once.
  ExportRun c;
  c.o.CurrentNleType = 0;
  // Plays the operator in the dialog: changes one row and confirms. It has to be in place before
  // the page opens, since the dialog runs during that step.
  c.host.onMyNle = [](CMyNleDlgRules& d) {
    d.m_nPrimaryRow = 7;
    return IDOK;
  };
  auto* q = c.OpenOptionPage(37, TestFolder("nle2") + "/o.mov");
  ASSERT_TRUE(q);
  EXPECT_EQ(c.host.nMyNleRuns, 1);
  EXPECT_EQ(q->Controls().Text(1496), "7");
  // Checked before Finish is called. For format 37 the value goes to the QuickTime set of custom
  // rows.
  EXPECT_EQ(c.cfg.m_MyNleQtPrimaryRow, 7);
}

TEST(ExportPages, TeletextNumbersAndTheirChecks) {
  // The second argument is the largest number of digits. An empty or overlong text gives -1, and a
  // character that is not a digit gives -2.
  EXPECT_EQ(ParseTeletextNumber("888", 3), 888);
  EXPECT_EQ(ParseTeletextNumber("8888", 3), -1);
  EXPECT_EQ(ParseTeletextNumber("", 3), -1);
  EXPECT_EQ(ParseTeletextNumber("8a8", 3), -2);
  // Zero switches one of the two lines off, so 0 with 335 is accepted while 0 with 0 is not. 23 is
  // the first value above the range of F1. An empty message marks the input that must pass.
  struct Case {
    std::string page, f1, f2, message;
  } cases[] = {
      {"888", "0", "335", ""},
      {"888", "0", "0", "Error! Invalid VBI Lines.\nF1 and F2 cannot both be 0,\none of them must be non-zero.\n"},
      {"8a8", "0", "335", "Error! Invalid Teletext Subtitle Page.\nThe valid range is 100 to 899."},
      {"888", "23", "335", "Error! Invalid VBI Line F1.\nThe valid range is 7 to 22,\nor zero to disable.\n"},
  };
  // The same numbers are asked for on two different pages, each with its own control ids, and both
  // must apply the same checks.
  for (int id : {106, 100}) {
    for (const Case& k : cases) {
      ExportRun r;
      auto* p = r.OpenOptionPage(id, TestFolder("ttx") + "/o");
      ASSERT_TRUE(p);
      const int page = id == 106 ? 2070 : 2030, f1 = id == 106 ? 2073 : 2031, f2 = id == 106 ? 2077 : 2032;
      Type(*p, page, k.page);
      Type(*p, f1, k.f1);
      Type(*p, f2, k.f2);
      EXPECT_EQ(r.sheet.Finish(), k.message.empty()) << id << " " << k.page;
      if (!k.message.empty()) {
        EXPECT_EQ(r.host.messages.back(), k.message);
      }
      if (k.message.empty()) {
        EXPECT_EQ(r.o.TeletextVbiLineF2, 335);
      }
    }
  }
}

TEST(ExportPages, KwvEndIsFiveSecondsAfterTheLastCaption) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(TC_MODE_PAL);
  doc.SetStartTimeText(1, "00:00:10:00");
  // The latest caption is put into another program, and then the first program is made current
  // again. An end taken from the current program alone would be 00:00:15:00.
  doc.SetCurrentProgram(3);
  doc.SetStartTimeText(1, "00:01:00:00");
  doc.SetCurrentProgram(0);
  ExportRun r;
  // Taken after the captions are entered, and before the page is opened, because the page reads
  // these facts and not the document.
  r.env.doc = WizardDocFacts::FromDocument(&doc);
  auto* p = r.OpenOptionPage(69, TestFolder("kwv") + "/k.kwv");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Controls().Text(1708), "00:00:10:00");
  EXPECT_EQ(p->Controls().Text(1709), "00:01:05:00");  // 125 frames at 25 fps, over all programs
  EXPECT_EQ(p->Controls().Text(1713), "25 fps");
  EXPECT_EQ(p->Controls().Text(1714), "PAL (25 fps)");
}

TEST(ExportPages, SmpteTtNetflixSubtitlesAt24FpsWithFixedFontSize) {
  ExportRun r;
  auto* p = r.OpenOptionPage(97, TestFolder("tt") + "/t.xml");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Controls().Text(1887), "24 fps");
  // The font size is fixed for this format. Its edit is greyed, and Finish stores 100.
  EXPECT_FALSE(p->Controls().IsEnabled(1878));
  EXPECT_FALSE(p->Controls().IsEnabled(1815));
  EXPECT_TRUE(r.sheet.Finish());
  // The stored value is an index of a frame rate, not the rate: 3 goes with the 24 fps shown
  // above.
  EXPECT_EQ(r.o.ExportFrameRate, 3);
  EXPECT_EQ(r.web.NetflixTtFontSize, 100);
  // Format 75 shares the page but leaves these controls to the operator, so the size can be typed
  // and has to be checked: 201 is refused.
  ExportRun s;
  auto* q = s.OpenOptionPage(75, TestFolder("tt2") + "/t.xml");
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->Controls().IsEnabled(1790));
  Click(*q, 1815);
  EXPECT_TRUE(q->Controls().IsEnabled(1790));
  Type(*q, 1878, "201");
  EXPECT_FALSE(s.sheet.Finish());
}

TEST(ExportPages, MpegPageRefusesAnEmptyVideoIdOnlyWithTheMultiplexer) {
  ExportRun r;
  auto* p = r.OpenOptionPage(51, TestFolder("mpeg") + "/o.mpg");
  ASSERT_TRUE(p);
  // The ids are still empty at this point, and that is accepted as long as the multiplexer is off.
  EXPECT_TRUE(r.sheet.Finish());  // the transport stream off: no check
  Click(*p, 1803);
  Click(*p, 1860);  // MPEG ID off: the ids are needed
  EXPECT_TRUE(p->Controls().IsEnabled(1804));
  EXPECT_FALSE(r.sheet.Finish());
  EXPECT_EQ(r.host.messages.back(), "An invalid Video ID was entered.\n\nEnter a valid Video ID.");
  // Both ids are given now. They are kept as the text that was typed, not as numbers.
  Type(*p, 1804, "0x1E1");
  Type(*p, 1805, "0x1E2");
  EXPECT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.o.UseManzanita, 1);
  EXPECT_EQ(r.o.ManzanitaVideoID, "0x1E1");
}

TEST(ExportPages, Page720x512EnablesByFormat) {
  // Format 79 uses neither of the two controls, while 109 below opens the title edit 2052.
  ExportRun r;
  auto* p = r.OpenOptionPage(79, TestFolder("720") + "/o.mpg");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Controls().IsEnabled(1753));
  EXPECT_FALSE(p->Controls().IsEnabled(2052));
  ExportRun d;
  d.Start();
  Click(d.First(), 1370);
  ASSERT_TRUE(Choose(d.First(), 1261, 109));
  Type(d.First(), 1262, TestFolder("dlp") + "/o.xml");
  ASSERT_TRUE(d.sheet.Next());
  CWizardPageRules* q = d.sheet.Current();
  EXPECT_FALSE(q->Controls().IsEnabled(1756));
  EXPECT_TRUE(q->Controls().IsEnabled(2052));
  Type(*q, 2052, "Reel title");
  EXPECT_TRUE(d.sheet.Finish());
  EXPECT_EQ(d.o.DlpMovieTitle, "Reel title");
}

TEST(ExportPages, CancelKeepsWhatEarlierPagesWrote) {
  ExportRun r;
  auto* p = r.OpenOptionPage(13, TestFolder("cancel") + "/t");
  ASSERT_TRUE(p);
  EXPECT_EQ(r.o.ExportFileType, 13);
  // The first page stored its choice when Next was pressed, straight into the caller's options.
  // Cancel does not take that back.
  r.sheet.Cancel();
  EXPECT_EQ(r.o.ExportFileType, 13);
  EXPECT_FALSE(r.o.ExportFile.empty());
}

TEST(ExportWizard, WebVttCueSettingsTextSaysWhatTheCheckBoxDoes) {
  ExportRun r;
  CWizardPageRules* p = r.OpenOptionPage(91, TestFolder("vtt-cues") + "/out.vtt");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Controls().Check(1976), 0);
  EXPECT_EQ(p->Controls().Text(2012).find("text only"), std::string::npos) << p->Controls().Text(2012);
  // The explanation in 2012 follows the check box at once, so its text is read before and after
  // the click.
  Click(*p, 1976);
  EXPECT_EQ(p->Controls().Check(1976), 1);
  EXPECT_NE(p->Controls().Text(2012).find("times and text only"), std::string::npos);
  ASSERT_TRUE(r.sheet.Finish());
  EXPECT_EQ(r.o.OmitCueSettings, 1);
}
