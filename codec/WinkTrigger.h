// Wink short triggers as line-21 data: the trigger text on text channel T2 (after a Text Restart) and the
// trigger's bytes in an XDS private-data packet (CEA-608-E 9.5.6, class 0x0D). The trigger records and
// their pool belong to the document (CWinkTrigger, CWinkTriggerList).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// T2 bytes of a Wink text: Text Restart on T2 (0x1C 0x2A), then the 7-bit bytes, padded to whole pairs.
std::vector<uint8_t> BuildWinkT2Bytes(const std::string& strText);
// The XDS private-data packet (class 0x0D, type 0x01) of a trigger's XDS bytes (at most 32).
std::vector<uint8_t> BuildWinkXdsPacket(const std::string& strXds);
