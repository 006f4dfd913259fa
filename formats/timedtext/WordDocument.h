// Word and WordPerfect documents (formats 5 and 6) through an office suite run headless as a child process:
// import converts the document to RTF, which the RTF reader imports; export writes the rows as RTF (the
// text export) and converts that to a Word 97 document. Each conversion runs in a private temporary folder
// with a private office profile (macros off) under a time limit.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_WordFunctions;         // 5
extern const FormatFunctions g_WordPerfectFunctions;  // 6

inline constexpr int kErrWordTempPath = 9107;      // "Error finding the TEMP path"
inline constexpr int kErrWordMissing = 9108;       // no office suite to convert with
inline constexpr int kErrWordPerfectWrite = 9109;  // "WordPerfect documents cannot be written on this system"

// The office program and its time limit (tests put a stand-in and a short limit here).
struct COfficeConverter {
  std::string strProgram;      // absolute path; empty: "soffice" on PATH
  int nTimeoutMs = 180000;
  // Converts strInput into strOutDir with a filter ("rtf", "doc:MS Word 97", "txt:Text"), in a profile
  // folder made under strWorkDir. The converted file's path, or empty (strError says why).
  std::string Convert(const std::string& strInput, const std::string& strFilter, const std::string& strOutDir,
                      const std::string& strWorkDir, std::string& strError) const;
};

// The converter the formats use (tests may replace it for a run).
COfficeConverter& WordConverter();

// The office filter of a Word file-format number: 6 RTF, 0 Word 97; empty for a number with no writer.
std::string WordFilterOf(int nFormatNumber);

// Document to RTF bytes (import), RTF bytes to a document of a format number (export). 0 or an error id.
int ConvertWordToRtf(const std::string& strDocument, std::string& strRtf, const std::string& strTempParent,
                     IReporter& reporter);
int ConvertRtfToWord(const std::string& strRtf, int nFormatNumber, std::string& strDocument,
                     const std::string& strTempParent, IReporter& reporter);
