// Message boxes of the interactive face, and a hook through which tests (and the offscreen screenshots)
// answer them without a person: with a hook installed no box is shown at all.
#pragma once

#include <functional>
#include <string>

#include "platform/Reporter.h"

class QWidget;

struct MessageBoxRequest {
  std::string strText;
  std::string strCaption;
  ReportButtons buttons = ReportButtons::Ok;
  ReportIcon icon = ReportIcon::None;
};

// The hook answers with a button id (IDOK, IDYES ...); it receives every box while installed.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);
bool HasMessageBoxHook();

// Shows a modal box; returns the button id pressed (IDCANCEL when the box was closed).
int ShowMessageBox(QWidget* pParent, const std::string& strText, ReportButtons buttons = ReportButtons::Ok,
                   ReportIcon icon = ReportIcon::None, const std::string& strCaption = "Quillora");
ReportAnswer ButtonIdToAnswer(int nId);
