// The batch subtitle style (see BatchSubtitleStyle.h).
#include "app/BatchSubtitleStyle.h"

#include "app/CMyCmdLineInfo.h"
#include "formats/timedtext/CSmpteTt.h"
#include "video/export/CImageSubtitleExport.h"

void ApplyBatchSubtitleStyle(ImageExportSettings& settings, const CMyCmdLineInfo& options,
                             const ImportedTtStyle& imported) {
  settings.bBatchStyle = options.ImportType != 0;
  SubtitleStyleOverrides& o = settings.overrides;
  o = SubtitleStyleOverrides{};
  o.strSubFgColor = options.SubFgColor;
  o.nSubBgOpacity = options.SubBgOpacity;
  o.nSubCharOutlineWidth = options.SubCharOutlineWidth;
  o.nMarginLeft = options.SubMarginL;
  o.nMarginTop = options.SubMarginT;
  o.nMarginRight = options.SubMarginR;
  o.nMarginBottom = options.SubMarginB;
  if (!imported.bAnySet) return;
  o.nStyleText = imported.nTextColor;
  o.nStyleBackground = imported.nBackgroundColor;
  o.nStyleOpacity = imported.nBackgroundAlpha;
  if (imported.bOutlineSet) {
    // The record keeps the outline as on or off with its type (2, an outline of two pixels).
    o.nStyleOutline = imported.bOutlineOn ? 1 : 0;
    o.nStyleOutlineColour = imported.nOutlineColor >= 0 ? imported.nOutlineColor : 0;
    o.nStyleOutlineWidth = imported.bOutlineOn ? 2 : 0;
  }
}
