// The device windows as the main window runs them, and the pages and editors the device windows are given.
#include "app/DeviceCommands.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>
#include <type_traits>
#include <string>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CStringTable.h"
#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "devices/ui/CCavenaCfgDlg.h"
#include "devices/ui/CCodiFontDlg.h"
#include "devices/ui/CCodiSetupColors.h"
#include "devices/ui/CCodiSetupControl.h"
#include "devices/ui/CCodiSetupFont.h"
#include "devices/ui/CCodiSetupGeneral.h"
#include "devices/ui/CDeviceDialogs.h"
#include "devices/ui/CMagniCoderConnectionDlg.h"
#include "document/CConfiguration.h"
#include "document/CGridData.h"
#include "document/CQuilloDoc.h"
#include "live/CBwkStream.h"
#include "ui/qt/WaitingWindows.h"

namespace {

// The current program's values the device windows edit: channel, pass-through mask and the four send flags.
void ProgramIntoBlock(const CQuilloDoc* doc, CaptionDeviceBlock& b) {
  // Without a document the block keeps the values it already had.
  if (doc == nullptr) return;
  b.Channel = doc->GetProgramChannel();
  b.PassthroughMask = doc->GetProgramFieldMask();
  // The block holds the flags as numbers, written here as 1 or 0; BlockIntoProgram reads every
  // nonzero value as set.
  b.SendCaptionData = doc->GetExportCaptionData() ? 1 : 0;
  b.SendWebTv = doc->GetExportWebTV() ? 1 : 0;
  b.SendWink = doc->GetExportWink() ? 1 : 0;
  b.SendVChip = doc->GetExportVChip() ? 1 : 0;
}

void BlockIntoProgram(const CaptionDeviceBlock& b, CQuilloDoc* doc) {
  // With no document there is nothing to write back to, and the edited values stay in the block
  // alone.
  if (doc == nullptr) return;
  doc->SetProgramChannel(b.Channel);
  doc->SetProgramFieldMask(b.PassthroughMask);
  doc->SetExportCaptionData(b.SendCaptionData != 0);
  doc->SetExportWebTV(b.SendWebTv != 0);
  doc->SetExportWink(b.SendWink != 0);
  doc->SetExportVChip(b.SendVChip != 0);
}

SetupDocMaps DocMaps(CQuilloDoc* doc) {
  SetupDocMaps maps;
  // The maps point at the members of the program's own CGridData, not at copies, so they must not
  // be used after that object is gone. Without a document or a program the maps stay as
  // SetupDocMaps sets them up.
  if (CGridData* g = doc != nullptr ? doc->GetProgram() : nullptr) {
    maps.pServiceMap = &g->m_dwServiceMap;
    maps.pLanguageMap = &g->m_dwLanguageMap;
  }
  return maps;
}

// A subtitle card page in the properties sheet: the page widget filling the tab, its checks at OK run on
// a copy of the block so that a refused value leaves the sheet open and the block as it was.
template <class Page>
class CCardSheetPage : public CSetupSheetPage {
public:
  // The block is kept by reference and must outlive the sheet page.
  CCardSheetPage(std::string title, Page* page, CaptionDeviceBlock& block, QWidget* pParent)
      : CSetupSheetPage(pParent), m_title(std::move(title)), m_page(page), m_block(block) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // Whatever parent the page was created with, it becomes a child of this widget here. Qt then
    // deletes it together with the sheet page, so m_page needs no delete of its own.
    page->setParent(this);
    v->addWidget(page);
  }
  std::string Title() const override { return m_title; }
  bool Validate(std::string* pMessage) override {
    // The branch is chosen at compile time for each page type, because m_pShift belongs to the
    // Control page and m_pFrames to the General page; the discarded branches are not compiled for
    // the other types.
    if constexpr (std::is_same_v<Page, CCodiSetupControl>) {
      CaptionDeviceBlock copy = m_block;
      // The rules are copied like the block, so a trial Store leaves the page's own m_rules
      // untouched. Only the success flag and the message come out of the trial.
      CCodiSetupControlRules rules = m_page->m_rules;
      if (rules.Store(copy, m_page->m_pShift->text().toStdString(), pMessage)) return true;
      m_page->m_pShift->setFocus();
      return false;
    } else if constexpr (std::is_same_v<Page, CCodiSetupGeneral>) {
      CaptionDeviceBlock copy = m_block;
      CCodiSetupGeneralRules rules = m_page->m_rules;
      if (rules.Store(copy, m_page->m_pBlink->isChecked(), m_page->m_pFrames->text().toStdString(),
                      m_page->m_pUpper->isChecked(), m_page->m_pMark->isChecked(), pMessage))
        return true;
      // After a refusal the focus goes to the frames field, the one text among the values given to
      // Store; the others are check boxes.
      m_page->m_pFrames->setFocus();
      return false;
    } else {
      // The other card pages have no check here and accept at once.
      return true;
    }
  }
  // Unlike Validate, this stores into the real block that all card pages of the sheet share.
  void Store() override { m_page->Store(m_block); }
  Page* Widget() const { return m_page; }

private:
  std::string m_title;
  Page* m_page;
  CaptionDeviceBlock& m_block;
};

template <class Page>
std::unique_ptr<CSetupSheetPage> CardPage(const char* title, Page* page, CaptionDeviceBlock& block,
                                          QWidget* pParent) {
  // The page type is deduced from the argument and decides which check Validate gets.
  return std::make_unique<CCardSheetPage<Page>>(title, page, block, pParent);
}

}  // namespace

bool RunDeviceSelection(CQuilloApp& app, QWidget* pParent, bool bCaptionMode) {
  CCaptionControl* cc = app.m_pCaptionControl.get();
  if (cc == nullptr) return false;
  CQuilloDoc* doc = app.GetDocument();
  // An open device is closed before its settings are edited. It is not opened again here, not even
  // after a Cancel.
  if (cc->IsDeviceOpen()) cc->CloseDevice();
  // The block is filled before the dialog runs, so the dialog starts from the current program's
  // values. After a Cancel the block keeps them, and the document is not written.
  ProgramIntoBlock(doc, cc->GetBlock());
  // The kind of device is noted before the dialog can change it, for the comparison after OK.
  const bool bWasCaption = cc->IsCaptionDevice();
  CMainFrame* frame = app.GetMainFrame();
  // The reader stays null without a main window or an active view, and the dialog is run all the
  // same.
  CTimecodeReader* reader = frame != nullptr && frame->GetActiveView() != nullptr
                                ? frame->GetActiveView()->GetTimecodeReader()
                                : nullptr;
  if (!CCapSubDeviceDlg::Run(pParent, *cc, bCaptionMode, doc != nullptr ? doc->GetVideoMode() : 0, reader,
                             DocMaps(doc)))
    return false;
  // Reached only after OK: the edited values go back into the document, then the settings are
  // saved.
  BlockIntoProgram(cc->GetBlock(), doc);
  app.SaveDeviceSettings();
  // The accelerators are rebuilt only when the choice moved from a caption device to another kind
  // or back; changing between two caption devices leaves them alone.
  if (frame != nullptr && bWasCaption != cc->IsCaptionDevice()) frame->RebuildAccelerators();
  // A caption device: every caption is checked against its 32 characters a line.
  if (doc != nullptr && cc->IsCaptionDevice()) RunCaptionReformatPass(*doc, pParent, 195);
  // The result tells only that the dialog was accepted; the count from the re-format pass is
  // dropped.
  return true;
}

int RunCaptionReformatPass(CQuilloDoc& doc, QWidget* pParent, int nStringId) {
  // An id without a string gives null, which is replaced by an empty notice below.
  const char* notice = LoadStringText(nStringId);
  // The document calls back with a row, and a new box is shown for each call. The row must be set
  // before DoModal, whose result is handed back to the document as the answer for that row.
  return doc.ReformatCaptions(notice ? notice : "", [pParent](int nRow) {
    CMessageDlg dlg(pParent);
    dlg.m_nLine = nRow;
    return dlg.DoModal();
  });
}

bool RunDeviceProperties(CQuilloApp& app, QWidget* pParent, bool bStartAtFontPage) {
  CCaptionControl* cc = app.m_pCaptionControl.get();
  if (cc == nullptr) return false;
  CQuilloDoc* doc = app.GetDocument();
  // The same round trip as in RunDeviceSelection, but the device is not closed first and neither
  // the accelerators nor the captions are gone over afterwards.
  ProgramIntoBlock(doc, cc->GetBlock());
  if (!CCapSubSetupSheet::Run(pParent, *cc, bStartAtFontPage, DocMaps(doc))) return false;
  BlockIntoProgram(cc->GetBlock(), doc);
  app.SaveDeviceSettings();
  return true;
}

bool RunCodiFontSelection(CQuilloApp& app, QWidget* pParent, int& nFont) {
  CCaptionControl* cc = app.m_pCaptionControl.get();
  if (cc == nullptr) return false;
  // The callback opens the properties with TRUE for the font page, and its result tells the font
  // window whether they were accepted.
  return CCodiFontDlg::SelectFont(pParent, *cc, nFont,
                                  [&app](QWidget* parent) { return RunDeviceProperties(app, parent, true); });
}

void InstallDeviceWindows(CQuilloApp& app) {
  // Each factory passes the same block to the page and to its sheet wrapper, so the values that
  // Validate tries and Store writes belong to the device the sheet was opened for.
  CCapSubSetupSheet::SetCardPageFactories({
      [](CCaptionControl& cc, QWidget* p) {
        return CardPage("Control", CreateCodiSetupControl(p, cc.GetBlock()), cc.GetBlock(), p);
      },
      [](CCaptionControl& cc, QWidget* p) {
        return CardPage("General", CreateCodiSetupGeneral(p, cc.GetBlock()), cc.GetBlock(), p);
      },
      [](CCaptionControl& cc, QWidget* p) {
        return CardPage("Fonts", CreateCodiSetupFont(p, cc, cc.GetBlock()), cc.GetBlock(), p);
      },
      [](CCaptionControl& cc, QWidget* p) {
        return CardPage("Colors", CreateCodiSetupColors(p, cc.GetBlock()), cc.GetBlock(), p);
      },
  });
  // The lambda outlives this function and holds the application by reference, which is why
  // RemoveDeviceWindows has to run first at shutdown. Without a keyer object it returns FALSE and
  // opens no window.
  CCapSubDeviceDlg::SetKeyerEditor([&app](QWidget* parent, CaptionDeviceProfile& profile) {
    return app.m_pMagniCoder != nullptr && CMagniCoderConnectionDlg::Run(parent, profile, *app.m_pMagniCoder);
  });
  CCapSubDeviceDlg::SetCavenaEditor([&app](QWidget* parent) {
    // Both objects are looked up at each call, not at installation, so either may be created or
    // released in between.
    if (!app.m_pCaptionControl || !app.m_pConfiguration) return;
    // The live distributor logs in with what it copied: it takes the new values at once.
    if (RunCavenaSettings(parent, *app.m_pCaptionControl, *app.m_pConfiguration) && app.m_pBwkStream)
      app.m_pBwkStream->CopyCavenaSettings(*app.m_pConfiguration);
  });
}

void RemoveDeviceWindows() {
  // Empty values replace the installed functions, and the references to the application that two
  // of them captured go with them.
  CCapSubSetupSheet::SetCardPageFactories({});
  CCapSubDeviceDlg::SetKeyerEditor({});
  CCapSubDeviceDlg::SetCavenaEditor({});
}
