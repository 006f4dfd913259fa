#include <QApplication>

#include "formats/ui/Page.h"
#include "ui/qt/Widget.h"
