// A list box that takes files dropped on it from the desktop: each dropped file's full path (cut to 260
// characters) is added as a line, then WM_FILES_DROPPED is posted to the parent window once per drop.
#pragma once

#include <QListWidget>

#include "ui/core/CMessageQueue.h"

inline constexpr unsigned WM_FILES_DROPPED = WM_USER + 35;

class CListBoxWithDrop : public QListWidget {
public:
  explicit CListBoxWithDrop(QWidget* pParent = nullptr);
  // The drop itself (also what a test calls): adds the paths and posts the notice.
  void DropFiles(const QStringList& paths);

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};
