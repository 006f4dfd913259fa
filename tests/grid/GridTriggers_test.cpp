// Trigger editing in the grid: the WebTV link with its questions, the three deletes, the rating shortcuts
// and their update rules, each command one undo step.
#include <gtest/gtest.h>

#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "tests/grid/GridTestUtil.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs the grid core's trigger commands without a window and checks the document, the questions
// asked and the undo history after them. The fixture gives the grid its own host, so a question or
// a link dialog is answered from public fields inside the command itself; a test must therefore
// set those fields before the call. The host also keeps what it was shown, for checks afterwards.
// Tests prepare rows directly in the document, select them, run a command, read the rows back,
// then undo and expect the former words.
struct TriggerHost : RecordingHost {
  ReportAnswer answer = ReportAnswer::Yes;
  std::u16string newLink = u"http://example.test/show";
  std::u16string shownLink;
  std::string shownStart, shownStop;
  int nEdits = 0;
  ReportAnswer ShowMessage(const std::string& t, ReportButtons, ReportIcon) override {
    boxes.push_back(t);
    return answer;
  }
  // The link goes in and out through the same reference, so the incoming text has to be copied
  // before it is overwritten. Returning true stands for OK.
  bool EditWebTVLink(std::u16string& link, const std::string& start, const std::string& stop) override {
    ++nEdits;
    shownLink = link;
    shownStart = start;
    shownStop = stop;
    link = newLink;
    return true;
  }
};

struct TriggerFixture : GridFixture {
  TriggerHost th;
  // The base class is built before this body runs, so the grid exists when it takes the host. The
  // grid gets a bare pointer to a member, so a fixture has to stay where it was built.
  TriggerFixture() { grid.SetHost(&th); }
  // The word starts at 0, so a getter that leaves it alone reads the same as a row without a link.
  uint16_t Link(int r) {
    uint16_t w = 0;
    doc.GetWebTVLink(r, w);
    return w;
  }
  uint16_t VChip(int r) {
    uint16_t w = 0;
    doc.GetVChipTrigger(r, w);
    return w;
  }
  // Takes plain ints so that table columns and enum constants fit without casts at the call;
  // values must fit in 16 bits.
  void Rate(int r, int system, int tv) {
    doc.SetVChipRatingSystem(r, static_cast<uint16_t>(system));
    doc.SetVChipTVRating(r, static_cast<uint16_t>(tv));
  }
};

TEST(GridTriggers, WebTVLinkQuestionsTable) {
  // Links of rows 2 to 4 (0 none, else the link's number), the question asked ("" none).
  struct {
    // These are positions in the ids array below, not link ids: 1, 0, 2 gives row 2 the first
    // link, row 3 none and row 4 the second.
    int links[3];
    const char* question;
  } cases[] = {
      {{1, 1, 1}, ""},
      {{1, 2, 1}, "multiple WebTV Links"},
      {{1, 0, 1}, "mixed with blank rows"},
      {{1, 0, 2}, "multiple WebTV Links"},  // both: the multiple question
      {{0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the boxes, link ids and undo steps of one case out of the
    // next.
    TriggerFixture f;
    CWebTVTriggerList& list = *f.doc.GetWebTVTriggerList();
    // Entry 0 stays 0 and stands for no link, so the same lookup serves blank rows when they are
    // set and when they are compared after the undo.
    uint16_t ids[3] = {0, 0, 0};
    ASSERT_TRUE(list.FindOrAdd(u"http://one.test/", ids[1]));
    ASSERT_TRUE(list.FindOrAdd(u"http://two.test/", ids[2]));
    for (int i = 0; i < 3; ++i) f.doc.SetWebTVLink(2 + i, ids[c.links[i]]);
    f.grid.SelectRows(2, 4);
    // The host answers Yes unless told otherwise, so the edit goes on even in the cases that ask a
    // question.
    ASSERT_TRUE(f.grid.EditWebTVLink());
    if (*c.question) {
      ASSERT_EQ(f.th.boxes.size(), 1u);
      EXPECT_NE(f.th.boxes[0].find(c.question), std::string::npos) << f.th.boxes[0];
    } else {
      EXPECT_TRUE(f.th.boxes.empty());
    }
    // The dialog starts from the link of the first selected row: with links 1, 2, 1 it shows the
    // first link although row 3 has another.
    EXPECT_EQ(f.th.shownLink, c.links[0] ? u"http://one.test/" : u"");
    EXPECT_EQ(f.th.shownStart, f.doc.GetRow(2)->m_strStartTime);
    const uint16_t id = f.Link(2);
    EXPECT_NE(id, 0);
    EXPECT_EQ(list.GetLinkText(id), u"http://example.test/show");
    EXPECT_EQ(f.Link(3), id);
    EXPECT_EQ(f.Link(4), id);
    // One undo step gives every row its link back.
    EXPECT_TRUE(f.grid.Undo());
    // Blank rows count too: with 1, 0, 1 row 3 must return to 0 and not keep the new id.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Link(2 + i), ids[c.links[i]]);
  }
  // No to the question changes nothing and opens no dialog.
  TriggerFixture f;
  uint16_t a = 0, b = 0;
  f.doc.GetWebTVTriggerList()->FindOrAdd(u"http://one.test/", a);
  f.doc.GetWebTVTriggerList()->FindOrAdd(u"http://two.test/", b);
  f.doc.SetWebTVLink(2, a);
  f.doc.SetWebTVLink(3, b);
  f.th.answer = ReportAnswer::No;
  // The two rows hold different links, so the question is sure to come up; with equal links the
  // answer No would never be used.
  f.grid.SelectRows(2, 3);
  EXPECT_FALSE(f.grid.EditWebTVLink());
  EXPECT_EQ(f.th.nEdits, 0);
  EXPECT_EQ(f.Link(3), b);
}

TEST(GridTriggers, DeletesTakeOnlyTheirKindAndUndoInOneStep) {
  TriggerFixture f;
  uint16_t link = 0;
  f.doc.GetWebTVTriggerList()->FindOrAdd(u"http://one.test/", link);
  // Both rows get all three kinds of trigger, so a delete that takes too much shows up in the
  // kinds that should remain.
  for (int r = 2; r <= 3; ++r) {
    f.doc.SetWebTVLink(r, link);
    // The line break separates two trigger numbers, which is why two entries are expected when the
    // row is read.
    f.doc.SetWinkTriggersText(r, u"3\r\n5");
    f.Rate(r, kVChipUsTv, 4);
  }
  f.grid.SelectRows(2, 3);
  // Moving the current cell within the selection must not shrink it: the deletes below still reach
  // row 3.
  f.grid.MoveCurrentCell(2, COL_TEXT);
  EXPECT_TRUE(f.grid.CanDeleteVChipRating());
  EXPECT_TRUE(f.grid.CanDeleteWinkTriggers());
  EXPECT_TRUE(f.grid.CanDeleteWebTVLink());
  f.grid.DeleteVChipRating();
  EXPECT_EQ(f.VChip(2), 0);
  EXPECT_EQ(f.VChip(3), 0);
  std::vector<uint16_t> wink;
  EXPECT_TRUE(f.doc.GetWinkTriggers(2, wink));
  EXPECT_EQ(wink.size(), 2u);
  EXPECT_FALSE(f.grid.CanDeleteVChipRating());
  f.grid.DeleteWinkTriggers();
  // The vector is reused, so it is emptied before each further read; otherwise entries of an
  // earlier read could be counted.
  wink.clear();
  f.doc.GetWinkTriggers(3, wink);
  EXPECT_TRUE(wink.empty());
  EXPECT_EQ(f.Link(3), link);
  f.grid.DeleteWebTVLink();
  EXPECT_EQ(f.Link(2), 0);
  // Three undo steps, newest first.
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Link(2), link);
  EXPECT_EQ(f.Link(3), link);
  ASSERT_TRUE(f.grid.Undo());
  wink.clear();
  f.doc.GetWinkTriggers(3, wink);
  EXPECT_EQ(wink.size(), 2u);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_NE(f.VChip(2), 0);
  EXPECT_NE(f.VChip(3), 0);
  // A busy document allows no delete.
  f.doc.m_bBusy = true;
  EXPECT_FALSE(f.grid.CanDeleteWebTVLink());
}

TEST(GridTriggers, ContentFlagRulesTable) {
  // US TV rating -> which of V, A, S, D are enabled.
  struct {
    int tv;
    // The letters map to commands as checked below: v is violence, a language, s sex and d dialog.
    // Rating 6, for instance, allows the first three but not dialog.
    bool v, a, s, d;
  } cases[] = {{1, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 1, 1, 1, 1},
               {5, 1, 1, 1, 1}, {6, 1, 1, 1, 0}, {0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    TriggerFixture f;
    f.Rate(2, kVChipUsTv, c.tv);
    // The update rules take no row, so the rated row has to be made current before they are asked.
    f.grid.MoveCurrentCell(2, COL_TEXT);
    EXPECT_EQ(f.grid.OnUpdateContentFlag(ID_VCHIP_FLAG_VIOLENCE).bEnable, c.v) << c.tv;
    EXPECT_EQ(f.grid.OnUpdateContentFlag(ID_VCHIP_FLAG_LANGUAGE).bEnable, c.a) << c.tv;
    EXPECT_EQ(f.grid.OnUpdateContentFlag(ID_VCHIP_FLAG_SEX).bEnable, c.s) << c.tv;
    EXPECT_EQ(f.grid.OnUpdateContentFlag(ID_VCHIP_FLAG_DIALOG).bEnable, c.d) << c.tv;
  }
  // Another system: all four disabled; a subtitle device or a busy document: everything disabled.
  TriggerFixture f;
  f.Rate(2, kVChipUsTv, 4);
  // TV rating 4 enables all four flags in the table above, so changing the system alone is what
  // turns them off here.
  f.doc.SetVChipRatingSystem(2, kVChipMpaa);
  f.grid.MoveCurrentCell(2, COL_TEXT);
  // Walks the command ids by number, which covers the four flags as long as they stay consecutive
  // with these two at the ends.
  for (int id = ID_VCHIP_FLAG_LANGUAGE; id <= ID_VCHIP_FLAG_DIALOG; ++id)
    EXPECT_FALSE(f.grid.OnUpdateContentFlag(id).bEnable);
  EXPECT_TRUE(f.grid.OnUpdateRatingSystem(ID_VCHIP_SYSTEM_MPAA).bCheck);
  EXPECT_TRUE(f.grid.OnUpdateRating(ID_VCHIP_MPAA_G).bEnable);       // an MPAA value
  EXPECT_FALSE(f.grid.OnUpdateRating(ID_VCHIP_US_TV_TV_Y).bEnable);  // a TV value
  f.doc.m_bBusy = true;
  EXPECT_FALSE(f.grid.OnUpdateRatingSystem(ID_VCHIP_SYSTEM_MPAA).bEnable);
}

TEST(GridTriggers, RatingShortcutsSkipRowsWithoutRatingAndUndoInOneStep) {
  TriggerFixture f;
  // Row 3, between the two rated rows, stays without a rating; the selection spans all three, so
  // skipping it can be seen.
  f.Rate(2, kVChipUsTv, 2);
  f.Rate(4, kVChipUsTv, 3);
  f.grid.SelectRows(2, 4);
  f.grid.SetRating(ID_VCHIP_US_TV_TV_14);  // TV-14
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_TV), "5");
  EXPECT_EQ(f.grid.GetStoreValue(4, VALUE_VCHIP_TV), "5");
  EXPECT_EQ(f.VChip(3), 0);  // no rating: untouched
  EXPECT_TRUE(f.grid.OnUpdateRating(ID_VCHIP_US_TV_TV_14).bCheck);
  f.grid.ToggleContentFlag(ID_VCHIP_FLAG_LANGUAGE);  // [A]
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_CONTENT), "2");
  EXPECT_TRUE(f.grid.OnUpdateContentFlag(ID_VCHIP_FLAG_LANGUAGE).bCheck);
  f.grid.SetRatingSystem(ID_VCHIP_SYSTEM_CANADIAN_ENGLISH);
  EXPECT_EQ(f.grid.GetStoreValue(4, VALUE_VCHIP_SYSTEM), "2");
  EXPECT_EQ(f.VChip(3), 0);
  // Undo runs backwards through the three commands: first the system returns from 2 to 1, then the
  // content flag, then the rating.
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.grid.GetStoreValue(4, VALUE_VCHIP_SYSTEM), "1");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_CONTENT), "0");
  ASSERT_TRUE(f.grid.Undo());
  // The rows get back their different ratings 2 and 3, so the step must remember each row's own
  // word and not one common value.
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_TV), "2");
  EXPECT_EQ(f.grid.GetStoreValue(4, VALUE_VCHIP_TV), "3");
  int sys = 0, val = 0;
  // System and value come back through the references; the result tells whether the command is a
  // rating at all, so the flag command below gives false.
  EXPECT_TRUE(CFormGridCore::RatingOfCommand(ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS, sys, val));
  EXPECT_EQ(sys, kVChipCanadianFrench);
  EXPECT_EQ(val, 5);
  EXPECT_FALSE(CFormGridCore::RatingOfCommand(ID_VCHIP_FLAG_LANGUAGE, sys, val));
}

TEST(GridTriggers, ShortTriggersEditTheFirstSelectedRowInOneStep) {
  TriggerFixture f;
  CWinkTriggerList& pool = *f.doc.GetWinkTriggerList();
  CWinkTrigger a, b;
  a.m_strName = u"A";
  a.m_strText = "a";
  b.m_strName = u"B";
  b.m_strXds = "b";
  uint16_t ia = 0, ib = 0;
  ASSERT_TRUE(pool.FindOrAdd(a, ia));
  ASSERT_TRUE(pool.FindOrAdd(b, ib));
  // The text names trigger 1, and the editor is later expected to show the id of a, so a has to be
  // the first trigger added to the pool.
  f.doc.SetWinkTriggersText(2, u"1");
  f.grid.SelectRows(2, 4);
  int nCalls = 0, nRow = 0;
  std::string start, duration;
  std::vector<uint16_t> shown;
  // Plays the selection dialog: the ids are copied before they are replaced, since the vector
  // carries both the old and the new list. The new list is in reverse order, so a sorted result
  // would fail.
  auto select = [&](CWinkTriggerList& p, int r, const std::string& s, const std::string& d, std::vector<uint16_t>& ids) {
    ++nCalls;
    EXPECT_EQ(&p, &pool);
    nRow = r;
    start = s;
    duration = d;
    shown = ids;
    ids = {ib, ia};
    return true;
  };
  ASSERT_TRUE(f.grid.EditWinkTrigger(select));
  EXPECT_EQ(nCalls, 1);
  EXPECT_EQ(nRow, 2);
  EXPECT_EQ(shown, std::vector<uint16_t>{ia});
  EXPECT_EQ(start, f.doc.GetRow(2)->m_strStartTime);
  // From row 2's start to row 4's stop (row 5's start).
  CTimecode s2, s4;
  f.doc.GetStartTime(2, s2);
  f.doc.GetStopTime(4, s4);
  // The duration spans the whole selection although the triggers go to its first row.
  EXPECT_EQ(duration, (s4 - s2).GetText());
  std::vector<uint16_t> ids;
  f.doc.GetWinkTriggers(2, ids);
  EXPECT_EQ(ids, (std::vector<uint16_t>{ib, ia}));
  ids.clear();
  f.doc.GetWinkTriggers(3, ids);
  EXPECT_TRUE(ids.empty());  // only the first selected row
  EXPECT_EQ(f.grid.CurrentCol(), COL_WINK);
  // One undo step; the same list again or Cancel stores nothing.
  ASSERT_TRUE(f.grid.Undo());
  ids.clear();
  f.doc.GetWinkTriggers(2, ids);
  EXPECT_EQ(ids, std::vector<uint16_t>{ia});
  // Returns true without touching the ids; an unchanged list counts as no edit, so the command
  // reports false.
  EXPECT_FALSE(f.grid.EditWinkTrigger([](CWinkTriggerList&, int, const std::string&, const std::string&,
                                         std::vector<uint16_t>&) { return true; }));
  EXPECT_FALSE(f.grid.EditWinkTrigger([](CWinkTriggerList&, int, const std::string&, const std::string&,
                                         std::vector<uint16_t>& v) {
    // The vector is emptied and then refused, which shows that a cancelled edit is thrown away and
    // not read back.
    v.clear();
    return false;
  }));
  ids.clear();
  f.doc.GetWinkTriggers(2, ids);
  EXPECT_EQ(ids, std::vector<uint16_t>{ia});
  // An empty list clears the row, still one step.
  ASSERT_TRUE(f.grid.EditWinkTrigger([](CWinkTriggerList&, int, const std::string&, const std::string&,
                                        std::vector<uint16_t>& v) {
    v.clear();
    return true;
  }));
  ids.clear();
  f.doc.GetWinkTriggers(2, ids);
  EXPECT_TRUE(ids.empty());
  ASSERT_TRUE(f.grid.Undo());
  ids.clear();
  f.doc.GetWinkTriggers(2, ids);
  EXPECT_EQ(ids, std::vector<uint16_t>{ia});
}

TEST(GridTriggers, RatingEditQuestionsAndOneStepTable) {
  // Ratings of rows 2 to 4 (0 none, 1 TV-PG, 2 MPAA R), the question asked ("" none).
  struct {
    // The codes become words in the loop below: 1 sets TV rating 4, 2 sets MPAA rating 4, and 0
    // leaves the row alone.
    int ratings[3];
    const char* question;
  } cases[] = {
      {{1, 1, 1}, ""},
      {{1, 2, 1}, "multiple V-Chip Rating values"},
      {{1, 0, 1}, "mixed with blank rows"},
      {{0, 1, 2}, "multiple V-Chip Rating values"},
      {{0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    TriggerFixture f;
    for (int i = 0; i < 3; ++i) {
      if (c.ratings[i] == 1) f.Rate(2 + i, kVChipUsTv, 4);
      if (c.ratings[i] == 2) {
        f.doc.SetVChipRatingSystem(2 + i, kVChipMpaa);
        f.doc.SetVChipMpaaRating(2 + i, 4);
      }
    }
    uint16_t before[3];
    for (int i = 0; i < 3; ++i) before[i] = f.VChip(2 + i);
    // Gives the middle row a trigger of another kind, so an edit that rewrote more than the rating
    // would be noticed.
    f.doc.SetWinkTriggersText(3, u"7");
    f.grid.SelectRows(2, 4);
    CVChipTrigger shown;
    std::string shownStart;
    ASSERT_TRUE(f.grid.EditVChipRating(
        [&](const CVChipTriggerList&, CVChipTrigger& t, const std::string& start, const std::string&) {
          shown = t;
          shownStart = start;
          // Resetting the trigger first clears the rating that was shown, so just the Canadian
          // English fields set next are filled.
          t = CVChipTrigger();
          t.m_nRatingSystem = kVChipCanadianEnglish;
          t.m_nCanEngRating = 5;
          return true;
        }));
    if (*c.question) {
      ASSERT_EQ(f.th.boxes.size(), 1u);
      EXPECT_NE(f.th.boxes[0].find(c.question), std::string::npos) << f.th.boxes[0];
    } else {
      EXPECT_TRUE(f.th.boxes.empty());
    }
    // The rating shown is the first row's that has one (a default rating when none has).
    const int first = c.ratings[0] ? c.ratings[0] : c.ratings[1] ? c.ratings[1] : c.ratings[2];
    EXPECT_EQ(shown.m_nRatingSystem, first == 2 ? kVChipMpaa : kVChipUsTv);
    EXPECT_EQ(shown.m_nTVRating, first == 1 ? 4 : 0);
    EXPECT_EQ(shownStart, f.doc.GetRow(2)->m_strStartTime);
    const uint16_t id = f.VChip(2);
    ASSERT_NE(id, 0);
    EXPECT_EQ(f.VChip(3), id);
    EXPECT_EQ(f.VChip(4), id);
    EXPECT_EQ(f.doc.GetVChipTriggerList()->FindById(id)->m_nCanEngRating, 5);
    std::vector<uint16_t> wink;
    f.doc.GetWinkTriggers(3, wink);
    EXPECT_EQ(wink, std::vector<uint16_t>{7});  // the Wink triggers stay
    ASSERT_TRUE(f.grid.Undo());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.VChip(2 + i), before[i]);
  }
  // No to the question, or Cancel in the editor, changes nothing.
  TriggerFixture f;
  f.Rate(2, kVChipUsTv, 4);
  // A rated row beside a blank one brings up the question, so the answer No is put to use.
  f.grid.SelectRows(2, 3);
  f.th.answer = ReportAnswer::No;
  int nEdits = 0;
  // Changes the rating before it returns false; the value 4 read at the end shows that the change
  // went no further than the editor's copy.
  auto edit = [&](const CVChipTriggerList&, CVChipTrigger& t, const std::string&, const std::string&) {
    ++nEdits;
    t.m_nTVRating = 6;
    return false;
  };
  EXPECT_FALSE(f.grid.EditVChipRating(edit));
  EXPECT_EQ(nEdits, 0);
  f.th.answer = ReportAnswer::Yes;
  EXPECT_FALSE(f.grid.EditVChipRating(edit));
  EXPECT_EQ(nEdits, 1);
  EXPECT_EQ(f.VChip(3), 0);
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_TV), "4");
  // Nothing to undo: neither refused edit left a step, nor did the rating set directly in the
  // document.
  EXPECT_FALSE(f.grid.Undo());
}

}  // namespace
