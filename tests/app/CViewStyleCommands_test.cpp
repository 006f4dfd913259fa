// The main view's caption-look commands on a host that records what the view is asked to do, and the
// blank-before-background-change rule on rich text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMyCmdLineInfo.h"
#include "app/CViewStyleCommands.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/CRichEditCtrlU.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs CViewStyleCommands against a fake view host that writes its requests into one list of
// strings, so the tests can check their order as well as their presence. The toggles change the
// configuration or the caption control and then ask the host to redraw, and the update rules are
// read through CCmdUI objects. The later tests need no host: they call static functions that space
// background changes in rich text and that carry command-line video options into the document and
// configuration.
class Host : public IViewStyleHost {
public:
  CConfiguration cfg;
  CCaptionControl cc;
  CQuilloDoc doc;
  bool live = false, blinking = false;
  std::vector<std::string> calls;

  CConfiguration& Config() override { return cfg; }
  CCaptionControl* Facade() override { return &cc; }
  CQuilloDoc* Document() override { return &doc; }
  bool IsLive() const override { return live; }
  void ReformatRows() override { calls.push_back("reformat"); }
  void EndGridEditing() override { calls.push_back("end-edit"); }
  void ReloadGridButtonBitmaps() override { calls.push_back("bitmaps"); }
  void RebuildGridColumnStyles() override { calls.push_back("styles"); }
  void SetDispRenderedOverride(int v) override { calls.push_back("override " + std::to_string(v)); }
  void SetMatchesSentOverride(bool b) override { calls.push_back(std::string("matches ") + (b ? "1" : "0")); }
  void ShowCurrentRow() override { calls.push_back("row"); }
  // Notes the setting as it is at the moment of the call, which shows whether a refresh came
  // before or after the change.
  void RefreshPreview() override {
    calls.push_back("refresh " + std::to_string(cfg.m_DispRendered));
  }
  void UpdateAllViews() override { calls.push_back("views"); }
  // Blinking is kept as a state and not in the call list, so starting and stopping it does not
  // disturb the order checks.
  bool IsBlinkRunning() const override { return blinking; }
  void StartBlink() override { blinking = true; }
  void StopBlink() override { blinking = false; }
};

TEST(ViewStyleCommands, PreviewOptionsFlipTheirSettings) {
  Host h;
  CViewStyleCommands v(h);
  h.cfg.m_DispRendered = 1;
  v.ToggleDisplayPreviewImage();
  // The first refresh still renders as before, the second with the new value.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"override 1", "refresh 1", "override -1", "refresh 0"}));
  EXPECT_EQ(h.cfg.m_DispRendered, 0);

  h.cfg.m_UpdateGridInAutoCap = 1;
  v.ToggleHighlightRows();
  EXPECT_EQ(h.cfg.m_UpdateGridInAutoCap, 0);

  // The status blink follows the setting only while AutoSync runs.
  h.cfg.m_BlinkAutoSyncStatus = 0;
  // The setting goes from 0 to 1, but AutoSync is not running, so the blink may not start.
  v.ToggleBlinkingStatus();
  EXPECT_FALSE(h.blinking);
  h.doc.m_bAutoSyncRunning = true;
  v.ToggleBlinkingStatus();  // off
  v.ToggleBlinkingStatus();  // on
  EXPECT_TRUE(h.blinking);
  v.ToggleBlinkingStatus();
  EXPECT_FALSE(h.blinking);

  // Emptied so that front and back belong to the next command alone.
  h.calls.clear();
  const bool was = h.cc.m_bImageMatchesOnSend;
  v.TogglePreviewMatchesSent();
  EXPECT_NE(h.cc.m_bImageMatchesOnSend, was);
  EXPECT_EQ(h.calls.front(), std::string("matches ") + (was ? "0" : "1"));
  // Zero because the preview image was switched off at the top of this test.
  EXPECT_EQ(h.calls.back(), "refresh 0");
}

TEST(ViewStyleCommands, UpdateRulesByDeviceKind) {
  Host h;
  CViewStyleCommands v(h);
  const bool caption = h.cc.IsCaptionDevice();
  h.cfg.m_DispRendered = 1;
  struct Case {
    int id;
    bool captionItem;
  };
  // The options come in pairs, one id for caption devices and one for subtitle devices, and only
  // the id that fits the current device is enabled.
  for (const Case c : {Case{ID_CAPTION_DISPLAY_PREVIEW_IMAGE, true}, Case{ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE, false},
                       Case{ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, true}, Case{ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW, false},
                       Case{ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, true},
                       Case{ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT, false}}) {
    CCmdUI ui(c.id);
    v.UpdatePreviewOption(c.id, ui);
    // Compared with the actual device kind, so the test holds for either kind of default device.
    EXPECT_EQ(ui.IsEnabled(), c.captionItem == caption) << c.id;
  }
  CCmdUI rendered(ID_CAPTION_DISPLAY_PREVIEW_IMAGE);
  v.UpdatePreviewOption(ID_CAPTION_DISPLAY_PREVIEW_IMAGE, rendered);
  EXPECT_EQ(rendered.GetCheck(), 1);
  // Preview-matches-sent is off while AutoSync runs.
  h.doc.m_bAutoSyncRunning = true;
  // Takes the id that fits the device, so that only AutoSync can be the reason it is disabled.
  const int id = caption ? ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT : ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT;
  CCmdUI matches(id);
  v.UpdatePreviewOption(id, matches);
  EXPECT_FALSE(matches.IsEnabled());
}

TEST(ViewStyleCommands, BlackOnWhiteSnapAndReformat) {
  Host h;
  CViewStyleCommands v(h);
  v.ToggleBlackTextOnWhite();
  EXPECT_EQ(h.cfg.m_BlackTextOnWhiteBackground, 1);
  // Cell editing ends before the bitmaps and column styles are rebuilt, and the views are updated
  // last, when the new look is complete.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"end-edit", "bitmaps", "styles", "views"}));
  CCmdUI ui(ID_BLACK_TEXT_ON_WHITE_BACKGROUND);
  v.UpdateBlackTextOnWhite(ui);
  EXPECT_EQ(ui.GetCheck(), 1);

  h.calls.clear();
  CGridRow* row = h.doc.AddRow();
  ASSERT_NE(row, nullptr);
  h.doc.SetVertPos(1, 0.5f);
  // Row 1 stands at 0.5 and has to end at 0; the views and the preview are redrawn once each,
  // after the move.
  v.SnapAll(1);
  float pos = 0;
  h.doc.GetVertPos(1, pos);
  EXPECT_EQ(pos, 0.0f);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"views", "refresh " + std::to_string(h.cfg.m_DispRendered)}));

  h.calls.clear();
  // While live, the command must do nothing at all; the same call reaches the host once live is
  // off.
  h.live = true;
  v.ReformatRows();
  EXPECT_TRUE(h.calls.empty());
  h.live = false;
  v.ReformatRows();
  EXPECT_EQ(h.calls, std::vector<std::string>{"reformat"});
}

// The text with `background` (a COLORREF, or -1 automatic) on the characters from `from`.
void Background(CRichEditCtrlU& text, long from, long to, int64_t background) {
  CHARFORMAT2W cf;
  // Limits the change to the background; other attributes of the characters stay as they are.
  cf.dwMask = CFM_BACKCOLOR;
  // The -1 for automatic needs a type wider than COLORREF, which is unsigned. With the automatic
  // flag set, the colour value is ignored.
  cf.dwEffects = background < 0 ? CFE_AUTOBACKCOLOR : 0;
  cf.crBackColor = background < 0 ? 0 : static_cast<COLORREF>(background);
  // The format goes to the selection, so the range has to be selected first; its end is exclusive.
  text.SetSel(from, to);
  text.SetSelectionCharFormat(cf);
}

// The text with each character's background index (0 automatic, digits otherwise).
std::string Shown(const CRichEditCtrlU& text) {
  std::string out;
  const std::u16string t = text.GetTextEx();
  // Narrowing each unit to a char is enough because the test texts are plain ASCII.
  for (long i = 0; i < static_cast<long>(t.size()); ++i) out += static_cast<char>(t[static_cast<size_t>(i)]);
  out += '|';
  for (long i = 0; i < static_cast<long>(t.size()); ++i) {
    const CHARFORMAT2W cf = text.GetCharFormatAt(i);
    // A COLORREF keeps red in its low byte, so 0x0000FF is red and is shown as 5. Another colour
    // would appear as 1 and fail the comparison.
    out += (cf.dwEffects & CFE_AUTOBACKCOLOR) ? '0' : cf.crBackColor == 0x0000FF ? '5' : '1';
  }
  return out;
}

TEST(ViewStyleCommands, SpaceBackgroundChanges) {
  struct Case {
    const char16_t* text;
    long redFrom, redTo;
    const char* want;
  };
  // In "abcdef" with red on 2 to 4, a red blank goes in before c and an automatic one before e,
  // giving "ab cd ef" with 00555000. With two blanks before a red b, only the nearer one turns red
  // and nothing is inserted. Red from the very first character has nothing before it to separate.
  const Case cases[] = {
      {u"ab cd", 3, 5, "ab cd|00555"},     // the separating blank takes the new background
      {u"abcd", 2, 4, "ab cd|00555"},      // a blank in the new background goes in front
      {u"ab\rcd", 3, 5, "ab\rcd|00055"},   // a line start is no change
      {u"abcdef", 2, 4, "ab cd ef|00555000"},  // and back: each change gains its blank, up to the end
      {u"a  b", 3, 4, "a  b|0055"},
      {u"ab", 0, 2, "ab|55"},
  };
  for (const Case& c : cases) {
    CRichEditCtrlU text;
    text.SetTextEx(c.text);
    // The whole text is made automatic first, so the red range is the only source of a change.
    Background(text, 0, text.GetTextLengthEx(), -1);
    Background(text, c.redFrom, c.redTo, 0x0000FF);
    CViewStyleCommands::SpaceBackgroundChanges(text);
    EXPECT_EQ(Shown(text), c.want) << Shown(text);
  }
}

}  // namespace

namespace {

TEST(ViewStyleCommands, QcVideoOptions) {
  struct Mode {
    int option, current, want;
  };
  // -1 means not given and keeps the current mode. 1 to 4 become 1, 3, 4 and 5, so mode 2 is never
  // the result here; 0 and the unknown 7 give 0.
  for (const Mode m : {Mode{-1, 4, 4}, Mode{1, 0, 1}, Mode{2, 0, 3}, Mode{3, 0, 4}, Mode{4, 0, 5}, Mode{0, 4, 0},
                       Mode{7, 4, 0}})
    EXPECT_EQ(CViewStyleCommands::QcVideoModeOf(m.option, m.current), m.want) << m.option;

  CQuilloDoc doc;
  CConfiguration cfg;
  cfg.m_EnaAutosyncPlayback = 0;
  CMyCmdLineInfo o;
  // The path arrives as UTF-8; the two bytes C3 A9 must become the single character U+00E9 in the
  // document.
  o.VideoFile = "/media/caf\xC3\xA9.mov";
  o.VideoMode = 2;
  // True reports that the video mode changed: option 2 gives mode 3.
  EXPECT_TRUE(CViewStyleCommands::ApplyQcVideoOptions(doc, cfg, o));
  EXPECT_EQ(doc.GetVideoMode(), 3);
  EXPECT_TRUE(doc.m_video.m_bMovieIsTimeSource);
  EXPECT_EQ(doc.m_video.m_strMoviePath, u"/media/caf\u00E9.mov");
  EXPECT_FALSE(doc.m_video.m_bMovieOffsetSet);
  EXPECT_FALSE(doc.m_video.m_bQuickTimeEngine);
  // With no option given, the timecode mode and the frame rate both end up as 1.
  EXPECT_EQ(doc.m_video.m_nVideoTimeCodeMode, 1);
  EXPECT_EQ(doc.m_video.m_nVideoFrameRate, 1);
  EXPECT_EQ(cfg.m_EnaAutosyncPlayback, 1);
  o.VideoOffset = "01:00:00:00";
  o.VideoUseQt = 1;
  o.VideoTimeCodeMode = 2;
  o.VideoFrameRate = 5;
  // False only says that the mode did not change; the offset, engine, timecode mode and frame rate
  // are still taken over.
  EXPECT_FALSE(CViewStyleCommands::ApplyQcVideoOptions(doc, cfg, o));  // the mode stays 3
  EXPECT_TRUE(doc.m_video.m_bMovieOffsetSet);
  EXPECT_EQ(doc.m_video.m_strMovieOffset, "01:00:00:00");
  EXPECT_TRUE(doc.m_video.m_bQuickTimeEngine);
  EXPECT_EQ(doc.m_video.m_nVideoTimeCodeMode, 2);
  EXPECT_EQ(doc.m_video.m_nVideoFrameRate, 5);
}

}  // namespace
