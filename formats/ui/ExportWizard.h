// The export wizard: the sheet with its fourteen pages, the first page that chooses the category, the format,
// the output and the second inputs, and the routing to the one option page each format needs (from the
// format registry). The pages write straight into ExportOptions: there is no working copy.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "formats/FormatRegistry.h"
#include "formats/ui/WizardPage.h"

struct ExportOptions;
struct WebCastOptions;

// The display text of an export row: the description and its filter ("ASCII Text (*.txt)"), with the file
// dialog part ("|*.txt|All Files (*.*)|*.*||") when asked.
std::string BuildExportFileFilter(const FormatTableRow& row, bool bDialogPart);
// TRUE for the package formats (several files into an archive or a folder).
bool IsMultiFileExportFormat(int nFormatId);
// The option page that follows a format on Next (ExportOptionPage::None: the first page finishes).
ExportOptionPage ExportOptionPageOf(int nFormatId);
// The default extension of a filter: its first pattern's (".mpg" for "*.mpg;*.mpeg"), empty for "*.*".
std::string DefaultExtensionOf(const std::string& strFilter);

// Categories of the first page by radio index 0 to 7.
inline constexpr int kExportCategoryByIndex[8] = {1, 2, 4, 64, 8, 16, 32, 127};

// One item of the first page's list as the list shows it (the probe and the benchmarks read it).
struct FormatListItem {
  int nId;
  bool bGreyed;
  std::string strText;
};

class CExportTypePage : public CWizardPageRules {
public:
  CExportTypePage() : CWizardPageRules(203, "Export File") {}
  void SetOptions(ExportOptions* p) { m_pOptions = p; }

  bool OnWizardNext() override;
  bool OnWizardFinish() override;
  void OnCommand(int nId, CtlEvent ev) override;

  // The list as it stands: the items in list order.
  std::vector<FormatListItem> ListItems() const;
  int CurrentFormat() const { return m_nFormat; }
  bool IsGreyed() const { return m_bGreyed; }
  int CurrentCategory() const { return m_nCategory; }
  // The output check of Next and Finish: writes the record, adds the extension, asks about a missing folder
  // and an existing file. TRUE lets the wizard go on.
  bool CheckOverwrite();

  // The first page's list of a category without a page (quillo-probe, benchmarks): device type -1 for none.
  static std::vector<FormatListItem> BuildList(int nCategory, int nDeviceType, bool bBatch);

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnSetActive() override;

private:
  int& LastChoice(int nCategory);
  void FillFormatList();
  void UpdateControls();
  void OnCategoryChanged();
  void SetOptionPages();
  void RefillInputEdit();
  // The output name follows a change of format: an extension of the old format becomes the new one's.
  void RetargetOutputExtension(int nOldFormat, int nNewFormat);
  bool NeedsSecondInput() const;
  bool SecondInputIsVideo() const;
  void BrowseOutput();
  void BrowseInput();
  void BrowseKwv();
  void BrowseFolder();

  ExportOptions* m_pOptions = nullptr;
  int m_nFormat = 13;
  bool m_bGreyed = false;
  int m_nCategory = 1;
  int m_nRadio = 0;
  std::array<int, 7> m_last{};  // categories 1, 2, 4, 8, 16, 32, 64
  std::string m_strOutput, m_strInput, m_strKwv, m_strFolder;
  int m_bFolder = 0;
  int m_bUseVideoOptions = 0;
  std::string m_strConfirmed;
  std::string m_strRemembered;
  std::string m_strVideoOptionsName;
  int m_nInitCategory = 1;
};

class CExportAsciiPage;
class CExportRealPlayerPage;
class CExportMediaPlayerPage;
class CExportQuickTimePage;
class CExportDvdPage;
class CExportNlePage;
class CExportDfxpPage;
class CExportKwvPage;
class CExportSccPage;
class CExport720x512Page;
class CExportSmpteTtPage;
class CExportMpegPage;
class CExportEbuStlPage;

// Runs a prepared sheet modally (the Qt wizard, or a test's script); TRUE when it ended with Finish.
using WizardRunner = std::function<bool(CWizardSheetRules& sheet)>;

class CExportFileSheet : public CWizardSheetRules {
public:
  CExportFileSheet();
  ~CExportFileSheet() override;

  // Points the pages at the record (and the web pages at the web-cast record), writes a category other than
  // 0 to CurGroup, starts the first page and hands the sheet to the runner. TRUE when it ended with Finish.
  bool RunWizard(CConfiguration& config, WebCastOptions& webcast, int nCategory, const WizardEnvironment& env,
                 const WizardRunner& runner);
  // The same without running: the first page is current (tests and the mirror drive it then).
  void Prepare(ExportOptions& options, WebCastOptions& webcast, int nCategory, const WizardEnvironment& env);

  CExportTypePage& TypePage() { return *m_pType; }
  // The option page of a routing entry.
  CWizardPageRules* OptionPage(ExportOptionPage e) const;
  ExportOptions* Options() const { return m_pOptions; }

private:
  std::unique_ptr<CExportTypePage> m_pType;
  std::vector<std::unique_ptr<CWizardPageRules>> m_options;  // in member order, ExportOptionPage 1 to 13
  ExportOptions* m_pOptions = nullptr;
};
