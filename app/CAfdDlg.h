// The "Active Format Description (AFD)" dialog (template 301): the AFD code a video export writes (a code of
// the 4:3 or of the 16:9 coded frame), or the source's own AFD kept, with a small drawing of the framing.
// The rules are a plain class the tests drive; the dialog shows them. It has no Cancel: the exporter reads
// the members back however it closed.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/qt/CDialog.h"

struct AfdChoice;

// The AFD codes of each coded frame's list, by list index.
inline constexpr int kAfd43Codes[9] = {2, 3, 4, 8, 10, 11, 13, 14, 15};
inline constexpr int kAfd169Codes[8] = {4, 8, 9, 10, 11, 13, 14, 15};

class CAfdRules {
public:
  // The list index of a code: a code not in the frame's list is that list's "Full Frame".
  static int Index43(int nCode);
  static int Index169(int nCode);
  static int Code43(int nIndex);
  static int Code169(int nIndex);

  // Exclusivity, validation and the current values from the members the exporter set.
  void Init();
  // The operator's choices.
  void SetEncode(bool bOn);
  void SetPreserve(bool bOn);
  void SetAspect(int nAspect);
  void Choose43(int nIndex);
  void Choose169(int nIndex);

  // The enabling rules.
  bool PreserveEnabled() const { return m_bCanPreserve && !m_bEncode; }
  bool EncodeControlsEnabled() const { return m_bEncode != 0; }
  bool List43Enabled() const { return m_bEncode && m_nAspect == 0; }
  bool List169Enabled() const { return m_bEncode && m_nAspect == 1; }
  // What the preview draws: the aspect (0 into frame 1774, 1 into 1775) and the list index; FALSE when
  // neither check box is set.
  bool Shown(int& nAspect, int& nIndex) const;

  // The AFD byte of the current choice: code x 8, plus 4 for the 16:9 coded frame.
  uint8_t EncodedByte() const;

  int m_bEncode = 0;
  int m_nLine = 0;
  int m_bBothFields = 0;
  int m_bCanPreserve = 0;
  int m_bPreserve = 0;
  int m_nEncAspect = 1, m_nEnc43Code = 8, m_nEnc169Code = 8;
  int m_nSrcAspect = 1, m_nSrc43Code = 8, m_nSrc169Code = 8;
  int m_nAspect = 1, m_n43Code = 8, m_n169Code = 8;
  int m_nCur43Index = 3, m_nCur169Index = 1;
  int m_nEnc43Index = 3, m_nEnc169Index = 1;
  int m_nSrc43Index = 3, m_nSrc169Index = 1;
};

// One element of the preview: an ellipse outline or a filled bar, in the frame's coordinates.
struct AfdShape {
  enum Kind { Ellipse, BlackBar, GreyBar } kind;
  int l, t, r, b;
};
// The preview of list entry nIndex of the coded frame nAspect (0 4:3, 1 16:9) drawn into (l, t, r, b).
std::vector<AfdShape> AfdPreviewShapes(int nAspect, int nIndex, int l, int t, int r, int b);

class CAfdDlg : public CDialog, public CAfdRules {
public:
  explicit CAfdDlg(QWidget* pParent = nullptr);
  // The export's question: the source's AFD preset, the dialog run, the choice read back.
  static void ChooseAfd(AfdChoice& choice, QWidget* pParent);
  // Shows the members in the controls and applies the enabling rules.
  void ShowRules();

protected:
  void OnInitDialog() override;
  void paintEvent(QPaintEvent* e) override;

private:
  bool m_bShowing = false;
};
