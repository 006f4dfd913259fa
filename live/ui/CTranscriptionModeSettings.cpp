// The transcription edit mode settings window.
#include "live/ui/CTranscriptionModeSettings.h"

#include "document/CConfiguration.h"

// The dialog edits copies, and anything but IDOK returns false with cfg unchanged.
bool CTranscriptionModeSettings::Run(CConfiguration& cfg, QWidget* pParent) {
  CTranscriptionModeSettings dlg(pParent);
  dlg.m_nStartOffset = cfg.m_TranscriptionMode2VideoLoopStartOffset;
  dlg.m_nEndOffset = cfg.m_TranscriptionMode2VideoLoopEndOffset;
  dlg.m_bAutoPlayPause = cfg.m_TranscriptionMode2VideoLoopAutoPlayPause;
  if (dlg.DoModal() != IDOK) return false;
  // The three values are written together, after the dialog has closed, so cfg never holds a
  // half-edited set.
  cfg.m_TranscriptionMode2VideoLoopStartOffset = dlg.m_nStartOffset;
  cfg.m_TranscriptionMode2VideoLoopEndOffset = dlg.m_nEndOffset;
  cfg.m_TranscriptionMode2VideoLoopAutoPlayPause = dlg.m_bAutoPlayPause;
  return true;
}
