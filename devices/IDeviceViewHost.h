// What the main view offers its device commands and its playout display: the grid's sender, the current
// row, the preview, the pop-up preview, the video control, the status blink and the refreshes. Every
// answer has a default, so a view without a grid, a preview or a video control still runs the commands.
#pragma once

class CGridCaptionSender;
class CQuilloDoc;
class ICaptionKeyer;

class IDeviceViewHost {
public:
  virtual ~IDeviceViewHost() = default;
  virtual CQuilloDoc* Document() { return nullptr; }
  // The grid's sender of caption lines; null while the view has no grid.
  virtual CGridCaptionSender* GridSender() { return nullptr; }
  // The grid's end-of-caption flag: Send then only closes the caption already on the device.
  virtual bool GridEndOfCaption() const { return false; }
  virtual int CurrentRow() const { return 1; }
  virtual void SetGridCurrentCell(int nRow, int nColumn) {}
  virtual void LoadCurrentRowText(bool bRefresh) {}
  virtual bool IsBusy() const { return false; }
  virtual bool IsLive() const { return false; }
  // After the caption/subtitle switch changed the device kind: the accelerators, the pop-up preview, all
  // views and the grid's current-row notice.
  virtual void OnDeviceKindChanged() {}

  // The preview: the current row drawn again (bFresh: as a new caption) and shown.
  virtual void UpdateCurrentRowDisplay(bool bFresh) {}
  virtual void RefreshPreview() {}
  virtual void UpdateAllViews() {}
  // The pop-up preview window (keyer playout): shown in a mode, hidden giving its place and size.
  virtual void ShowPopupPreview(int nMode) {}
  virtual void HidePopupPreview(int& nX, int& nY, int& nWidth, int& nHeight) {}
  virtual void StartStatusBlink() {}
  virtual void StopStatusBlink() {}

  // The video control: present at all; active (a movie open, playing or a capture preview running).
  virtual bool HasVideoControl() const { return false; }
  virtual bool IsVideoControlActive() const { return false; }
  virtual void CloseVideoControl() {}
  // The document's movie opened in the control when it can be; FALSE when it cannot.
  virtual bool SyncMovieWithDocument() { return false; }
  virtual bool IsMovieOpen() const { return false; }
  virtual bool IsMoviePlaying() const { return false; }
  virtual void StopMovie() {}

  // The keyer of device types 18 and 31; null without one.
  virtual ICaptionKeyer* Keyer() { return nullptr; }
};
