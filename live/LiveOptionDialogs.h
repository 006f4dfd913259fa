// The rules of the six live caption option dialogs: font height (233), characters per line (227), all
// attributes (236), send options (234), debugging options (257) and the live text stream options (285).
// Each copies its values in, exchanges them with its controls by control id (the framework's data
// exchange and validation), and on OK copies them back. No widgets: the dialog window (live/ui) runs these
// rules; the tests drive them on a control model.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/CDataExchange.h"

class CCaptionControl;

// A decimal field; on saving, a text that is not a number fails with "Please enter a number.".
void DDX_TextFloat(CDataExchange& dx, int nID, double& value);
// Fails with "Please enter a number between %s and %s." (the bounds with one decimal).
void DDV_MinMaxDouble(CDataExchange& dx, int nID, double value, double dMin, double dMax);

// What a live option dialog offers its window.
class CLiveOptionRules {
public:
  virtual ~CLiveOptionRules() = default;
  virtual int TemplateId() const = 0;
  virtual void DoDataExchange(CDataExchange& dx) = 0;
  // After the loading exchange.
  virtual void OnInitDialog(IDialogControls& c) {}
  // A button or radio click, a field left: TRUE when the controls changed.
  virtual bool OnCommand(IDialogControls& c, int nID) { return false; }
  // OK after a saving exchange that validated: the error to show (the dialog stays open), or "".
  virtual std::string CheckOK() { return {}; }
  // Controls to enable or disable now.
  virtual std::vector<std::pair<int, bool>> Enabling() const { return {}; }
  // The file dialog of a Browse button: FALSE when cancelled.
  std::function<bool(std::string& path)> m_browse;
};

// Exchanges the controls with the rules: FALSE with the failed control focused when saving did not
// validate (the message in *pError).
bool ExchangeLiveOptions(CLiveOptionRules& rules, IDialogControls& c, bool bSave, std::string* pError = nullptr);

// 233 "Live Caption Font Height".
class CTannetFontHgtDlg : public CLiveOptionRules {
public:
  explicit CTannetFontHgtDlg(int nHeight) : m_nHeight(nHeight) {}
  int TemplateId() const override { return 233; }
  void DoDataExchange(CDataExchange& dx) override;
  int m_nHeight;
};

// 227 "Live Caption Characters/Line".
class CLiveCharsPerLineDlg : public CLiveOptionRules {
public:
  explicit CLiveCharsPerLineDlg(int nChars) : m_nChars(nChars) {}
  int TemplateId() const override { return 227; }
  void DoDataExchange(CDataExchange& dx) override;
  int m_nChars;
};

// 236 "Live Caption - All Attributes".
class CTannetAllAttribs : public CLiveOptionRules {
public:
  static constexpr int kIndentRadios = 1383;   // 1383..1388 indent 0..20, 1389 other
  static constexpr int kRollUpRadios = 1406;   // 1406..1408 2, 3, 4 lines
  static constexpr int kRowRadios = 1390;      // 1390..1404 rows 1..15
  CTannetAllAttribs(int nChars, int nIndent, int nRollUp, float fVertPos);
  int TemplateId() const override { return 236; }
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog(IDialogControls& c) override;
  bool OnCommand(IDialogControls& c, int nID) override;
  // The values on OK: characters per line, indent, roll-up lines and the vertical position value.
  int Chars() const { return m_nChars; }
  int Indent() const;
  int RollUp() const { return m_nRollUpRadio == 1 ? 3 : m_nRollUpRadio == 2 ? 4 : 2; }
  float VertPos() const;
  int m_nChars;
  int m_nIndentRadio = 0;
  int m_nOtherIndent = 0;
  int m_nRollUpRadio = 0;
  int m_nRowRadio = 14;
  int m_nActual = 0;
};

// 234 "Live Caption Send Options".
class CLiveSendOpts : public CLiveOptionRules {
public:
  explicit CLiveSendOpts(const CCaptionControl& facade);
  int TemplateId() const override { return 234; }
  void DoDataExchange(CDataExchange& dx) override;
  bool OnCommand(IDialogControls& c, int nID) override;
  std::string CheckOK() override;
  std::vector<std::pair<int, bool>> Enabling() const override;
  // Writes the values back (after OK).
  void Store(CCaptionControl& facade) const;
  bool m_bDevice48 = false;
  int m_nSendRadio = 0;   // 0 line sending, 1 word sending
  int m_nDelayLines = 0, m_nDelayWords = 0;
  int m_nHighlight = 0;
  double m_dFlush = 0.0, m_dClose = 0.0;
};

// 257 "Live Mode Debugging Options".
class CLiveDebugOpts : public CLiveOptionRules {
public:
  CLiveDebugOpts(bool bLog, std::string strPath) : m_nLog(bLog ? 1 : 0), m_strPath(std::move(strPath)) {}
  int TemplateId() const override { return 257; }
  void DoDataExchange(CDataExchange& dx) override;
  bool OnCommand(IDialogControls& c, int nID) override;
  int m_nLog;
  std::string m_strPath;
};

// 285 "Live Text Stream Options".
class CMsgEntryOptionsDlg : public CLiveOptionRules {
public:
  CMsgEntryOptionsDlg(std::string strUrl, int nMeetingId, std::string strPassword, int nTimeOut, bool bConnected);
  int TemplateId() const override { return 285; }
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog(IDialogControls& c) override;
  std::vector<std::pair<int, bool>> Enabling() const override;
  std::string m_strUrl;
  int m_nMeetingId;
  std::string m_strPassword;
  int m_nTimeOut;
  bool m_bConnected;
};

// The width limit the view applies after dialogs 227 and 236: more than 32 characters per line only on
// the Virtual Encoder (33) and the Cavena STU (48) among the caption devices.
void ApplyLiveWidthLimit(CCaptionControl& facade);
