// "Page Setup" of the grid's printing.
#include "app/CPageSetupDlg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/resources/ControlIds.h"
#include "document/CConfiguration.h"
#include "grid/EditingDialogs.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"

// Holds the grid's print settings for the program and edits them in a modal dialog. Margins are
// stored in pixels and shown in inches, with the two text functions converting each way. The
// dialog works on its own copies of the settings and of the 29 print column flags, and
// EditPageSetup writes them back only after OK.
GridPrintSettings& TheGridPrintSettings() {
  static GridPrintSettings s;
  return s;
}

std::string MarginToText(int nPixels, int nPixelsPerInch) {
  char buf[32];
  // 72 pixels at 96 per inch give "0.75"; a resolution of zero or less gives "0.00" instead of a
  // division by zero.
  std::snprintf(buf, sizeof buf, "%.2f", nPixelsPerInch > 0 ? static_cast<double>(nPixels) / nPixelsPerInch : 0.0);
  return buf;
}

bool MarginFromText(const std::string& strText, int nPixelsPerInch, int& nPixels) {
  const char* p = strText.c_str();
  while (*p == ' ') ++p;
  if (!*p) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old value would reject a good
  // number.
  errno = 0;
  const double inches = std::strtod(p, &end);
  while (end && *end == ' ') ++end;
  // Text without a number leaves end at its start, so the terminator test rejects it along with
  // trailing characters such as "1in". nPixels stays unchanged on failure.
  if (errno != 0 || !end || *end != '\0' || !std::isfinite(inches) || inches < 0.0 || inches > 10.0) return false;
  // The cast drops the fraction: 0.33 inches at 96 pixels per inch is 31.68 and becomes 31.
  nPixels = static_cast<int>(inches * std::max(1, nPixelsPerInch));
  return true;
}

namespace {

// A margin field: the text on loading, the pixels back when it reads as inches.
void DDX_Margin(CDataExchange& dx, int nID, int& nPixels, int nPixelsPerInch) {
  if (!dx.m_bSaveAndValidate) {
    dx.Controls().SetControlText(nID, MarginToText(nPixels, nPixelsPerInch));
    return;
  }
  int n = 0;
  if (!MarginFromText(dx.Controls().GetControlText(nID), nPixelsPerInch, n)) {
    dx.Fail(nID, "Enter a margin of 0 to 10 inches.");
    return;
  }
  nPixels = n;
}

void DDX_Flag(CDataExchange& dx, int nID, bool& b) {
  // DDX_Check exchanges an int, so the bool passes through one in both directions.
  int n = b ? 1 : 0;
  DDX_Check(dx, nID, n);
  b = n != 0;
}

}  // namespace

CPageSetupDlg::CPageSetupDlg(const GridPrintSettings& settings, const int printColumns[29], QWidget* pParent)
    : CDialog(IDD_PAGE_SETUP, pParent), m_settings(settings) {
  // The parameter is really a pointer, so the caller must supply 29 values.
  std::copy(printColumns, printColumns + 29, m_printColumns);
  m_editColumns = [this](int flags[29]) { return CVisibleColumnsDlg::EditColumns(this, flags, true); };
}

bool CPageSetupDlg::EditPageSetup(GridPrintSettings& settings, CConfiguration& cfg, QWidget* pParent) {
  CPageSetupDlg dlg(settings, cfg.m_PrintColumns, pParent);
  if (dlg.DoModal() != IDOK) return false;
  // The caller's helper is set aside because the assignment replaces the whole structure; it is
  // put back before PassOn runs, which therefore comes last.
  std::function<void(const GridPrintSettings&)> helper = settings.helper;
  settings = dlg.m_settings;
  settings.helper = std::move(helper);
  std::copy(dlg.m_printColumns, dlg.m_printColumns + 29, cfg.m_PrintColumns);
  settings.PassOn();
  return true;
}

void CPageSetupDlg::DoDataExchange(CDataExchange& dx) {
  GridPrintSettings& s = m_settings;
  DDX_Margin(dx, IDC_PAGE_SETUP_LEFT_MARGIN_IN_EDIT, s.nLeft, s.nPixelsPerInch);
  // Stops at the first bad margin so that the later fields are not exchanged. Margins already read
  // have changed only the dialog's copy.
  if (dx.Failed()) return;
  DDX_Margin(dx, IDC_PAGE_SETUP_RIGHT_MARGIN_IN_EDIT, s.nRight, s.nPixelsPerInch);
  if (dx.Failed()) return;
  DDX_Margin(dx, IDC_PAGE_SETUP_TOP_MARGIN_IN_EDIT, s.nTop, s.nPixelsPerInch);
  if (dx.Failed()) return;
  DDX_Margin(dx, IDC_PAGE_SETUP_BOTTOM_MARGIN_IN_EDIT, s.nBottom, s.nPixelsPerInch);
  if (dx.Failed()) return;
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_FRAME_BORDER_CHECK, s.bFrame);
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_ROW_HEADERS_CHECK, s.bRowHeaders);
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_COLUMN_HEADERS_CHECK, s.bColumnHeaders);
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_VERTICAL_GRID_LINES_CHECK, s.bVertLines);
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_HORIZONTAL_GRID_LINES_CHECK, s.bHorzLines);
  DDX_Flag(dx, IDC_PAGE_SETUP_PRINT_ONLY_USING_BLACK_CHECK, s.bBlackWhite);
  DDX_Flag(dx, IDC_PAGE_SETUP_HORIZONTALLY_CHECK, s.bCenterHorz);
  DDX_Flag(dx, IDC_PAGE_SETUP_VERTICALLY_CHECK, s.bCenterVert);
}

void CPageSetupDlg::OnCommand(int nID) {
  if (nID != IDC_PAGE_SETUP_PRINT_COLUMNS_BUTTON || !m_editColumns) return;
  // The column editor works on a scratch array, so cancelling it leaves the flags as they were;
  // accepted flags still wait for this dialog's own OK.
  int flags[29];
  std::copy(m_printColumns, m_printColumns + 29, flags);
  if (m_editColumns(flags)) std::copy(flags, flags + 29, m_printColumns);
}
