// Transtation RTF subtitle documents (import 36, *.rtf): each subtitle is introduced by a marker paragraph
// holding "SUB[", a style letter and the in and out times, followed by its text paragraphs.
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_TranstationFunctions;
