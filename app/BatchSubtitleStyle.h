// The subtitle style of a batch run's image exports: unless the run imported the native caption file
// (import type 0), the IMSC text export (112) starts from a fresh attribute block with the imported timed-text
// style and the command line's SubFgColor, SubBgOpacity, SubCharOutlineWidth and SubMargin values over it.
#pragma once

struct ImageExportSettings;
struct ImportedTtStyle;
class CMyCmdLineInfo;

void ApplyBatchSubtitleStyle(ImageExportSettings& settings, const CMyCmdLineInfo& options,
                             const ImportedTtStyle& imported);
