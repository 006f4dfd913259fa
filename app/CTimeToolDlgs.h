// The dialogs of the document's time tools: "Non-Linear Shrink Timecode" and "Sort Captions/Subtitles by
// Time Code".
#pragma once

#include <functional>
#include <string>

class QWidget;

class CNonLinearShrinkDlg {
public:
  // Edits the anchor list (one "OLD=NEW" pair of time codes a line). OK hands the text to `apply`, which
  // answers an empty text when it took it, else the reason shown while the dialog stays open. TRUE after
  // the list was applied.
  static bool Edit(QWidget* pParent, std::string& strAnchors,
                   const std::function<std::string(const std::string&)>& apply);
};
