// The rules of the trigger dialogs, without widgets: the Wink short trigger selector of a row and the
// trigger editor behind its New and Edit buttons, the "Wink Trigger Defaults", the V-chip rating editor
// and the "V-Chip Properties" of a program. The Qt dialogs (app/CTriggerDialogs) show this state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CVChipTrigger.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTrigger.h"

class CConfiguration;
class CWinkTriggerList;

// ---- Wink ----

// The three Wink defaults of a program's pool, as new triggers take them: the duration in seconds (1 to
// 63) and whether the trigger goes on text channel T2 and in the XDS private-data packet.
struct WinkDefaults {
  int nDurationSeconds = 10;
  bool bSendText = true;
  bool bSendXds = true;
  bool operator==(const WinkDefaults&) const = default;
};
// The pool's defaults once they were set (a duration word that is not 0), else the settings' defaults.
WinkDefaults WinkDefaultsOf(const CWinkTriggerList& pool, const CConfiguration& cfg);
void StoreWinkDefaults(const WinkDefaults& d, CWinkTriggerList& pool);
void StoreWinkDefaults(const WinkDefaults& d, CConfiguration& cfg);
// "" when the defaults can be stored, else the message.
std::string CheckWinkDefaults(const WinkDefaults& d);

// A trigger as its editor shows it. A trigger sends its text on T2 and its XDS bytes only when the box is
// checked; the text of an unchecked box is not kept.
struct WinkTriggerFields {
  std::string strName;
  int nSeconds = 10;
  bool bSendText = true;
  std::string strText;
  bool bSendXds = true;
  std::string strXds;
};
WinkTriggerFields FieldsOfWinkTrigger(const CWinkTrigger& t);
WinkTriggerFields NewWinkTriggerFields(const WinkDefaults& d);
// The editor's OK: "" with the trigger filled (its duration in frames of the time-code mode), else the
// message. Names are 1 to 40 characters; the texts are printable ASCII, T2 text at most 64 and XDS bytes at
// most 32 characters (one private-data packet); at least one of the two is sent.
std::string CheckWinkTrigger(const WinkTriggerFields& f, int nTimeCodeMode, CWinkTrigger& out);

// The selector of a row's short triggers: the pool's triggers, each checked when the row carries it. The
// row's triggers come first in the row's order, then the pool's others by id, then the new ones. Triggers
// are never changed in place (other rows may carry them): an edited trigger becomes a new one in the list.
class CWinkSelectRules {
public:
  CWinkSelectRules(const CWinkTriggerList& pool, const std::vector<uint16_t>& rowIds);
  struct Entry {
    uint16_t wId;  // 0: not in the pool yet
    CWinkTrigger trigger;
    bool bChecked;
  };
  // The list line of a trigger: its name and the seconds it stays in force.
  static std::string LineText(const CWinkTrigger& t);
  // A new trigger, checked; an equal one already listed is checked instead. The entry's index.
  int Add(const CWinkTrigger& t);
  // The edited trigger takes the entry's place (keeping its check) unless it is unchanged.
  void Replace(int nEntry, const CWinkTrigger& t);
  void SetChecked(int nEntry, bool bChecked);
  // OK: the checked new triggers go into the pool (an equal one shares its id) and the row's ids follow in
  // list order. FALSE with the message when the pool is full; the pool then keeps what went in before.
  bool Commit(CWinkTriggerList& pool, std::vector<uint16_t>& ids, std::string& strError) const;

  std::vector<Entry> m_entries;
};

// ---- V-chip ----

// The value names of a rating system (0 MPAA, 1 US TV, 2 Canadian English, 3 Canadian French) in value order.
const std::vector<const char*>& VChipRatingNames(int nSystem);
int VChipRatingOf(const CVChipTrigger& t, int nSystem);
void SetVChipRatingOf(CVChipTrigger& t, int nSystem, int nValue);
// The content flags in their check box order (V, A, S, D).
inline constexpr std::array<uint16_t, 4> kVChipContentOrder = {kVChipViolence, kVChipLanguage, kVChipSex,
                                                               kVChipDialog};
// Whether the trigger's system and US TV rating offer the content flag.
bool VChipContentEnabled(const CVChipTrigger& t, uint16_t wBit);
// The rating editor's OK: a US TV rating keeps only the content flags it offers (the other systems keep
// theirs untouched); every value is brought into its range.
void NormaliseVChipTrigger(CVChipTrigger& t);

// The "V-Chip Properties" of a program as the dialog edits them.
struct VChipPropertiesFields {
  std::string strNetworkName, strCallLetters;
  std::array<VChipPacketSend, kVChipPacketClassCount> packets{};
  bool bSendTwice = false;
};
VChipPropertiesFields FieldsOfVChipProperties(const CVChipTriggerList& pool);
// "" with the pool's properties written, else the message and the pool unchanged. The network name is at
// most 32 and the call letters at most 6 printable ASCII characters (their XDS packets); intervals are 1 to
// 3600 seconds.
std::string StoreVChipProperties(const VChipPropertiesFields& f, CVChipTriggerList& pool);
// The names of the packet classes in the dialog's order.
const char* VChipPacketClassName(int nClass);
