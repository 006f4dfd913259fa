// "Caption Export Settings" (template 442): which caption programs an export embeds, each program's CEA-608
// channel and whether its captions, V-chip ratings, WebTV links and Wink triggers go with it. The
// 608-to-708 service and language maps of the record are kept as they are (the device properties edit them).
#pragma once

#include <cstdint>
#include <string>

#include "document/CaptionEmbedSettings.h"
#include "ui/qt/CDialog.h"

// The channel list of a program: CC1 to CC4 (masks 1, 2, 4, 8); -1 for any other mask, which stays.
int EmbedChannelToIndex(uint16_t wMask);
uint16_t EmbedIndexToChannel(int nIndex, uint16_t wOld);
// OK's check: "" when the record can be used, else the message. With several programs at least one is
// on, and no two that are on share a 608 channel; the current program alone needs nothing more.
std::string CheckEmbedSettings(const CaptionEmbedSettings& s);

class CCapExportSettingsDlg : public CDialog {
public:
  explicit CCapExportSettingsDlg(const CaptionEmbedSettings& s, QWidget* pParent = nullptr);
  // TRUE on OK with the record updated; FALSE on Cancel with the record unchanged.
  static bool EditSettings(CaptionEmbedSettings& s, QWidget* pParent);
  CaptionEmbedSettings m_settings;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override { UpdateControls(); }
  void OnOK() override;

private:
  // A program's row is enabled when it is the current one (one program) or checked (several).
  void UpdateControls();
};
