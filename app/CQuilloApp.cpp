// The full program's application object: the video control, the media and image layers, and the shell's
// dialogs on top of the batch half (app/CBatchApp.cpp).
#include "app/CQuilloApp.h"
#include "app/BatchSubtitleStyle.h"
#include "app/CShellFormatDialogs.h"
#include "app/CMainFrame.h"

#include "video/CVideoCtrl.h"
#include "video/IVideoCaptureDevices.h"

#include <algorithm>

#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "devices/CodiFontMaps.h"
#include "document/CConfiguration.h"
#include "document/FormatContext.h"
#include "formats/timedtext/CSmpteTt.h"
#include "live/CBwkStream.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/SecretVault.h"
#include "video/export/CImageSubtitleExport.h"
#include "app/CShellImageLayer.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardQt.h"
#include "platform/Folders.h"
#include "platform/CSettingsStore.h"

CQuilloApp::CQuilloApp() = default;

CQuilloApp::~CQuilloApp() = default;

void CQuilloApp::FillFormatContext(FormatContext& ctx) const {
  CBatchApp::FillFormatContext(ctx);
  if (!m_pImageLayer) {
    // The editor asks for the 1080 scan type of the HD image packages; batch runs export interlaced.
    CShellImageLayer::AskProgressiveFn ask;
    if (!m_bCommandLineMode)
      ask = [this] {
        CSelect1080Dlg rules;
        rules.Open();
        CDialogQt dlg(rules, GetMainFrame());
        const bool progressive = dlg.Run() == 2;
        // An Escape pressed at the dialog does not end the export.
        for (int i = 0; i < 64 && const_cast<CQuilloApp*>(this)->Reporter().EscapePressed(); ++i) {}
        return progressive;
      };
    m_pImageLayer = std::make_shared<CShellImageLayer>(std::move(ask));
  }
  ctx.pImages = m_pImageLayer.get();
  if (!m_bCommandLineMode) {
    if (!m_pFormatDialogs)
      m_pFormatDialogs = std::make_shared<CShellFormatDialogs>([this]() -> QWidget* { return GetMainFrame(); });
    ctx.pDialogs = m_pFormatDialogs.get();
  }
  if (m_pConfiguration) m_pImageLayer->settings.nVideoMode = m_pConfiguration->m_VideoMode;
  ctx.bMovieOpen = m_pVideoCtrl != nullptr && m_pVideoCtrl->IsFileOpen();
}

IImageSubtitleLayer* CQuilloApp::BatchImageLayer(const CMyCmdLineInfo& options) {
  FormatContext ctx(m_reporter);
  FillFormatContext(ctx);
  ApplyBatchSubtitleStyle(m_pImageLayer->settings, options, LastImportedTtStyle());
  return m_pImageLayer.get();
}

void CQuilloApp::CreateMediaLayer() {
  // The media layer: captions in media files and the embedding workflows.
  m_pMediaLayer = std::make_unique<CMediaCaptionLayer>();
}

ISecretVault* CQuilloApp::SettingsSecretVault() {
  // Secret settings live in the desktop's secret service when the session has one.
  return &DesktopSecretVault();
}

void CQuilloApp::CreateLiveDistributor() {
  m_pBwkStream = std::make_unique<CBwkStream>();
  m_pBwkStream->SetCaptionControl(m_pCaptionControl.get());
  m_pBwkStream->CopyCavenaSettings(*m_pConfiguration);
  m_pCaptionControl->SetLiveDistributor(m_pBwkStream.get());
}

void CQuilloApp::DeleteLiveDistributor() {
  // Its link closed, targets 0 and 1 stopped (its destructor ends the rest).
  if (!m_pBwkStream) return;
  m_pBwkStream->CloseStreamLink();
  m_pBwkStream->StopTarget(kStreamUvault);
  m_pBwkStream->StopTarget(kStreamLiveTextStream);
  m_pBwkStream.reset();
}

void CQuilloApp::CreateVideoControl() {
  // 9.7 The video control: capture from "EnableVideoCapture", the capture devices, the shuttle index
  // from "VideoShuttleSpeed".
  m_pCaptureDevices = std::make_unique<CV4l2CaptureDevices>();
  m_pVideoCtrl = std::make_unique<CVideoCtrl>(&m_reporter, nullptr, nullptr, m_pCaptureDevices.get());
  m_pVideoCtrl->SetCaptureEnabled(m_pConfiguration->m_EnableVideoCapture != 0);
  m_pVideoCtrl->EnumerateCaptureDevices();
  m_pVideoCtrl->SetShuttleIndex(static_cast<uint32_t>(std::clamp(m_pConfiguration->m_VideoShuttleSpeed, 0, 10)), false);
  // 9.8 The media-player trace "QuilloraMmfLogFile.txt" (in the per-user state folder) when "EnableMmfLogFile"
  // is on.
  if (m_pConfiguration->m_EnableMmfLogFile)
    m_pVideoCtrl->SetMmfTrace(true, GetStateFolder() + "/QuilloraMmfLogFile.txt");
  else
    m_pVideoCtrl->SetMmfTrace(false, {});
}

void CQuilloApp::DeleteVideoControl() {
  // The video control: its shuttle index into "VideoShuttleSpeed".
  if (m_pVideoCtrl && m_pConfiguration) m_pConfiguration->m_VideoShuttleSpeed = m_pVideoCtrl->GetShuttleIndex();
  m_pVideoCtrl.reset();
  m_pCaptureDevices.reset();
}

bool CQuilloApp::SaveDeviceSettings() {
  if (m_bCommandLineMode || !m_pCaptionControl) return true;
  CSettingsStore file;
  const std::string path = CSettingsStore::DefaultFilePath();
  if (file.LoadFile(path) == CSettingsStore::LoadResult::Damaged) file.Clear();
  m_pCaptionControl->SaveSettings(file);
  if (m_pMagniCoder) m_pMagniCoder->SaveSettings(file);
  // The card keeps its width maps in the store it was given: they replace the file's.
  if (m_pDeviceSettings) {
    const std::string widths = kCodiWidthsSection;
    auto isWidths = [&widths](const std::string& name) {
      return name.size() >= widths.size() && name.compare(0, widths.size(), widths) == 0 &&
             (name.size() == widths.size() || name[widths.size()] == '\\');
    };
    for (const std::string& name : file.SectionNames())
      if (isWidths(name)) file.RemoveSection(name);
    for (const std::string& name : m_pDeviceSettings->SectionNames()) {
      if (!isWidths(name)) continue;
      for (const std::string& value : m_pDeviceSettings->ValueNames(name))
        if (const CSettingsStore::Value* v = m_pDeviceSettings->Find(name, value)) {
          if (v->eType == CSettingsStore::ValueType::Int)
            file.SetInt(name, value, v->nValue);
          else if (v->eType == CSettingsStore::ValueType::String)
            file.SetString(name, value, v->strValue);
          else
            file.SetBinary(name, value, v->strValue);
        }
    }
  }
  return file.SaveFile(path);
}
