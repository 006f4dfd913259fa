// Serial-port ownership.
#include "platform/ComPortOwners.h"

#include <cstdio>
#include <string>

#include "platform/Reporter.h"

// Holds one owner kind per slot and tells the operator who has a port. The check only reads the
// table, so claiming a port takes a separate SetComPortOwner call after a FALSE answer.
const char* CComPortOwners::KindName(int nKind) {
  switch (nKind) {
    case COM_PORT_CAPTION_DEVICE: return "caption/subtitle device";
    case COM_PORT_TIMECODE_READER: return "timecode reader device";
    case COM_PORT_VTR: return "VTR device";
    default: return "";
  }
}

bool CComPortOwners::CheckComPortInUse(int nPort, int nKind, IReporter* pReporter) const {
  int nOwner = m_comPortOwners[Slot(nPort)];
  if (nOwner == COM_PORT_FREE) return false;
  if (pReporter) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "The serial communications port (COM%d) for the %s is currently\nin use by the %s\n\n"
                  "Select another COM port and try again.",
                  nPort, KindName(nKind), KindName(nOwner));
    pReporter->Message(text, ReportIcon::Error);  // the shell titles it "COM Port In Use"
  }
  return true;
}

void CComPortOwners::SetComPortOwner(int nPort, int nKind) {
  // Clamps as Slot does, so setter and check meet on one slot: port 0 becomes 1 (index 0), port 12
  // becomes 10 (index 9).
  int nClamped = nPort < 1 ? 1 : nPort > kSlots ? kSlots : nPort;
  m_comPortOwners[nClamped - 1] = static_cast<uint16_t>(nKind);
}
