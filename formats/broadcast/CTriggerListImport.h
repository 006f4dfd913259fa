// Two imports that hand the reading of their file on: the trigger list (format 116, a command-line import)
// holds one WebTV link in its trigger text form, which becomes a pool entry of the current program and two
// rows at the command line's start and end time codes; the AppTek XML word list (117) goes to the speech
// services' XML reader through the interface below.
#pragma once

#include <cstddef>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;

extern const FormatFunctions g_TriggerListFunctions;
extern const FormatFunctions g_AppTekXmlFunctions;

// A trigger list is one link: anything larger is not one.
inline constexpr size_t kMaxTriggerListBytes = 64 * 1024;

// Reads a trigger list into the current program. 0, or kErrImportFailed for a file over
// kMaxTriggerListBytes or when a row could not be appended.
int LoadTriggerList(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

// The AppTek XML reader of the speech services, the format context's pAppTekXml: reads the word list of the
// open file into timed rows of the document's current program. Returns 0 or an error id.
class IAppTekXmlImporter {
public:
  virtual ~IAppTekXmlImporter() = default;
  virtual int Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) = 0;
};

// Runs the context's reader on the file and returns its result; without one the import fails with
// kErrImportFailed, logged.
int LoadAppTekXml(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
