// The merge options window ("Merge Options"): the document type (Word, WordPerfect, RTF or text) and the file
// name of a merge import or export, over the rules of CMergeOptsRules; and the editor's Merge Import and Merge
// Export commands that show it.
#pragma once

#include <string>

class IReporter;
class QDialog;
class QWidget;
struct ExportOptions;
struct ImportOptions;
struct WizardCommandContext;

// Shows the window modally with the options' type (one not offered becomes ASCII Text) and file name; on OK
// the choice goes into the options (import: ImportFileType, ImportFile, AsciiFileType 2; export:
// TranslationMode 1, ExportFileType, ExportFile) and the call returns TRUE. Cancel changes nothing. Browse
// starts in `strDefInputDir` when it is not empty; OK's questions go to the reporter.
bool RunMergeOptsDialog(ImportOptions& options, const std::string& strDefInputDir, IReporter& reporter,
                        QWidget* pParent);
bool RunMergeOptsDialog(ExportOptions& options, const std::string& strDefInputDir, IReporter& reporter,
                        QWidget* pParent);

// Called with the window once it is built and before it runs (tests fill and close it from here).
void SetMergeOptsTestHook(void (*hook)(QDialog& dialog));

// File > Merge Import: the base program is remembered, the window chooses the translated file, which then
// replaces the rows with the base times and layouts. TRUE when the rows were replaced.
bool RunMergeImportCommand(const WizardCommandContext& c);
// File > Merge Export: the window chooses the type and file, the current program is written in the
// translation layout. TRUE when the file was written.
bool RunMergeExportCommand(const WizardCommandContext& c);
