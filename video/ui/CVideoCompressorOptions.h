// "Video Compressor Settings": the compressor of a video export, what it supports with its current and
// default settings (key-frame rate, P frames per key frame, quality), "Configure" for the compressor's own
// pages (off: FFmpeg's encoders offer none here). The rules live in CVideoCompressorOptionsRules.
#pragma once

#include <string>
#include <vector>

#include "ui/qt/CDialog.h"
#include "video/directshow/CVideoCompressorOptionsRules.h"

class CVideoCompressorOptions : public CDialog {
public:
  static constexpr int kTemplate = 258;
  CVideoCompressorOptions(IVideoCompressorCatalog& catalog, IReporter& reporter, QWidget* pParent = nullptr)
      : CDialog(kTemplate, pParent), m_rules(catalog, reporter) {}

  // The names in list order (the last "Full Frames (Uncompressed)") and the selected index; read back after OK.
  std::vector<std::string> m_names;
  int m_nIndex = 0;

  CVideoCompressorOptionsRules& Rules() { return m_rules; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnSelchangeCompressor(int nIndex);
  void ShowControls();

private:
  CVideoCompressorOptionsRules m_rules;
};

// The shell's answer to IFormatDialogs::ChooseVideoCompressor: the dialog over pParent with FFmpeg's
// encoders, its failures in message boxes over it; TRUE on OK with nIndex the chosen entry, FALSE on Cancel
// (nIndex as it was).
bool ShowVideoCompressorOptions(QWidget* pParent, const std::vector<std::string>& names, int& nIndex);
