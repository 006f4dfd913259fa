// The about box (template 100, "About Quillora") with the running version, and the start-up splash: a
// picture drawn by the program with the version, shown for 1.8 seconds without taking any input.
#pragma once

#include <QWidget>
#include <string>

#include "app/resources/ControlIds.h"
#include "ui/qt/CDialog.h"

class CAboutDlg : public CDialog {
public:
  explicit CAboutDlg(QWidget* pParent = nullptr) : CDialog(IDD_ABOUT_QUILLORA, pParent) {}
  std::string m_strVersion;

protected:
  void DoDataExchange(CDataExchange& dx) override { DDX_Text(dx, IDC_ABOUT_QUILLORA_VERSION_TEXT, m_strVersion); }
  void OnInitDialog() override;
};

// The version text of string 112 cut before its last full stop ("8.3.0").
std::string ShortVersionText();

class CSplashWnd : public QWidget {
public:
  static void EnableSplash(bool bEnable);
  // Shows the splash over the parent when enabled and none is shown; "WindowPos" places it.
  static void ShowSplash(QWidget* pParent, const std::string& strWindowPos);
  static void HideSplash();
  static CSplashWnd* Current();

protected:
  void paintEvent(QPaintEvent*) override;

private:
  explicit CSplashWnd(QWidget* pParent);
};
