// Screenshots of windows.
#include "ui/qt/Screenshot.h"

#include <QPixmap>
#include <QWidget>

// Renders the widget into a PNG; false for null or a failed save.
bool SaveWidgetScreenshot(QWidget* pWidget, const std::string& strPath) {
  if (!pWidget) return false;
  return pWidget->grab().save(QString::fromStdString(strPath), "PNG");
}
