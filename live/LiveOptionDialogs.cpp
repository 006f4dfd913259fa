/*
 * Moves live caption settings between dialog controls and plain rule objects, and checks them on
 * the way back. ExchangeLiveOptions runs a rule object's DoDataExchange in either direction, and
 * the first field that fails ends a save with the focus on it. Some OnCommand handlers run the
 * same saving exchange while the dialog is open, so that the members match the controls before
 * dependent values or enabling are worked out. The send options load from the caption facade in
 * their constructor and go back through Store, while the width limit works on the facade directly.
 */
#include "live/LiveOptionDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"

namespace {

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Gives up to six significant digits, and adds ".0" to a whole number so that 2 shows as "2.0".
// Exponent forms are left as they are.
std::string FormatDecimal(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  std::string s = buf;
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

void DDX_TextFloat(CDataExchange& dx, int nID, double& value) {
  // After an earlier failure nothing more is read, which keeps the first error and its control. A
  // control absent from the dialog leaves the value unchanged.
  if (dx.Failed() || !dx.Controls().HasControl(nID)) return;
  if (!dx.m_bSaveAndValidate) {
    dx.Controls().SetControlText(nID, FormatDecimal(value));
    return;
  }
  const std::string t = Trimmed(dx.Controls().GetControlText(nID));
  char* end = nullptr;
  const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
  // The empty test must come first, because end is still null for an empty text. Trailing
  // characters such as in "1.5x" are refused, and so are "inf" and "nan", which strtod accepts.
  if (t.empty() || end == t.c_str() || *end != '\0' || !std::isfinite(v)) {
    dx.Fail(nID, "Please enter a number.");
    return;
  }
  value = v;
}

// Both bounds are allowed values. DDX_TextFloat has already stored the number by now, so after a
// failure the member can hold a value out of range and must not be used.
void DDV_MinMaxDouble(CDataExchange& dx, int nID, double value, double dMin, double dMax) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  if (value < dMin || value > dMax) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Please enter a number between %.1f and %.1f.", dMin, dMax);
    dx.Fail(nID, buf);
  }
}

bool ExchangeLiveOptions(CLiveOptionRules& rules, IDialogControls& c, bool bSave, std::string* pError) {
  CDataExchange dx(c, bSave);
  rules.DoDataExchange(dx);
  if (dx.Failed()) {
    c.FocusControl(dx.FailedControl());
    if (pError != nullptr) *pError = dx.FailMessage();
    return false;
  }
  return true;
}

// ---- 233, 227 ------------------------------------------------------------------------------------------------

void CTannetFontHgtDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1400, m_nHeight);
  DDV_MinMaxInt(dx, 1400, m_nHeight, 9, 24);
}

void CLiveCharsPerLineDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1029, m_nChars);
  DDV_MinMaxInt(dx, 1029, m_nChars, 12, 37);
}

// ---- 236 -----------------------------------------------------------------------------------------------------

namespace {
constexpr int kIndents[] = {0, 4, 8, 12, 16, 20};
}

CTannetAllAttribs::CTannetAllAttribs(int nChars, int nIndent, int nRollUp, float fVertPos) : m_nChars(nChars) {
  // Any count other than 3 or 4 selects the first button, two lines.
  m_nRollUpRadio = nRollUp == 3 ? 1 : nRollUp == 4 ? 2 : 0;
  int nRow;
  // 0, -1 and -2 are codes for the top, middle and bottom rows. Other values are a fraction of 15
  // rows: 0.5 gives 1 + trunc(7.5) = row 8. The clamp catches 1.0, which would give row 16.
  if (fVertPos == 0.0f)
    nRow = 1;
  else if (fVertPos == -1.0f)
    nRow = 8;
  else if (fVertPos == -2.0f)
    nRow = 15;
  else
    nRow = std::clamp(1 + static_cast<int>(std::trunc(fVertPos * 15.0f)), 1, 15);
  m_nRowRadio = nRow - 1;
  const auto* it = std::find(std::begin(kIndents), std::end(kIndents), nIndent);
  if (it != std::end(kIndents)) {
    m_nIndentRadio = static_cast<int>(it - std::begin(kIndents));
  } else {
    // Index 6 is the "other" button. An indent such as 6, which has no button of its own, goes to
    // the free field.
    m_nIndentRadio = 6;
    m_nOtherIndent = nIndent;
  }
  // The columns left for text: 32 characters with an indent of 4 leave 28.
  m_nActual = m_nChars - Indent();
}

// The range test guards the table, so the "other" button, or no selection at all, falls back to
// the free field.
int CTannetAllAttribs::Indent() const { return m_nIndentRadio >= 0 && m_nIndentRadio < 6 ? kIndents[m_nIndentRadio] : m_nOtherIndent; }

// Rows 1 and 15 return the codes 0 and -2. The rows between return a fraction, so row 4 gives 3 /
// 15 = 0.2; the middle row also comes back as a fraction, not as -1.
float CTannetAllAttribs::VertPos() const {
  const int nRow = m_nRowRadio + 1;
  if (nRow <= 1) return 0.0f;
  if (nRow >= 15) return -2.0f;
  return static_cast<float>(nRow - 1) / 15.0f;
}

void CTannetAllAttribs::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1029, m_nChars);
  DDV_MinMaxInt(dx, 1029, m_nChars, 12, 37);
  DDX_Radio(dx, kIndentRadios, m_nIndentRadio);
  DDX_Text(dx, 1028, m_nOtherIndent);
  DDV_MinMaxInt(dx, 1028, m_nOtherIndent, 0, 20);
  DDX_Radio(dx, kRollUpRadios, m_nRollUpRadio);
  DDX_Radio(dx, kRowRadios, m_nRowRadio);
  // The actual width is derived, so it is shown but never read back.
  if (!dx.m_bSaveAndValidate) DDX_Text(dx, 1030, m_nActual);
}

void CTannetAllAttribs::OnInitDialog(IDialogControls& c) { c.SetControlText(1030, std::to_string(m_nActual)); }

bool CTannetAllAttribs::OnCommand(IDialogControls& c, int nID) {
  if (!((nID >= 1383 && nID <= 1389) || nID == 1028)) return false;
  // The whole dialog is saved, so a width typed meanwhile counts too. If any field is invalid, the
  // old result stays on display.
  if (!ExchangeLiveOptions(*this, c, true)) return false;
  m_nActual = m_nChars - Indent();
  c.SetControlText(1030, std::to_string(m_nActual));
  return true;
}

// ---- 234 -----------------------------------------------------------------------------------------------------

CLiveSendOpts::CLiveSendOpts(const CCaptionControl& facade) {
  m_bDevice48 = facade.GetBlock().Profile.Type == kCapDevCavenaStu;
  // The Cavena STU is always shown with line sending, whatever the facade holds.
  m_nSendRadio = facade.m_nLiveSendWord != 0 && !m_bDevice48 ? 1 : 0;
  // Clamping stored values to the dialog's ranges lets an untouched dialog pass its own
  // validation.
  m_nDelayLines = std::clamp(facade.m_nLiveDelayLines, 0, 10);
  m_nDelayWords = std::clamp(facade.m_nLiveDelayWords, 0, 10);
  m_nHighlight = facade.m_nHLiteSentTannet ? 1 : 0;
  m_dFlush = std::clamp(facade.m_nLiveFlushLastTimeOut / 1000.0, 0.0, 10.0);
  m_dClose = std::clamp(facade.m_nLiveCloseDeviceTimeout / 1000.0, 0.0, 10.0);
}

void CLiveSendOpts::DoDataExchange(CDataExchange& dx) {
  // The radio is exchanged ahead of the number fields, so a click takes effect for Enabling even
  // when a later field fails.
  DDX_Radio(dx, 1383, m_nSendRadio);
  DDX_Text(dx, 1044, m_nDelayLines);
  DDV_MinMaxInt(dx, 1044, m_nDelayLines, 0, 10);
  DDX_Text(dx, 1043, m_nDelayWords);
  DDV_MinMaxInt(dx, 1043, m_nDelayWords, 0, 10);
  DDX_Check(dx, 1380, m_nHighlight);
  DDX_TextFloat(dx, 1045, m_dFlush);
  DDV_MinMaxDouble(dx, 1045, m_dFlush, 0.0, 10.0);
  DDX_TextFloat(dx, 1046, m_dClose);
  DDV_MinMaxDouble(dx, 1046, m_dClose, 0.0, 10.0);
}

bool CLiveSendOpts::OnCommand(IDialogControls& c, int nID) {
  if (nID != 1383 && nID != 1384) return false;
  // The result is deliberately unused: the choice of mode has changed and the enabling must
  // follow, even if a number is invalid.
  ExchangeLiveOptions(*this, c, true);
  return true;
}

std::string CLiveSendOpts::CheckOK() {
  // A close time of 0 skips the check. Otherwise equal times are refused too, such as 2.0 and 2.0.
  if (m_dClose > 0.0 && m_dFlush >= m_dClose)
    return "Error! The close caption device time-out value must be\ngreater than the flush last word time-out value.";
  return {};
}

// Only the delay that belongs to the chosen mode can be edited. Control ids are reused between
// templates: 1404 and 1406 are radio buttons in dialog 236.
std::vector<std::pair<int, bool>> CLiveSendOpts::Enabling() const {
  const bool bWord = m_nSendRadio == 1;
  std::vector<std::pair<int, bool>> v = {{1043, bWord}, {1404, bWord}, {1405, bWord},
                                         {1044, !bWord}, {1406, !bWord}, {1407, !bWord}};
  if (m_bDevice48) v.emplace_back(1384, false);
  return v;
}

void CLiveSendOpts::Store(CCaptionControl& facade) const {
  facade.m_nLiveDelayWords = m_nDelayWords;
  facade.m_nLiveDelayLines = m_nDelayLines;
  // On the Cavena STU the stored choice is left alone, because the radio was forced to line
  // sending and would overwrite a word setting.
  if (!m_bDevice48) facade.m_nLiveSendWord = m_nSendRadio == 1 ? 1 : 0;
  facade.m_nHLiteSentTannet = m_nHighlight ? 1 : 0;
  // Whole milliseconds, truncated: 1.2345 s is 1234 ms. The small bias keeps a decimal such as 0.3 from
  // losing a millisecond to its binary form.
  auto ms = [](double d) { return static_cast<int32_t>(std::clamp(d, 0.0, 10.0) * 1000.0 + 1e-6); };
  facade.m_nLiveFlushLastTimeOut = ms(m_dFlush);
  facade.m_nLiveCloseDeviceTimeout = ms(m_dClose);
}

// ---- 257 -----------------------------------------------------------------------------------------------------

void CLiveDebugOpts::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1503, m_nLog);
  DDX_Text(dx, 1504, m_strPath);
}

bool CLiveDebugOpts::OnCommand(IDialogControls& c, int nID) {
  if (nID != 1505) return false;
  // Saving first picks up a path typed by hand, so a cancelled file dialog leaves that path in
  // place.
  if (!ExchangeLiveOptions(*this, c, true)) return false;
  std::string path = "*.txt";
  // Calling an empty std::function throws, so the hook is tested first.
  if (m_browse && m_browse(path)) {
    m_strPath = path;
    c.SetControlText(1504, m_strPath);
  }
  return true;
}

// ---- 285 -----------------------------------------------------------------------------------------------------

CMsgEntryOptionsDlg::CMsgEntryOptionsDlg(std::string strUrl, int nMeetingId, std::string strPassword, int nTimeOut,
                                         bool bConnected)
    : m_strUrl(std::move(strUrl)), m_nMeetingId(nMeetingId), m_strPassword(std::move(strPassword)),
      m_nTimeOut(nTimeOut), m_bConnected(bConnected) {}

void CMsgEntryOptionsDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1698, m_strUrl);
  DDX_Text(dx, 1842, m_nMeetingId);
  DDV_MinMaxInt(dx, 1842, m_nMeetingId, 0, 100);
  DDX_Text(dx, 1843, m_strPassword);
  DDV_MaxChars(dx, 1843, m_strPassword, 64);
  DDX_Text(dx, 1885, m_nTimeOut);
  DDV_MinMaxInt(dx, 1885, m_nTimeOut, 1, 10);
}

void CMsgEntryOptionsDlg::OnInitDialog(IDialogControls& c) {
  c.SetControlText(1884, m_bConnected ? "You must close the LiveTextStream Connection to change the options." : "");
}

// Control 1 is the OK button. While connected, it is disabled along with the fields, so no change
// can be confirmed.
std::vector<std::pair<int, bool>> CMsgEntryOptionsDlg::Enabling() const {
  return {{1698, !m_bConnected}, {1842, !m_bConnected}, {1843, !m_bConnected}, {1885, !m_bConnected},
          {1, !m_bConnected}};
}

// Works on the width already stored in the facade, so it must run after the new width is written.
// Devices that are not caption devices keep widths above 32.
void ApplyLiveWidthLimit(CCaptionControl& facade) {
  const int nType = facade.GetDeviceIndex();
  if (facade.m_nLiveCharsPerLine > 32 && facade.IsCaptionDevice() && nType != kCapDevVirtualEncoder &&
      nType != kCapDevCavenaStu)
    facade.m_nLiveCharsPerLine = 32;
}
