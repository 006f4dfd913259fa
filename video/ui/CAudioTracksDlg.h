// "Select Playback Audio Tracks": one entry "Audio Track %d" per sound track of the list, numbered by list
// position from 1; the selected entries are the enabled tracks.
#pragma once

#include "ui/qt/CDialog.h"
#include "video/CMovieTrackList.h"

class CAudioTracksDlg : public CDialog {
public:
  static constexpr int kTemplate = 445;
  explicit CAudioTracksDlg(QWidget* pParent = nullptr) : CDialog(kTemplate, pParent) {}
  // TRUE when closed with OK, the list's enabled flags then holding the choice.
  bool SelectTracks(CMovieTrackList* pList);
  void Prepare(CMovieTrackList* pList) { m_pList = pList; }

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  CMovieTrackList* m_pList = nullptr;
};
