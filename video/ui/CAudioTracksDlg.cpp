// The audio-track dialog.
#include "video/ui/CAudioTracksDlg.h"

#include "ui/core/Resources.h"

#include <QListWidget>

namespace {
constexpr int IDC_TRACK_LIST = 2239;
}

void CAudioTracksDlg::OnInitDialog() {
  auto* list = dynamic_cast<QListWidget*>(GetDlgItem(IDC_TRACK_LIST));
  if (list == nullptr || m_pList == nullptr) return;
  // Multiple selection must be on before the loop, because in single selection each selected entry
  // would drop the one before it.
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->clear();
  for (size_t i = 0; i < m_pList->GetCount(); ++i) {
    // The constructor puts the item into the list, which has to happen before setSelected can mark
    // it.
    auto* item = new QListWidgetItem(QString("Audio Track %1").arg(i + 1), list);
    item->setSelected((*m_pList)[i].m_bEnabled);
  }
}

void CAudioTracksDlg::OnOK() {
  auto* list = dynamic_cast<QListWidget*>(GetDlgItem(IDC_TRACK_LIST));
  if (list != nullptr && m_pList != nullptr) {
    // Entry i stands for track i, so the loop ends at the shorter of the two.
    for (size_t i = 0; i < m_pList->GetCount() && static_cast<int>(i) < list->count(); ++i)
      (*m_pList)[i].m_bEnabled = list->item(static_cast<int>(i))->isSelected();
  }
  EndDialog(IDOK);
}

bool CAudioTracksDlg::SelectTracks(CMovieTrackList* pList) {
  m_pList = pList;
  return DoModal() == IDOK;
}
