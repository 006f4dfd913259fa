// What the document asks of the layers above it. The document may not include them (they build on it), so
// it declares these small interfaces; the application, the device facade and the video control implement
// them and hand them to the document. Without them the document does nothing beyond its own state.
#pragma once

#include <cstdint>
#include <string>

#include "document/CTimecode.h"

class CQuilloDoc;

// The application around the document: views, the video control, the settings, the device facade.
class IDocumentHost {
public:
  virtual ~IDocumentHost() = default;
  // The time-code mode changed: the video control takes the frame rate (frames per millisecond of the
  // document's video frame-rate index), the settings take the mode.
  virtual void TimeCodeModeChanged(int nMode, double dFramesPerMs) {}
  // Refresh the views after a change the grid does not see.
  virtual void RefreshViews() {}
  // The current program changed (0 to 5): the grid parameter object follows.
  virtual void CurrentProgramChanged(int nProgram) {}
  // A shot change was added or removed: the view lays out again when the waveform window shows them.
  virtual void ShotChangesChanged() {}
  // TRUE when the selected caption device can carry the HD video modes 3 to 5.
  virtual bool CaptionDeviceSupportsHd() const { return true; }
  // Shows an error box (nothing in batch mode).
  virtual void ShowError(const char* pszText) {}
  // The time code the main view's time-code reader scanned for a movie frame (double-rate movies at 50 to
  // 60 frames per second); FALSE without an active main view.
  virtual bool LookupScannedTimecode(int32_t nFrame, bool bDoubleRate, CTimecode& tc) { return false; }
  // The grid's selected rows when two or more are selected; FALSE otherwise and without a view.
  virtual bool GetSelectedRowRange(int& nFirst, int& nLast) { return false; }
  // Whether time codes read from the video file are used (kept with the view's time-code reader).
  virtual bool GetUseFileTimeCode() const { return false; }
  virtual void SetUseFileTimeCode(bool b) {}
  // The time code of the loaded video's last frame; empty without a video.
  virtual std::string GetVideoEndTimeCode() const { return {}; }
  // Transcription mode: the reading moved on; the main view may follow it.
  virtual void FollowTranscriptionTime(const CTimecode& tc) {}
};

// The caption-building operations of the codec layer that the document's callers reach through it.
class ICaptionRowFormatter {
public:
  virtual ~ICaptionRowFormatter() = default;
  // Formats rows nFirst to nLast of a program (-1 current) into the device facade's output buffer; reports
  // the display mode of the rows and whether every row of the range is blank. FALSE after a formatting error.
  virtual bool FormatRowBytes(CQuilloDoc& doc, int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank,
                              int nProgram) = 0;
};
