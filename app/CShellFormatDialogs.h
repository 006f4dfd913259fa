// The shell's dialogs that readers and writers show outside batch mode (document/FormatContext.h).
#pragma once

#include <functional>

#include "document/FormatContext.h"

class QWidget;

class CShellFormatDialogs final : public IFormatDialogs {
public:
  // pParent: the window the dialogs are modal over (null: none).
  explicit CShellFormatDialogs(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}
  bool ChooseTimeCodeMode(TimeCodeModeChoice& choice) override;
  bool ChooseVideoCompressor(const std::vector<std::string>& names, int& nIndex) override;
  void ChooseAfd(AfdChoice& choice) override;
  bool ChooseStartTimeCode(const std::string& strFileTime, const std::string& strSettingsTime, int nMode,
                           std::string& strStart) override;

private:
  QWidget* Parent() const { return m_parent ? m_parent() : nullptr; }
  std::function<QWidget*()> m_parent;
};
