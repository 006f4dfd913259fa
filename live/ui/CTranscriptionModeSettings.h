// "Transcription Edit Mode Settings": the video loop's start and end offsets (0 to 5000 ms) and automatic
// play and pause, stored in the settings object on OK.
#pragma once

#include "ui/core/Resources.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

inline constexpr int IDD_TRANSCRIPTION_MODE_SETTINGS = 427;

class CTranscriptionModeSettings : public CDialog {
public:
  explicit CTranscriptionModeSettings(QWidget* pParent = nullptr) : CDialog(IDD_TRANSCRIPTION_MODE_SETTINGS, pParent) {}
  static bool Run(CConfiguration& cfg, QWidget* pParent = nullptr);

  int m_nStartOffset = 250;
  int m_nEndOffset = 250;
  int m_bAutoPlayPause = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override {
    DDX_Text(dx, IDC_TRANSCRIBE_LOOP_START_EDIT, m_nStartOffset);
    DDV_MinMaxInt(dx, IDC_TRANSCRIBE_LOOP_START_EDIT, m_nStartOffset, 0, 5000);
    DDX_Text(dx, IDC_TRANSCRIBE_LOOP_END_EDIT, m_nEndOffset);
    DDV_MinMaxInt(dx, IDC_TRANSCRIBE_LOOP_END_EDIT, m_nEndOffset, 0, 5000);
    DDX_Check(dx, IDC_TRANSCRIBE_AUTO_PLAY_CHECK, m_bAutoPlayPause);
  }
};
