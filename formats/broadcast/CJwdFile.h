// The Pelloran project file (format 118, import only): comma-separated text records describing up to six
// caption programs; each caption is a CAPTION record, one DATA record per caption row with its characters as
// hexadecimal codes, and an E record. The operator chooses which program of the file to import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/CTimecode.h"
#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;
class IReporter;

extern const FormatFunctions g_JwdFunctions;

// The program chooser of the import ("Pelloran Project File (*.JWD) Import Options"): the rules of the
// dialog. A window layer shows it through the presenter it installs; without one (batch mode, no display) it
// answers Program A and says so in the log.
class CJwdOptionsDlg {
public:
  static constexpr const char* kTitle = "Pelloran Project File (*.JWD) Import Options";
  static constexpr const char* kGroup = "Select Program to Import";
  static constexpr int kPrograms = 6;

  // The chosen program, 0 (A) to 5 (F).
  int m_nProgram = 0;
  void SetProgram(int n) { m_nProgram = n >= 0 && n < kPrograms ? n : 0; }
  // "Program A" .. "Program F".
  static std::string ProgramName(int n);

  // TRUE when the operator pressed OK (the presenter then set m_nProgram).
  using Presenter = bool (*)(CJwdOptionsDlg& dlg);
  static void SetPresenter(Presenter p);
  // The chosen program (A when there is no presenter or in batch mode).
  int DoModal(IReporter& reporter);
};

class CJwdFile {
public:
  // Signatures of the first line, by file version 1 to 4.
  static constexpr std::string_view kSignatures[] = {"CTessamin_JWD V1.0", "Pelloran_JWD V1.0", "Pelloran_JWD V2.0",
                                                     "Pelloran_JWD V3.0"};
  static constexpr size_t kMaxLine = 10000;
  static constexpr size_t kMaxCaptionRows = 10;

  // The outcome of a read: rows inserted, and why it stopped early (0 at the end of the file).
  struct Result {
    int nError = 0;    // kErrImportFailed: no signature, or a record rejected the file
    int nLine = 0;     // the line that rejected it
    int nCaptions = 0; // captions inserted
    const char* pszFault = nullptr;  // what was wrong with that line (null: no signature)
  };

  // Reads the captions of program nProgram (0 to 5) into the current program of the document.
  Result Read(CByteSource& source, CQuilloDoc& doc, int nProgram, IReporter& reporter);

  // The fields sscanf would convert from `line` with `format` (%d, %x, %f, %C, %NS and literal text); the
  // numbers in order (a %C character as its code, a %S text not kept). Stops at the first mismatch.
  static int ScanFields(std::string_view line, std::string_view format, std::vector<double>& numbers);

private:
  struct Row {
    int nRow = 0;
    int nColumn = 0;
    std::vector<uint32_t> codes;
  };
  struct Caption {
    bool bOpen = false;
    int nMode = 0;
    bool bHasIn = false, bHasOut = false;
    int in[4] = {}, out[4] = {};
    int nHorz = 2, nVert = 2, nJustify = 2;
    std::vector<Row> rows;
  };
  bool HandleLine(const std::string& line, CQuilloDoc& doc, IReporter& reporter);
  void InsertCaption(CQuilloDoc& doc);
  void WriteSubtitle(CQuilloDoc& doc, const std::string& rtf, const CTimecode& in, bool bHasIn, const CTimecode& out,
                     bool bHasOut, int nMode, float fHorz, float fVert, int nJustify);
  std::string ComposeRows(const CQuilloDoc& doc, size_t first, size_t last) const;

  int m_nVersion = 0;
  int m_nProgram = 0;
  int m_nSection = -1;  // program section of the lines being read, -1 before the first
  bool m_bTwoFrames = false;
  Caption m_caption;
  CTimecode m_tcPrevOut;
  bool m_bPrevOutValid = false;
  int m_nCaptions = 0;
  const char* m_pszFault = nullptr;  // why HandleLine rejected its line
};
