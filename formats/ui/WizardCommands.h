// The interactive import and export commands: the wizard, then the reader or writer of the chosen format
// through the document's dispatchers. The shell routes File > Import, Insert File, the Retrieve Captions
// commands, File > Export and the Encode commands here; the batch dialog runs the wizards to choose a format.
#pragma once

#include <functional>
#include <string>

#include "formats/ui/WizardPage.h"

class QWidget;
struct FormatContext;

struct WizardCommandContext {
  CQuilloDoc* pDoc = nullptr;
  CConfiguration* pConfig = nullptr;
  int nDeviceType = -1;       // the caption device type, -1 without a device facade
  bool bBatchDialog = false;  // the batch dialog is open: the wizards only choose a format
  QWidget* pParent = nullptr;
  const FormatContext* pFormatContext = nullptr;  // the reporter and device facts of the reader or writer
  // Asked before an import replaces the open document: FALSE (Cancel, or a failed save) keeps it.
  std::function<bool()> saveModified;
  // A line for the status bar (the export's "N captions written to FILE").
  std::function<void(const std::string&)> showStatus;
};

// File > Import (insert 0, kind 0), Insert File (insert 1), Retrieve Captions (kind 8 from video, 64 from the
// web menu), a dropped file (kind and id guessed): TRUE when a file was imported.
bool RunImportCommand(const WizardCommandContext& c, bool bInsert, int nKind, int nFormatId,
                      const std::string& strFileName = {});
// The kind (1 text documents, 2 TV caption files, 4 subtitle files, 64 web caption files, 8 extracted from
// video) whose list in the import wizard holds the format; 127 (all file types) when none does.
int ImportKindOfFormat(int nFormatId);
// File > Export (category 0), Encode Captions/Subtitles (8), Encode Captions (64): TRUE when a file was
// written; the status bar then says how many captions went to which file.
bool RunExportCommand(const WizardCommandContext& c, int nCategory);
// The status-bar line after an export: "N captions written to FILE" (one caption: "1 caption written...").
std::string ExportWrittenText(int nCaptions, const std::string& strFile);
// The captions an export writes from the document: the current program's rows that hold text.
int CaptionsToExport(const CQuilloDoc& doc);
// The file-dialog filter of the caption files File > Open reads through the import wizard: the patterns of
// the import table's caption, subtitle and web caption rows, without those of movies and archives, as
// "Caption Files (*.srt *.vtt ...)".
std::string CaptionFilesFilter();
// The environment of a wizard run from the command context (the host shows on the parent window).
WizardEnvironment MakeWizardEnvironment(const WizardCommandContext& c, IWizardHost* pHost);
