// The open time-code reader as the caption device facade sees it, so that an Ultech encoder on the same
// serial port as an Ultech reader shares the reader's port. The time-code reader implements it; until then
// no reader is linked and every device opens its own port.
#pragma once

#include <memory>

class CSerialPort;

class ISharedReaderPort {
public:
  virtual ~ISharedReaderPort() = default;
  virtual int PortNumber() const = 0;        // "COM n"
  virtual int ReaderType() const = 0;        // TimecodeDeviceType; 7 and 10 are the Ultech readers
  virtual bool IsOpen() const = 0;
  virtual std::shared_ptr<CSerialPort> Port() const = 0;
  // While set the reader polls an InsertaCap with a single BEL byte.
  virtual void SetBellQuery(bool b) = 0;
};
