// QC report import (98, "Nexidia XML Report File"): the XML report of an automated caption quality check
// lists faults by time range. The import adds no rows: it marks the rows of the current program whose time
// span overlaps a fault, setting their QC error mark and appending "<severity: description>" to their
// Notes. The marks of an earlier report are removed first.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"
#include "formats/common/XmlTree.h"

class CByteSource;
class CQuilloDoc;

extern const FormatFunctions g_NexidiaReportFunctions;  // 98

class CNexidiaFile {
public:
  // Marks the document's rows from the report. 0, or kErrImportFailed for a report over CXmlTree::kMaxBytes.
  int Parse(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx);

  // Removes the report marks of a row's Notes ("<text: text>"), keeping the operator's own bracketed notes.
  static std::u16string RemoveReportMarks(const std::u16string& notes);

private:
  void ApplyParameter(const std::string& key, const std::string& value);
  void MarkError(const std::string& start, const std::string& end, const std::string& severity,
                 const std::string& value);

  CQuilloDoc* m_pDoc = nullptr;
  double m_dRate = 0;
  bool m_bRateKnown = false;
};
