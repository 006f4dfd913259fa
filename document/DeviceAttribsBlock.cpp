// The device attribute block in the byte form of the settings store (see DeviceAttribsBlock.h).
#include "document/DeviceAttribsBlock.h"

#include "platform/ByteIO.h"
#include "platform/CArchive.h"

// The order of these writes is the stored layout. FromBytes reads by position alone, so a field
// added, moved or resized must change in both methods.
std::string DeviceAttribsBlock::ToBytes() const {
  CByteSink sink;
  CArchive ar(sink);
  ar.WriteDWord(BckgndColor);
  ar.WriteDWord(ForgndColor);
  ar.WriteDWord(BorderColor);
  ar.WriteDWord(AttribColor);
  ar.WriteLong(BckgndType);
  ar.WriteLong(Transparency);
  ar.WriteBool(ApplyBorder);
  ar.WriteLong(BorderSize);
  for (int32_t m : Margins) ar.WriteLong(m);
  ar.WriteBool(AntiAliasing);
  return sink.Bytes();
}

bool DeviceAttribsBlock::FromBytes(std::string_view bytes) {
  // Thirteen values of 4 bytes: four colours, type, opacity, outline flag and size, four margins,
  // anti-aliasing.
  if (bytes.size() != 52) return false;
  CByteSource src(bytes);
  CArchive ar(src);
  // Filled apart from this block, so a read that fails midway changes nothing.
  DeviceAttribsBlock b;
  ar.ReadDWord(b.BckgndColor);
  ar.ReadDWord(b.ForgndColor);
  ar.ReadDWord(b.BorderColor);
  ar.ReadDWord(b.AttribColor);
  ar.ReadLong(b.BckgndType);
  ar.ReadLong(b.Transparency);
  ar.ReadBool(b.ApplyBorder);
  ar.ReadLong(b.BorderSize);
  for (int32_t& m : b.Margins) ar.ReadLong(m);
  ar.ReadBool(b.AntiAliasing);
  if (ar.Failed()) return false;
  *this = b;
  return true;
}
