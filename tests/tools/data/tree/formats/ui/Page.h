#pragma once

#include <QWizardPage>

#include "codec/Decoder.h"
#include "ui/qt/Widget.h"
