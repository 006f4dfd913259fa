// The list box that takes dropped files.
#include "ui/qt/CListBoxWithDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/qt/CUiLoop.h"

CListBoxWithDrop::CListBoxWithDrop(QWidget* pParent) : QListWidget(pParent) {
  // The list takes drops but lets none of its own items be dragged out.
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// The lines go in before the notice is posted, so the parent finds them all when it handles it.
// Without a parent or a window handle, the lines are added and nothing is posted.
void CListBoxWithDrop::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) addItem(path.left(260));
  if (parentWidget())
    if (const auto h = FindWindowHandle(parentWidget())) CUiLoop::Get().Messages().PostMessage(h, WM_FILES_DROPPED);
}

void CListBoxWithDrop::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// Needed as well as the enter handler: the base class would refuse file URLs on the first move.
void CListBoxWithDrop::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CListBoxWithDrop::dropEvent(QDropEvent* e) {
  QStringList paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  e->acceptProposedAction();
  DropFiles(paths);
}
