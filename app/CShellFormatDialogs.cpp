/*
 * Runs the modal questions that format readers and writers raise. Each method copies the caller's
 * values into a dialog or hands them to a helper. The two dialogs run here write back only after
 * OK, so a cancel returns false with the caller's values unchanged. Parent() is asked afresh for
 * each question, so the dialog opens over the window current at that moment.
 */
#include "app/CShellFormatDialogs.h"

#include "app/CAfdDlg.h"
#include "document/CTimecode.h"
#include "ui/core/Resources.h"
#include "ui/qt/CTimeCodeChoiceDlgs.h"
#include "video/ui/CVideoCompressorOptions.h"

bool CShellFormatDialogs::ChooseTimeCodeMode(TimeCodeModeChoice& choice) {
  CTimeCodeModeDlg dlg(Parent());
  dlg.m_nDocMode = choice.nDocumentMode;
  dlg.m_nDocRate = choice.nCurrentRateIndex;
  dlg.m_nFileRate = choice.nFileRateIndex;
  dlg.m_nFileDrop = choice.nFileDropMode;
  dlg.m_nImportMode = choice.nProposedMode;
  dlg.m_nImportRate = choice.nProposedRateIndex;
  dlg.m_bConvert = choice.bConvert;
  dlg.m_nConvertMode = choice.nConversion;
  if (dlg.DoModal() != IDOK) return false;
  // The proposal stays as it came in and the answer goes into separate chosen fields, while
  // bConvert and nConversion serve as both input and output.
  choice.nChosenMode = dlg.m_nImportMode;
  choice.nChosenRateIndex = dlg.m_nImportRate;
  choice.bConvert = dlg.m_bConvert;
  choice.nConversion = dlg.m_nConvertMode;
  return true;
}

bool CShellFormatDialogs::ChooseVideoCompressor(const std::vector<std::string>& names, int& nIndex) {
  return ShowVideoCompressorOptions(Parent(), names, nIndex);
}

void CShellFormatDialogs::ChooseAfd(AfdChoice& choice) { CAfdDlg::ChooseAfd(choice, Parent()); }

bool CShellFormatDialogs::ChooseStartTimeCode(const std::string& strFileTime, const std::string& strSettingsTime,
                                              int nMode, std::string& strStart) {
  CTimeCodeOffsetDlg dlg(Parent());
  dlg.m_bHaveFileTime = !strFileTime.empty();
  dlg.m_strFileTime = strFileTime;
  dlg.m_bHaveSettingsTime = !strSettingsTime.empty();
  dlg.m_strSettingsTime = strSettingsTime;
  // The dialog gets the check as a function bound to nMode, so it needs no knowledge of the
  // time-code mode itself.
  dlg.m_checkTimecode = [nMode](const std::string& t) { return CTimecode::IsValidText(t, nMode); };
  if (dlg.DoModal() != IDOK) return false;
  // OK without a chosen time still returns true and leaves strStart as the caller set it.
  if (dlg.m_bChosen) strStart = dlg.m_strStartTime;
  return true;
}
