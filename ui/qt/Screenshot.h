// Screenshots of windows for review: the widget drawn into a PNG file.
#pragma once

#include <string>

class QWidget;

bool SaveWidgetScreenshot(QWidget* pWidget, const std::string& strPath);
