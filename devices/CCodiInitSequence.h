// The subtitle card's initialisation: boot check, open, font list, font uploads and width verification, one
// step at a time so that a window can run it from a timer and stay responsive. The window (or nothing, in
// tests and batch runs) is an ICodiInitUi: it shows the two text lines and the progress bar, reports Escape
// and asks whether to abort.
#pragma once

#include <cstdint>
#include <string>

class CCaptionControl;
struct CodiFontRecord;

class ICodiInitUi {
public:
  virtual ~ICodiInitUi() = default;
  // Text line 1176 (what runs) and 1177 (the font); ShowDetails shows or hides line 1177 and the bar.
  virtual void SetLine(int nControl, const std::string& text) {}
  virtual void ShowDetails(bool bShow) {}
  virtual void SetRange(int nLower, int nUpper) {}
  virtual void SetPos(int nPos) {}
  // TRUE when Escape was pressed since the last call.
  virtual bool EscapePressed() { return false; }
  // "Abort CODI initialization ?" answered Yes.
  virtual bool AskAbort() { return true; }
  // Dispatches pending window messages.
  virtual void Pump() {}
  // Runs the sequence to its end (one step per 50 ms tick in the window); TRUE when it ended with OK.
  virtual bool Run(class CCodiInitSequence& seq);
};

class CCodiInitSequence {
public:
  static constexpr int kLineStep = 1176;
  static constexpr int kLineFont = 1177;

  // nSingleFont: the font index 0 to 7 to upload and verify alone, or -1 for all.
  CCodiInitSequence(CCaptionControl& cc, ICodiInitUi& ui, bool bPrepareFonts, int nSingleFont);

  // The cancellation check made before every step: Escape answered Yes gives 9310. TRUE when cancelled.
  bool CheckCancel();
  // Runs the current step; FALSE when it failed (m_Error tells why).
  bool Step();
  bool Done() const { return m_Step >= 7; }
  // Checks and steps until done or failed: TRUE when done.
  bool RunToEnd();

  int m_Step = 0;
  int m_FontIndex = 0;
  int m_SingleFont = -1;
  bool m_PrepareFonts = true;
  int m_Uploaded = 0;
  int m_Error = 0;
  // Width queries sent by this run (what a stored width map saves).
  int m_WidthQueries = 0;

private:
  bool BootCheck();
  bool Open();
  bool ReadFonts();
  bool UploadPass();
  bool UploadFont(int index);
  bool UploadFontData(int index, const std::string& path);
  bool VerifyWidths();
  bool CalculateWidths(int index, const std::string& path);
  bool Cancelled();

  CCaptionControl& m_cc;
  ICodiInitUi& m_ui;
};
