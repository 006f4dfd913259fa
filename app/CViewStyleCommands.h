// The main view's commands that shape how captions look: reformatting rows, the preview
// options (rendered preview, highlighted rows, blinking status, preview matching what was sent), black text
// on white in the grid and the snapping of vertical positions; and the blank-before-background-change rule
// applied to a row before a caption device preview is rendered. The view's widgets are reached through a
// host, so the tests run these rules without them.
#pragma once

class CCaptionControl;
class CConfiguration;
class CCmdUI;
class CMyCmdLineInfo;
class CQuilloDoc;
class CRichEditCtrlU;

class IViewStyleHost {
public:
  virtual ~IViewStyleHost() = default;
  virtual CConfiguration& Config() = 0;
  virtual CCaptionControl* Facade() = 0;
  virtual CQuilloDoc* Document() = 0;
  virtual bool IsLive() const = 0;
  // The grid.
  virtual void ReformatRows() {}
  virtual void EndGridEditing() {}
  virtual void ReloadGridButtonBitmaps() {}
  // The render override of the preview: -1 none, else the "DispRendered" value the preview renders with.
  virtual void SetDispRenderedOverride(int nValue) {}
  // The preview-matches-sent value the render state takes.
  virtual void SetMatchesSentOverride(bool bValue) {}
  virtual void ShowCurrentRow() {}
  virtual void RefreshPreview() {}
  virtual void UpdateAllViews() {}
  virtual void RebuildGridColumnStyles() {}
  // The AutoSync status blink.
  virtual bool IsBlinkRunning() const { return false; }
  virtual void StartBlink() {}
  virtual void StopBlink() {}
};

class CViewStyleCommands {
public:
  explicit CViewStyleCommands(IViewStyleHost& host) : m_host(host) {}

  // 32804 "&Reformat Rows...".
  void ReformatRows();
  // 32828, 33014 "Display Preview Image".
  void ToggleDisplayPreviewImage();
  // 32834, 33015 highlighting rows during AutoSync or AutoPreview.
  void ToggleHighlightRows();
  // 32835, 33016 the blinking AutoSync or AutoPreview status.
  void ToggleBlinkingStatus();
  // 32836, 33011 "Pre&view Image Matches Line(s) Sent".
  void TogglePreviewMatchesSent();
  // 33214 "Black Text on White Background".
  void ToggleBlackTextOnWhite();
  // 33221, 33222, 33223: snap all to the bottom (0), to the top (1), to the top and the bottom (2).
  void SnapAll(int nMode);

  // The update rules: the caption-device item (32828, 32834, 32835, 32836) or the subtitle-device one.
  void UpdatePreviewOption(int nId, CCmdUI& ui) const;
  void UpdateBlackTextOnWhite(CCmdUI& ui) const;

  // Before a row is rendered for a caption device: where the background colour changes within a line, a
  // blank before the change takes the new background, or a blank in the new background is put in front of
  // the character that changes it. The automatic background counts as colour index 0.
  static void SpaceBackgroundChanges(CRichEditCtrlU& text);

  // QcMode's start-up step: the command line's movie options into the document (the movie as the time
  // source with VideoFile, VideoOffset when given, the engine of VideoUseQt, VideoTimeCodeMode (1 when
  // absent) and VideoFrameRate (1 when absent)) and "EnaAutosyncPlayback" on. TRUE when the document's
  // video mode changed.
  static bool ApplyQcVideoOptions(CQuilloDoc& doc, CConfiguration& cfg, const CMyCmdLineInfo& options);
  // The video mode of the VideoMode option: 1 gives 1, 2 gives 3, 3 gives 4, 4 gives 5; absent (-1) the
  // current mode, any other value 0.
  static int QcVideoModeOf(int nOption, int nCurrent);

private:
  bool IsCaptionDevice() const;
  bool InAutoSync() const;

  IViewStyleHost& m_host;
};
