// ASF header reading and script-command rewriting (see CWmvFile.h).
#include "formats/timedtext/CWmvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

using Guid = uint8_t[16];

// GUIDs as they are stored (the first three fields little-endian).
constexpr uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kHeaderExtension[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kScriptCommand[16] = {0x30, 0x1A, 0xFB, 0x1E, 0x62, 0x0B, 0xD0, 0x11,
                                        0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr uint8_t kExtStreamProperties[16] = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                              0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr uint8_t kVideoMedia[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint8_t kAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint8_t kCommandMedia[16] = {0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11,
                                       0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr uint8_t kTimecodeExtension[16] = {0xEC, 0x95, 0x95, 0x39, 0x67, 0x86, 0x2D, 0x4E,
                                            0x8F, 0xDB, 0x98, 0x81, 0x4C, 0xE7, 0x6C, 0x1E};
constexpr uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Script Command Object's reserved field.
constexpr uint8_t kScriptReserved[16] = {0x30, 0x1A, 0xFB, 0x4B, 0x62, 0x0B, 0xD0, 0x11,
                                         0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};

bool SameGuid(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Set64(std::string& s, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string At(const char* object, size_t offset) {
  return std::string(object) + " at offset " + std::to_string(offset);
}

// A bounded reader over one object's body.
struct Body {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool Has(size_t n) const { return n <= size - pos; }
};

bool ReadStreamProperties(const uint8_t* p, size_t size, size_t offset, AsfHeaderInfo& info, std::string& err) {
  if (size < 24 + 54) return (err = At("Stream Properties Object", offset) + ": too short"), false;
  const uint8_t* b = p + 24;
  const uint32_t typeLen = Le32(b + 40), ecLen = Le32(b + 44);
  const uint16_t flags = Le16(b + 48);
  if (uint64_t(typeLen) + ecLen > size - 24 - 54)
    return (err = At("Stream Properties Object", offset) + ": type data beyond the object"), false;
  const int stream = flags & 0x7F;
  if (SameGuid(b, kVideoMedia)) {
    if (info.nVideoStream < 0) {
      info.nVideoStream = stream;
      if (typeLen >= 11) info.nVideoWidth = static_cast<int>(Le32(b + 54));
    }
  } else if (SameGuid(b, kAudioMedia)) {
    if (info.nAudioStream < 0) info.nAudioStream = stream;
  } else if (SameGuid(b, kCommandMedia)) {
    if (info.nScriptStream < 0) info.nScriptStream = stream;
  }
  return true;
}

bool ReadExtStreamProperties(const uint8_t* p, size_t size, size_t offset, AsfHeaderInfo& info, std::string& err) {
  const std::string where = At("Extended Stream Properties Object", offset);
  if (size < 24 + 64) return (err = where + ": too short"), false;
  Body b{p + 24, size - 24};
  const uint16_t stream = Le16(b.p + 48);
  const uint64_t avg = Le64(b.p + 52);
  const uint16_t names = Le16(b.p + 60), systems = Le16(b.p + 62);
  b.pos = 64;
  for (uint16_t i = 0; i < names; ++i) {
    if (!b.Has(4)) return (err = where + ": stream names beyond the object"), false;
    const uint16_t len = Le16(b.p + b.pos + 2);
    b.pos += 4;
    if (!b.Has(len)) return (err = where + ": stream name beyond the object"), false;
    b.pos += len;
  }
  for (uint16_t i = 0; i < systems; ++i) {
    if (!b.Has(22)) return (err = where + ": payload extension systems beyond the object"), false;
    AsfHeaderInfo::PayloadExtension ext;
    ext.nStream = stream & 0x7F;
    ext.nDataSize = Le16(b.p + b.pos + 16);
    ext.bTimecode = SameGuid(b.p + b.pos, kTimecodeExtension);
    if (ext.bTimecode) info.bTimecodeExtension = true;
    info.extensions.push_back(ext);
    const uint32_t infoLen = Le32(b.p + b.pos + 18);
    b.pos += 22;
    if (!b.Has(infoLen)) return (err = where + ": extension system data beyond the object"), false;
    b.pos += infoLen;
  }
  // A stream may be declared only here: its Stream Properties Object then closes this object.
  if (b.Has(24) && SameGuid(b.p + b.pos, kStreamProperties)) {
    const uint64_t spoSize = Le64(b.p + b.pos + 16);
    if (spoSize < 24 || !b.Has(spoSize)) return (err = where + ": stream properties beyond the object"), false;
    if (!ReadStreamProperties(b.p + b.pos, static_cast<size_t>(spoSize), offset + 24 + b.pos, info, err)) return false;
  }
  if (info.nVideoStream == stream || (info.nAvgTimePerFrame == 0 && avg != 0 && info.nVideoStream < 0))
    info.nAvgTimePerFrame = static_cast<int64_t>(avg);
  return true;
}

bool ReadHeaderExtension(const uint8_t* p, size_t size, size_t offset, AsfHeaderInfo& info, std::string& err) {
  const std::string where = At("Header Extension Object", offset);
  if (size < 24 + 22) return (err = where + ": too short"), false;
  const uint32_t dataSize = Le32(p + 24 + 18);
  if (dataSize > size - 46) return (err = where + ": data beyond the object"), false;
  size_t at = 46;
  const size_t end = 46 + dataSize;
  while (at + 24 <= end) {
    const uint64_t objSize = Le64(p + at + 16);
    if (objSize < 24 || objSize > end - at)
      return (err = At("object", offset + at) + ": size " + std::to_string(objSize) + " beyond its header extension"),
             false;
    if (SameGuid(p + at, kExtStreamProperties) &&
        !ReadExtStreamProperties(p + at, static_cast<size_t>(objSize), offset + at, info, err))
      return false;
    at += static_cast<size_t>(objSize);
  }
  return true;
}

bool ReadScriptCommands(const uint8_t* p, size_t size, size_t offset, AsfHeaderInfo& info, std::string& err) {
  const std::string where = At("Script Command Object", offset);
  if (size < 24 + 20) return (err = where + ": too short"), false;
  Body b{p + 24, size - 24};
  const uint16_t commands = Le16(b.p + 16), types = Le16(b.p + 18);
  b.pos = 20;
  auto readName = [&](uint16_t chars, std::u16string& out) {
    if (!b.Has(size_t(chars) * 2)) return false;
    out.clear();
    for (uint16_t i = 0; i < chars; ++i) out.push_back(static_cast<char16_t>(Le16(b.p + b.pos + 2 * i)));
    b.pos += size_t(chars) * 2;
    while (!out.empty() && out.back() == 0) out.pop_back();  // the stored terminator
    return true;
  };
  std::vector<std::u16string> typeNames(types);
  for (uint16_t i = 0; i < types; ++i) {
    if (!b.Has(2)) return (err = where + ": command types beyond the object"), false;
    const uint16_t len = Le16(b.p + b.pos);
    b.pos += 2;
    if (!readName(len, typeNames[i])) return (err = where + ": command type name beyond the object"), false;
  }
  for (uint16_t i = 0; i < commands; ++i) {
    if (!b.Has(8)) return (err = where + ": commands beyond the object"), false;
    AsfHeaderInfo::Command c;
    c.nTimeMs = Le32(b.p + b.pos);
    const uint16_t type = Le16(b.p + b.pos + 4), len = Le16(b.p + b.pos + 6);
    b.pos += 8;
    if (!readName(len, c.strCommand)) return (err = where + ": command name beyond the object"), false;
    if (type < types) c.strType = typeNames[type];
    info.commands.push_back(std::move(c));
  }
  return true;
}

}  // namespace

uint64_t AsfHeaderInfo::Duration() const {
  const uint64_t preroll = nPreroll * 10000;
  return nPlayDuration > preroll ? nPlayDuration - preroll : 0;
}

bool ParseAsfHeader(const CByteSource& header, AsfHeaderInfo& info, std::string& err) {
  info = AsfHeaderInfo();
  const uint8_t* p = header.Data();
  const size_t n = header.Size();
  if (n < 30 || !SameGuid(p, kHeaderObject)) return (err = At("Header Object", 0) + ": not an ASF file"), false;
  const uint64_t size = Le64(p + 16);
  if (size < 30 || size > n)
    return (err = At("Header Object", 0) + ": size " + std::to_string(size) + " beyond the file"), false;
  info.nHeaderSize = size;
  info.nHeaderObjects = Le32(p + 24);
  size_t at = 30;
  const size_t end = static_cast<size_t>(size);
  for (uint32_t i = 0; i < info.nHeaderObjects; ++i) {
    if (end - at < 24) return (err = At("Header Object", 0) + ": fewer objects than it counts"), false;
    const uint64_t objSize = Le64(p + at + 16);
    if (objSize < 24 || objSize > end - at)
      return (err = At("object", at) + ": size " + std::to_string(objSize) + " beyond the header"), false;
    const uint8_t* o = p + at;
    const size_t os = static_cast<size_t>(objSize);
    if (SameGuid(o, kFileProperties)) {
      if (os < 24 + 80) return (err = At("File Properties Object", at) + ": too short"), false;
      info.nFilePropertiesAt = at;
      info.nFileSize = Le64(o + 24 + 16);
      info.nDataPackets = Le64(o + 24 + 32);
      info.nPlayDuration = Le64(o + 24 + 40);
      info.nPreroll = Le64(o + 24 + 56);
      const uint32_t minPacket = Le32(o + 24 + 68), maxPacket = Le32(o + 24 + 72);
      info.nPacketSize = minPacket == maxPacket ? minPacket : 0;
    } else if (SameGuid(o, kStreamProperties)) {
      if (!ReadStreamProperties(o, os, at, info, err)) return false;
    } else if (SameGuid(o, kHeaderExtension)) {
      if (!ReadHeaderExtension(o, os, at, info, err)) return false;
    } else if (SameGuid(o, kScriptCommand)) {
      info.nScriptObjectAt = at;
      info.nScriptObjectSize = objSize;
      if (!ReadScriptCommands(o, os, at, info, err)) return false;
    }
    at += os;
  }
  if (!info.nFilePropertiesAt) return (err = At("Header Object", 0) + ": no File Properties Object"), false;
  return true;
}

std::string BuildAsfHeaderWithScripts(const CByteSource& header, const AsfHeaderInfo& info,
                                      const std::vector<AsfHeaderInfo::Command>& commands) {
  // The new Script Command Object: one command type per distinct type name.
  std::vector<std::u16string> types;
  for (const auto& c : commands) {
    bool known = false;
    for (const auto& t : types) known = known || t == c.strType;
    if (!known) types.push_back(c.strType);
  }
  std::string body(reinterpret_cast<const char*>(kScriptReserved), 16);
  Put16(body, static_cast<uint16_t>(commands.size()));
  Put16(body, static_cast<uint16_t>(types.size()));
  // A name's length is counted in 16 bits with its terminator: a longer one is cut.
  auto putName = [&](const std::u16string& name) {
    const size_t units = std::min<size_t>(name.size(), 0xFFFE);
    Put16(body, static_cast<uint16_t>(units + 1));
    for (size_t i = 0; i < units; ++i) Put16(body, name[i]);
    Put16(body, 0);
  };
  for (const auto& t : types) putName(t);
  for (const auto& c : commands) {
    Put32(body, c.nTimeMs);
    uint16_t index = 0;
    while (types[index] != c.strType) ++index;
    Put16(body, index);
    putName(c.strCommand);
  }
  std::string object(reinterpret_cast<const char*>(kScriptCommand), 16);
  Put64(object, 24 + body.size());
  object += body;

  // Every Script Command Object of the header goes; the new one takes the first one's place, or follows the
  // File Properties Object when there was none.
  const std::string_view old = header.View().substr(0, static_cast<size_t>(info.nHeaderSize));
  const uint8_t* p = header.Data();
  std::string out(old.substr(0, 30));
  uint32_t objects = 0;
  bool placed = false;
  size_t newFilePropertiesAt = info.nFilePropertiesAt;  // where the objects before it leave it
  size_t at = 30;
  for (uint32_t i = 0; i < info.nHeaderObjects; ++i) {
    const size_t size = static_cast<size_t>(Le64(p + at + 16));  // checked by ParseAsfHeader
    if (SameGuid(p + at, kScriptCommand)) {
      if (!placed) {
        out += object;
        ++objects;
        placed = true;
      }
    } else {
      if (at == info.nFilePropertiesAt) newFilePropertiesAt = out.size();
      out.append(old.substr(at, size));
      ++objects;
      if (!placed && !info.nScriptObjectAt && at == info.nFilePropertiesAt) {
        out += object;
        ++objects;
        placed = true;
      }
    }
    at += size;
  }
  out.append(old.substr(at));  // bytes after the counted objects stay as they were
  Set64(out, 16, out.size());
  Set32(out, 24, objects);
  const int64_t growth = static_cast<int64_t>(out.size()) - static_cast<int64_t>(info.nHeaderSize);
  // Unsigned: a damaged file size field stays as far off as it was.
  Set64(out, newFilePropertiesAt + 24 + 16, info.nFileSize + static_cast<uint64_t>(growth));
  return out;
}

// ---- Data packets ----------------------------------------------------------------------------------------

namespace {

// A bounded cursor over one packet.
struct Cursor {
  const uint8_t* p;
  size_t end;
  size_t pos = 0;
  bool Has(size_t n) const { return pos <= end && n <= end - pos; }
  // A field of 0, 1, 2 or 4 bytes, as the packet's length-type bits give it.
  bool Var(int type, uint32_t& v) {
    static constexpr size_t kBytes[4] = {0, 1, 2, 4};
    const size_t n = kBytes[type & 3];
    if (!Has(n)) return false;
    v = n == 0 ? 0 : n == 1 ? p[pos] : n == 2 ? Le16(p + pos) : Le32(p + pos);
    pos += n;
    return true;
  }
};

}  // namespace

bool CAsfPacketParser::Feed(const uint8_t* p, size_t nSize, size_t nOffset, std::string& err) {
  const std::string where = At("data packet", nOffset);
  auto fail = [&](const char* what) { return (err = where + ": " + what), false; };
  Cursor c{p, nSize};
  if (!c.Has(1)) return fail("empty");
  if (p[0] & 0x80) {  // error correction data: its length in the low bits
    if (p[0] & 0x60) return fail("error correction length type not supported");
    c.pos = 1 + (p[0] & 0x0F);
  }
  if (!c.Has(2)) return fail("payload parsing information beyond the packet");
  const uint8_t lengthFlags = p[c.pos], propertyFlags = p[c.pos + 1];
  c.pos += 2;
  uint32_t packetLength = 0, sequence = 0, padding = 0;
  if (!c.Var(lengthFlags >> 5, packetLength) || !c.Var(lengthFlags >> 1, sequence) ||
      !c.Var(lengthFlags >> 3, padding) || !c.Has(6))
    return fail("payload parsing information beyond the packet");
  c.pos += 6;  // send time and duration
  if (packetLength != 0 && packetLength < c.pos) return fail("packet length shorter than its header");
  if (packetLength != 0 && packetLength < c.end) c.end = packetLength;
  if (padding > c.end - c.pos) return fail("padding beyond the packet");
  c.end -= padding;
  const bool multiple = lengthFlags & 1;
  int payloads = 1, payloadLengthType = 0;
  if (multiple) {
    if (!c.Has(1)) return fail("payload flags beyond the packet");
    payloads = p[c.pos] & 0x3F;
    payloadLengthType = p[c.pos] >> 6;
    ++c.pos;
  }
  for (int i = 0; i < payloads; ++i) {
    if (!c.Has(1)) return fail("payload beyond the packet");
    const int stream = p[c.pos++] & 0x7F;
    uint32_t object = 0, offset = 0, replicated = 0;
    if (!c.Var(propertyFlags >> 4, object) || !c.Var(propertyFlags >> 2, offset) || !c.Var(propertyFlags, replicated))
      return fail("payload header beyond the packet");
    if (!c.Has(replicated)) return fail("replicated data beyond the packet");
    const uint8_t* rep = p + c.pos;
    c.pos += replicated;
    if (replicated == 1) {
      // Compressed payloads: whole media objects of one byte's length each; the offset field is the time.
      const uint32_t delta = rep[0];
      uint32_t length = static_cast<uint32_t>(c.end - c.pos);
      if (multiple && !c.Var(payloadLengthType, length)) return fail("payload length beyond the packet");
      if (!c.Has(length)) return fail("compressed payload beyond the packet");
      const size_t stop = c.pos + length;
      for (uint32_t n = 0; c.pos < stop; ++n) {
        const uint8_t len = p[c.pos++];
        if (len > stop - c.pos) return fail("sub-payload beyond its payload");
        Payload(stream, object + n, 0, len, offset + n * delta, p + c.pos, len, nullptr, 0);
        c.pos += len;
      }
      continue;
    }
    if (replicated != 0 && replicated < 8) return fail("replicated data too short");
    uint32_t length = static_cast<uint32_t>(c.end - c.pos);
    if (multiple && !c.Var(payloadLengthType, length)) return fail("payload length beyond the packet");
    if (!c.Has(length)) return fail("payload data beyond the packet");
    const uint32_t objectSize = replicated ? Le32(rep) : length;
    const uint32_t presentation = replicated ? Le32(rep + 4) : 0;
    Payload(stream, object, offset, objectSize, presentation, p + c.pos, length, replicated ? rep + 8 : nullptr,
            replicated ? replicated - 8 : 0);
    c.pos += length;
  }
  return true;
}

void CAsfPacketParser::Payload(int nStream, uint32_t nObject, uint32_t nOffset, uint32_t nObjectSize,
                               uint32_t nPresentation, const uint8_t* pData, size_t nLen, const uint8_t* pExt,
                               size_t nExtLen) {
  nLatestTime = std::max(nLatestTime, nPresentation);
  if (nStream == m_info.nVideoStream && nOffset == 0 && !(m_bVideoSeen && nObject == m_nVideoObject)) {
    // A new video sample: its time, and its time code among the payload extensions.
    m_nFirstVideoTime = m_bVideoSeen ? std::min(m_nFirstVideoTime, nPresentation) : nPresentation;
    m_nLastVideoTime = m_bVideoSeen ? std::max(m_nLastVideoTime, nPresentation) : nPresentation;
    m_bVideoSeen = true;
    m_nVideoObject = nObject;
    ++nVideoSamples;
    size_t at = 0;
    for (const AsfHeaderInfo::PayloadExtension& e : m_info.extensions) {
      if (e.nStream != nStream) continue;
      size_t size = e.nDataSize;
      if (size == 0xFFFF) {
        if (nExtLen - at < 2) break;
        size = Le16(pExt + at);
        at += 2;
      }
      if (size > nExtLen - at) break;
      // The time-code record: a 16-bit range, then the 32-bit time code.
      if (e.bTimecode && size >= 6 && !bTimecodeFound) {
        bTimecodeFound = true;
        nTimecode = Le32(pExt + at + 2);
      }
      at += size;
    }
  }
  if (nStream != m_info.nScriptStream || m_info.nScriptStream < 0) return;
  if (nOffset == 0) {
    m_bScriptOpen = true;
    m_nScriptObject = nObject;
    m_nScriptSize = nObjectSize;
    m_nScriptTime = nPresentation;
    m_script.clear();
  } else if (!m_bScriptOpen || nObject != m_nScriptObject || nOffset != m_script.size()) {
    m_bScriptOpen = false;  // a fragment out of its place: the sample is lost
    return;
  }
  if (nLen > m_nScriptSize - m_script.size()) {
    m_bScriptOpen = false;  // more than the sample's declared size
    return;
  }
  m_script.append(reinterpret_cast<const char*>(pData), nLen);
  if (m_script.size() == m_nScriptSize) {
    m_bScriptOpen = false;
    ScriptSample(m_nScriptTime, m_script);
  }
}

void CAsfPacketParser::ScriptSample(uint32_t nPresentation, const std::string& bytes) {
  // The type and the command, each UTF-16LE up to its terminator; the command may take the rest.
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t units = bytes.size() / 2;
  AsfHeaderInfo::Command c;
  size_t i = 0;
  while (i < units && Le16(b + 2 * i) != 0) c.strType.push_back(static_cast<char16_t>(Le16(b + 2 * i++)));
  if (i >= units) return;  // shorter than its type
  for (++i; i < units && Le16(b + 2 * i) != 0; ++i) c.strCommand.push_back(static_cast<char16_t>(Le16(b + 2 * i)));
  const uint64_t preroll = m_info.nPreroll;
  c.nTimeMs = nPresentation > preroll ? static_cast<uint32_t>(nPresentation - preroll) : 0;
  scripts.push_back(std::move(c));
}

int64_t CAsfPacketParser::AvgTimePerFrame() const {
  if (nVideoSamples < 2) return 0;
  return static_cast<int64_t>(m_nLastVideoTime - m_nFirstVideoTime) * 10000 / (nVideoSamples - 1);
}

bool ScanAsfPackets(const std::string& strPath, const AsfHeaderInfo& info, CAsfPacketParser& parser,
                    const std::function<bool()>& stop, std::string& err) {
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (err = std::strerror(errno)), false;
  struct stat st {};
  const uint64_t fileSize = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  auto readAt = [&](uint64_t at, size_t n, std::string& out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    return got == n;
  };
  const size_t dataAt = static_cast<size_t>(info.nHeaderSize);
  bool ok = true;
  std::string head, packet;
  if (!readAt(dataAt, 50, head) || !SameGuid(reinterpret_cast<const uint8_t*>(head.data()), kDataObject)) {
    err = At("Data Object", dataAt) + ": missing";
    ok = false;
  } else if (info.nPacketSize < 8 || info.nPacketSize > (1u << 20)) {
    err = At("File Properties Object", info.nFilePropertiesAt) + ": packet size " + std::to_string(info.nPacketSize);
    ok = false;
  } else {
    // The packets: as many as the Data Object holds (its size 0 while it was being written: the file's end),
    // and no more than it counts when it counts them.
    const uint64_t size = Le64(reinterpret_cast<const uint8_t*>(head.data()) + 16);
    const uint64_t counted = Le64(reinterpret_cast<const uint8_t*>(head.data()) + 40);
    const uint64_t end = size >= 50 && size <= fileSize - dataAt ? dataAt + size : fileSize;
    uint64_t packets = (end - dataAt - 50) / info.nPacketSize;
    if (counted != 0) packets = std::min(packets, counted);
    uint64_t at = dataAt + 50;
    for (uint64_t n = 0; ok && n < packets && !(stop && stop()); ++n, at += info.nPacketSize) {
      if (!readAt(at, info.nPacketSize, packet)) {
        err = At("data packet", static_cast<size_t>(at)) + ": cannot be read";
        ok = false;
      } else {
        ok = parser.Feed(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), static_cast<size_t>(at), err);
      }
    }
  }
  ::close(fd);
  return ok;
}

namespace {

// The first bytes of a file, up to its Header Object's end (at most 64 MiB).
bool ReadHeaderBytes(const std::string& path, std::string& bytes, std::string& err) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (err = std::strerror(errno)), false;
  auto readUpTo = [&](size_t total) {
    while (bytes.size() < total) {
      char buf[65536];
      const ssize_t got = ::read(fd, buf, std::min(sizeof buf, total - bytes.size()));
      if (got <= 0) return;
      bytes.append(buf, static_cast<size_t>(got));
    }
  };
  readUpTo(30);
  if (bytes.size() >= 24) {
    const uint64_t size = Le64(reinterpret_cast<const uint8_t*>(bytes.data()) + 16);
    if (size <= (64u << 20)) readUpTo(static_cast<size_t>(size));
  }
  ::close(fd);
  return true;
}

void ReportError(IReporter& reporter, const std::string& text, const std::string& detail) {
  reporter.Log(text + " " + detail);
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(text + "\n\n" + detail, ReportIcon::Error);
}

}  // namespace

bool CWmvFile::GetInfo(const std::string& strPath, int& nWidth, int64_t& nFrameDuration, bool& bTimecodeExtension,
                       bool& bTimecodeFound, uint32_t& nTimecode) {
  nWidth = 0;
  nFrameDuration = 0;
  bTimecodeExtension = bTimecodeFound = false;
  nTimecode = 0;
  std::string bytes, err;
  if (!ReadHeaderBytes(strPath, bytes, err)) return false;
  AsfHeaderInfo info;
  if (!ParseAsfHeader(CByteSource(bytes), info, err)) return false;
  nWidth = info.nVideoWidth;
  nFrameDuration = info.nAvgTimePerFrame;
  bTimecodeExtension = info.bTimecodeExtension;
  // The first video samples: their time code, and their times where the header gives no frame duration.
  CAsfPacketParser packets(info);
  ScanAsfPackets(
      strPath, info, packets,
      [&] { return packets.nVideoSamples >= 5 || (packets.bTimecodeFound && info.nAvgTimePerFrame != 0); }, err);
  bTimecodeFound = packets.bTimecodeFound;
  nTimecode = packets.nTimecode;
  if (nFrameDuration == 0) nFrameDuration = packets.AvgTimePerFrame();
  return true;
}

bool CWmvFile::Read(const std::string& strPath, std::vector<std::u16string>& captions, IReporter& reporter,
                    bool* pAborted) {
  if (pAborted) *pAborted = false;
  std::string bytes, err;
  if (!ReadHeaderBytes(strPath, bytes, err)) {
    ReportError(reporter, "Error opening the input file.", strPath + ": " + err);
    return false;
  }
  AsfHeaderInfo info;
  if (!ParseAsfHeader(CByteSource(bytes), info, err)) {
    ReportError(reporter, "Error: can't get the file header.", err);
    return false;
  }
  // The header's commands first, then the script stream's samples, each in file order. The packets are read
  // under the status-bar progress (the share of the file's duration read), with the Escape question.
  CAsfPacketParser packets(info);
  reporter.EscapePressed();  // a press from before the import does not count
  const bool progress = reporter.BeginProgress(0, 100, 171);
  const uint64_t durationMs = info.Duration() / 10000;
  bool aborted = false;
  auto step = [&] {
    if (progress && durationMs > 0) {
      const uint64_t ms = packets.nLatestTime > info.nPreroll ? packets.nLatestTime - info.nPreroll : 0;
      reporter.StepProgress(static_cast<int>(std::min<uint64_t>(100, ms * 100 / durationMs)));
    }
    aborted = reporter.EscapeAbort("Abort import from WMV file ?");
    return aborted;
  };
  const bool scanned = info.nScriptStream < 0 || ScanAsfPackets(strPath, info, packets, step, err);
  reporter.EndProgress();
  if (aborted) {
    if (pAborted) *pAborted = true;
    reporter.Log("Import from WMV file aborted: " + strPath);
    return false;
  }
  if (!scanned) {
    ReportError(reporter, "Error: Can't read sample " + std::to_string(packets.scripts.size() + 1) + " from file.", err);
    return false;
  }
  for (const auto* list : {&info.commands, &packets.scripts})
    for (const auto& c : *list)
      captions.push_back(AsciiToUtf16("<Sync Start=" + std::to_string(c.nTimeMs) + ">") + c.strCommand);
  return true;
}

namespace {

// The input's new header for a copy whose commands are the captions (see CWmvFile::Write), and the offset
// where its Data Object begins. FALSE when the input is not ASF or its header does not fit (reported).
bool CopyHeader(const std::string& strInput, const std::vector<std::u16string>& captions, IReporter& reporter,
                std::string& newHeader, uint64_t& nDataAt) {
  std::string bytes, err;
  if (!ReadHeaderBytes(strInput, bytes, err)) {
    ReportError(reporter, "Error opening the input file.", strInput + ": " + err);
    return false;
  }
  AsfHeaderInfo info;
  if (!ParseAsfHeader(CByteSource(bytes), info, err)) {
    ReportError(reporter, "Error adding scripts to the output file.", strInput + ": " + err);
    return false;
  }
  std::vector<AsfHeaderInfo::Command> commands;
  const uint64_t duration = info.Duration();
  for (const std::u16string& s : captions) {
    // Eight digits of milliseconds, most significant first, then the command.
    int64_t ms = 0;
    for (size_t i = 0; i < 8 && i < s.size(); ++i) ms = ms * 10 + (int(s[i]) - '0');
    if (ms < 0 || static_cast<uint64_t>(ms) * 10000 > duration) continue;
    AsfHeaderInfo::Command c;
    c.nTimeMs = static_cast<uint32_t>(ms);
    c.strType = u"TEXT";
    c.strCommand = s.size() > 8 ? s.substr(8) : std::u16string();
    commands.push_back(std::move(c));
  }
  if (commands.size() > 0xFFFF) commands.resize(0xFFFF);
  newHeader = BuildAsfHeaderWithScripts(CByteSource(bytes), info, commands);
  nDataAt = info.nHeaderSize;
  return true;
}

// Hands the input's bytes from nFrom to its end to `put` in blocks of 1 MiB. FALSE when the input cannot be
// read or `put` refuses a block; strError says which.
bool CopyRest(const std::string& strInput, uint64_t nFrom, const std::function<bool(const char*, size_t)>& put,
              std::string& strError) {
  const int fd = ::open(strInput.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (strError = strInput + ": " + std::strerror(errno)), false;
  bool ok = ::lseek(fd, static_cast<off_t>(nFrom), SEEK_SET) >= 0;
  if (!ok) strError = strInput + ": " + std::strerror(errno);
  std::string buf(1 << 20, '\0');
  while (ok) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0) {
      strError = strInput + ": " + std::strerror(errno);
      ok = false;
    }
    if (got <= 0) break;
    ok = put(buf.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool CWmvFile::Write(const std::string& strInput, const std::string& strOutput,
                     const std::vector<std::u16string>& captions, IReporter& reporter) {
  std::string newHeader, err;
  uint64_t dataAt = 0;
  if (!CopyHeader(strInput, captions, reporter, newHeader, dataAt)) return false;
  // The copy: the new header, then the rest of the input byte for byte, saved only when whole.
  CAtomicFile out;
  bool ok = out.Open(strOutput) && out.Write(newHeader);
  const bool read = ok && CopyRest(strInput, dataAt, [&](const char* p, size_t n) { return out.Write(p, n); }, err);
  if (ok && !read && !err.empty()) {
    ReportError(reporter, "Error opening the input file.", err);
    return false;
  }
  if (!read || !out.Commit()) {
    ReportError(reporter, "Error adding scripts to the output file.", strOutput + ": " + out.LastError());
    return false;
  }
  return true;
}

bool CWmvFile::Write(const std::string& strInput, CByteSink& sink, const std::vector<std::u16string>& captions,
                     IReporter& reporter) {
  std::string newHeader, err;
  uint64_t dataAt = 0;
  if (!CopyHeader(strInput, captions, reporter, newHeader, dataAt)) return false;
  sink.Write(newHeader);
  if (!CopyRest(strInput, dataAt, [&](const char* p, size_t n) { return sink.Write(p, n), true; }, err)) {
    ReportError(reporter, "Error adding scripts to the output file.", err);
    return false;
  }
  return true;
}
