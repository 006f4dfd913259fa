// Ownership of the serial ports among the program's device links (caption or subtitle device, time-code
// reader, VTR), so that two of them never open the same port.
#pragma once

#include <cstdint>

class IReporter;

enum ComPortOwnerKind : uint16_t {
  COM_PORT_FREE = 0,
  COM_PORT_CAPTION_DEVICE = 1,
  COM_PORT_TIMECODE_READER = 2,
  COM_PORT_VTR = 3,
};

class CComPortOwners {
public:
  // Ports 1 to 10 each have a slot; a port above 10 shares the slot of port 10, one below 1 that of port 1.
  static constexpr int kSlots = 10;

  // TRUE when the port's slot is owned; then the operator is told which device holds it (stop icon, title
  // "COM Port In Use") through the reporter when one is given. The kinds are not compared: a device that
  // reopens its own port releases it first.
  bool CheckComPortInUse(int nPort, int nKind, IReporter* pReporter) const;
  // Port clamped to 1 to 10; kind 0 releases it.
  void SetComPortOwner(int nPort, int nKind);
  int GetComPortOwner(int nPort) const { return m_comPortOwners[Slot(nPort)]; }
  // "caption/subtitle device", "timecode reader device", "VTR device"; empty for any other kind.
  static const char* KindName(int nKind);

private:
  static int Slot(int nPort) { return nPort <= 1 ? 0 : nPort >= kSlots ? kSlots - 1 : nPort - 1; }
  uint16_t m_comPortOwners[kSlots] = {};
};
