// The device windows: "Caption/Subtitle Device" (134), "Device Settings" (109) and the device properties
// sheet with its caption pages, its subtitle page and the subtitle card's pages, which other parts of the
// program add through factories. Their rules are the plain classes of devices/CDeviceDialogLogic.h and
// devices/CDeviceSetupLogic.h.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/CDeviceSetupLogic.h"
#include "devices/capdev/CaptionDeviceBlock.h"

class CCaptionControl;
class CTapiCtrl;
class CTimecodeReader;

// A page of the properties sheet built elsewhere (the subtitle card's Control, General, Font and Colors
// pages): it loads from the facade when it is made and stores into it at OK.
class CSetupSheetPage : public QWidget {
public:
  explicit CSetupSheetPage(QWidget* pParent = nullptr) : QWidget(pParent) {}
  virtual std::string Title() const = 0;
  // The range and length checks of OK: FALSE keeps the sheet open on this page (the message is shown).
  virtual bool Validate(std::string* pMessage) { return true; }
  virtual void Store() = 0;
};
using SetupPageFactory = std::function<std::unique_ptr<CSetupSheetPage>(CCaptionControl& cc, QWidget* pParent)>;

class CCapSubSetupSheet {
public:
  // The card pages in their order (Control, General, Font, Colors); the sheet of a card type opens on the
  // third when asked to start at the font page.
  static void SetCardPageFactories(std::vector<SetupPageFactory> factories);
  // TRUE for OK. maps: the active document's transcoder maps (null pointers without a document).
  static bool Run(QWidget* pParent, CCaptionControl& cc, bool bStartAtFontPage, const SetupDocMaps& maps = {});
};

class CCapSubConnectionDlg {
public:
  // Runs "Device Settings" on copies of the profile and of the block's LAN fields; writes both at OK.
  static bool EditConnection(QWidget* pParent, CaptionDeviceBlock& block, CaptionDeviceProfile& profile,
                             CTapiCtrl* pTapi);
};

class CCapSubDeviceDlg {
public:
  // The MagniCoder and Cavena settings windows of the keyer and Cavena types (null: not offered).
  using ProfileEditor = std::function<bool(QWidget* pParent, CaptionDeviceProfile& profile)>;
  using ParentAction = std::function<void(QWidget* pParent)>;
  static void SetKeyerEditor(ProfileEditor fn);
  static void SetCavenaEditor(ParentAction fn);
  // TRUE when it ended with OK (the choice is then current in the facade).
  static bool Run(QWidget* pParent, CCaptionControl& cc, bool bCaptionMode, int nVideoMode,
                  CTimecodeReader* pReader = nullptr, const SetupDocMaps& maps = {});
};
