// The import wizard: the sheet with its working copy of ImportOptions (copied back only on Finish), the first
// page that chooses the kind, the format and the file, and the four option pages that may follow it
// (text format, line breaking, Sofni, caption service), routed by the format registry.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/WizardPage.h"

// The pages that follow a format's first page on Next.
ImportPages ImportPagesOf(int nFormatId);
// TRUE when the first page shows Finish for the format (no option pages).
bool ImportFinishesOnFirstPage(int nFormatId);
// The first page's list of a kind without a page (quillo-probe, benchmarks).
std::vector<FormatListItem> BuildImportList(int nKind, bool bBatch);

class CImportTypePage : public CWizardPageRules {
public:
  CImportTypePage() : CWizardPageRules(112, "Import File") {}
  void SetOptions(ImportOptions* p) { m_pOptions = p; }
  bool OnWizardNext() override;
  bool OnWizardFinish() override;
  void OnCommand(int nId, CtlEvent ev) override;
  std::vector<FormatListItem> ListItems() const;
  int CurrentFormat() const { return m_nFormat; }
  int CurrentKind() const { return m_nKind; }

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnSetActive() override { UpdateButtons(); }

private:
  int& LastChoice(int nKind);
  void FillFormatList();
  void UpdateButtons();
  void SavePage();
  void SetOptionPages();
  void Browse();
  void TakeFormatOfFile();
  ImportOptions* m_pOptions = nullptr;
  std::string m_strGuessedFile;  // the file whose format was last guessed
  bool m_bFormatPicked = false;  // the operator picked the format from the list
  int m_nFormat = 13;
  bool m_bGreyed = false;
  int m_nKind = 1;
  int m_nRadio = 0;
  std::string m_strFile;
  int m_bIntoCurrent = 0;
};

class CImportOptionPage : public CWizardPageRules {
public:
  using CWizardPageRules::CWizardPageRules;
  void SetOptions(ImportOptions* p) { m_pOptions = p; }

protected:
  ImportOptions* m_pOptions = nullptr;
};

// Text encoding, file layout, fields and the clock-time frame rate of text documents.
class CImportAsciiPage : public CImportOptionPage {
public:
  CImportAsciiPage() : CImportOptionPage(113, "Import Format") {}
  bool OnWizardNext() override { return SavePage(); }
  bool OnWizardBack() override { return SavePage(), true; }
  bool OnWizardFinish() override { return SavePage(); }
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnSetActive() override { UpdateButtons(); }

private:
  bool SavePage();
  void UpdateControls();
  void UpdateButtons();
  int m_nFileType = 0, m_nFields = 1, m_nMode = 0, m_bBom = 1;
};

// How free text breaks into caption rows.
class CImportOptionsPage : public CImportOptionPage {
public:
  CImportOptionsPage() : CImportOptionPage(114, "Import Options") {}
  bool OnWizardBack() override { return SavePage(), true; }
  bool OnWizardFinish() override { return SavePage(); }
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnSetActive() override;

private:
  void LoadPage();
  bool SavePage();
  void ForceRollUp();
  void UpdateControls();
  int m_nChars = 26, m_nLines = 2, m_bSquare = 0, m_bMaxChars = 0, m_bComma = 0, m_bSentence = 0, m_bRows = 0,
      m_bBottom = 0, m_nDisplay = 0, m_bEndOn = 0, m_bStartOn = 0;
  std::string m_strEndOn, m_strStartOn;
};

class CImportSofniOpts : public CImportOptionPage {
public:
  CImportSofniOpts() : CImportOptionPage(230, "Sofni Options") {}
  bool OnWizardBack() override { return SavePage(), true; }
  bool OnWizardFinish() override { return SavePage(); }

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnSetActive() override;

private:
  bool SavePage();
  int m_bTranslate = 1;
};

class CImportServiceOpts : public CImportOptionPage {
public:
  CImportServiceOpts() : CImportOptionPage(275, "Import Options") {}
  bool OnWizardBack() override { return SavePage(), true; }
  bool OnWizardFinish() override;
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;

private:
  bool SavePage();
  void FillNleList();
  void UpdateControls();
  int FormatId() const { return m_pOptions->ImportFileType; }
  int m_nService = 0, m_bNoRaw = 0, m_b16x9 = 0, m_bOverIndent = 0, m_b3Frame = 0, m_b16x9Padding = 0;
  int m_ignore[6] = {1, 1, 1, 1, 1, 1};
  int m_nNleType = 1, m_nPrimary = 1, m_nCustomPrimary = 0, m_nPage = 888;
  bool m_bFrameRateOffered = false;
};

class CImportFileSheet : public CWizardSheetRules {
public:
  CImportFileSheet();
  ~CImportFileSheet() override;

  // Builds the working copy from the configuration and the arguments, starts the first page and hands the
  // sheet to the runner; on Finish copies the working copy back. FALSE on Cancel (nothing is copied).
  bool RunWizard(CConfiguration& config, const std::string& strFileName, bool bInsert, int nKind, int nFormatId,
                 const WizardEnvironment& env, const WizardRunner& runner);
  // The working copy and the start, without running (tests and the mirror drive the sheet then).
  void Prepare(const ImportOptions& stored, const std::string& strFileName, bool bInsert, int nKind, int nFormatId,
               const WizardEnvironment& env);
  // Copies the working copy into the record as Finish does.
  void CopyBack(ImportOptions& stored) const;

  ImportOptions& WorkingCopy() { return m_work; }
  CImportTypePage& TypePage() { return *m_pType; }
  CImportAsciiPage& AsciiPage() { return *m_pAscii; }
  CImportOptionsPage& OptionsPage() { return *m_pOptionsPage; }
  CImportSofniOpts& SofniPage() { return *m_pSofni; }
  CImportServiceOpts& ServicePage() { return *m_pService; }

private:
  ImportOptions m_work;
  std::unique_ptr<CImportTypePage> m_pType;
  std::unique_ptr<CImportAsciiPage> m_pAscii;
  std::unique_ptr<CImportOptionsPage> m_pOptionsPage;
  std::unique_ptr<CImportSofniOpts> m_pSofni;
  std::unique_ptr<CImportServiceOpts> m_pService;
};
