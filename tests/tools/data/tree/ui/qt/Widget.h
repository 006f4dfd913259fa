#pragma once

#include <QWidget>
#include <QtWidgets/QDialog>

#include "../core/Commands.h"
