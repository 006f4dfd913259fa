// What the document asks of the layers above it. The document may not include them (they build on it), so
// it declares these small interfaces; the application, the device facade and the video control implement
// them and hand them to the document. Without them the document does nothing beyond its own state.
#pragma once

#include <cstdint>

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
