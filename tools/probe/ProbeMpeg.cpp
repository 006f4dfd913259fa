// mpeg-index FILE: one line per picture of an MPEG-2 video elementary or program stream.
#include <cstdio>

#include "media/mpeg/CMpegFile.h"
#include "tools/probe/Probe.h"

// Indexes an MPEG-2 file and then goes through its start codes in stream order, printing the
// pictures of each GOP. Sequence headers and sequence extensions on the way update one shared
// timing record, which the pictures after them use. For each picture the probe also counts the
// non-DTVCC caption entries in its ATSC user data.
int ProbeMpegIndex(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("mpeg-index FILE");
  CMpegInput in;
  if (!in.Open(args[0])) {
    std::printf("error open\n");
    return 1;
  }
  MpegStreamIndex index;
  index.pInput = &in;
  const int built = CMpegFile::BuildStreamIndex(index, nullptr);
  if (built != 0) {
    std::printf("error index %d\n", built);
    return 1;
  }
  int errors = 0;
  for (const MpegPackRecord& p : index.packs) errors += p.nFlags & 1;
  std::printf("offset %lld packs %zu codes %zu errors %d\n", static_cast<long long>(index.nDataOffset),
              index.packs.size(), index.codes.size(), errors);
  PictureTiming timing;
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
  int coded = 0, shownBase = 0;
  for (size_t r = 0; r < index.codes.size(); ++r) {
    const MpegStartCodeRecord& c = index.codes[r];
    if (c.IsContinuation()) continue;
    // Byte 7 of a sequence header holds the aspect ratio in its high four bits and the frame rate
    // code in its low four: 0x34 gives code 4.
    if (c.nStartCode == 0xB3 && CMpegFile::ReadRecordBytes(index, static_cast<int>(r), bytes, 16) && bytes.size() >= 8)
      timing.nFrameRateCode = bytes[7] & 0x0F;
    // The progressive flag is bit 3 of byte 5 in the sequence extension: 0x48 gives 1, 0x44 gives
    // 0.
    if (c.nStartCode == 0xB5 && c.nExtensionId == 1 && CMpegFile::ReadRecordBytes(index, static_cast<int>(r), bytes, 16) &&
        bytes.size() >= 6)
      timing.nProgressiveSequence = (bytes[5] >> 3) & 1;
    if (c.nStartCode != 0xB8) continue;
    const int n = CMpegFile::AnalyzeGop(index, static_cast<int>(r));
    for (int i = 0; i < n; ++i) {
      const GopPicture& p = index.gop.pictures[static_cast<size_t>(i)];
      // Structure 3 is a frame picture; it stands in when the value is 0xFF.
      timing.nPictureStructure = p.nPictureStructure == 0xFF ? 3 : p.nPictureStructure;
      timing.nTopFieldFirst = p.nTopFieldFirst;
      timing.nRepeatFirstField = p.nRepeatFirstField;
      timing.nProgressiveFrame = p.nProgressiveFrame;
      CMpegFile::UpdatePictureTiming(timing);
      int pairs = 0;
      std::string kinds;
      for (int k = 0; k < 2; ++k) {
        const int32_t ud = k == 0 ? p.nUserData1 : p.nUserData2;
        // A negative record index means there is nothing to read in this slot.
        if (ud < 0) continue;
        const uint8_t kind = k == 0 ? p.nKind1 : p.nKind2;
        kinds += (kinds.empty() ? "" : ",") + std::to_string(kind);
        if (kind == UserData_Atsc && CMpegFile::ReadRecordBytes(index, ud, bytes)) {
          CMpegFile::GetUserDataPairs(bytes.data(), bytes.size(), MpegTarget_AtscSd, entries);
          for (CaptionEntry e : entries) pairs += IsDtvccEntry(e) ? 0 : 1;
        }
      }
      std::printf("coded %d display %d type %c tff %d rff %d userdata %s cc_count %d pairs %d\n", coded++,
                  p.nDisplayIndex < 0 ? -1 : shownBase + p.nDisplayIndex, " IPBD    "[p.nCodingType & 7],
                  p.nTopFieldFirst, p.nRepeatFirstField, kinds.empty() ? "-" : kinds.c_str(), timing.nCcCount, pairs);
    }
    // Display indexes restart in each GOP: after a first GOP of 12 pictures, index 2 of the second
    // prints as 14.
    shownBase += n;
  }
  return 0;
}
