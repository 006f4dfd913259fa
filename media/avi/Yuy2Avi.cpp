// The YUY2 720 x 12 caption AVI (see Yuy2Avi.h).
#include "media/avi/Yuy2Avi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "codec/Line21WaveformDecoder.h"
#include "codec/Line21WaveformGenerator.h"
#include "devices/CaptionStreamBuilder.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "media/avi/RiffReader.h"
#include "media/avi/RiffWriter.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The AVIFile results the messages name.
constexpr uint32_t kAviErrFileRead = 0x80044066;   // corrupt file or unrecognized format
constexpr uint32_t kAviErrFileOpen = 0x8004406F;   // disk error opening
constexpr uint32_t kAviErrDiskRead = 0x8004406D;   // disk error reading

// The format must hold exactly one long hexadecimal conversion, which the cast to unsigned long
// matches. Text beyond 95 characters is cut off, so the long explanations are appended by the
// callers and not passed through here.
std::string Hex(const char* format, uint32_t code) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned long>(code));
  return buf;
}

// A code without a case gives an empty string, so callers can append the result without testing
// it.
std::string OpenExplanation(uint32_t code) {
  switch (code) {
    case 0x80040154: return "\r\nAccording to the registry, the type of file specified in\r\nAVIFileOpen does not have a handler to process it.";
    case kAviErrFileRead: return "\r\nThe file couldn't be read, indicating a corrupt file\r\nor an unrecognized format.";
    case 0x80044067: return "\r\nThe file could not be opened because of insufficient\r\nmemory.";
    case kAviErrDiskRead: return "\r\nA disk error occurred while reading the file.";
    case kAviErrFileOpen: return "\r\nA disk error occurred while opening the file.";
  }
  return {};
}

// Anything but a read failure counts as a bad file, None included, so callers test for None before
// they ask for a code.
uint32_t CodeOf(RiffReadError e) { return e == RiffReadError::Read ? kAviErrDiskRead : kAviErrFileRead; }

// The probe's, the import's and the export's messages are always shown (in batch mode on standard error).
void Show(IReporter& reporter, const std::string& text) { reporter.Message(text, ReportIcon::Error); }
void ExportFail(IReporter& reporter, const std::string& text) {
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(text, ReportIcon::Error);
}

// Turns a service number into the decoder's bit mask: 0 to 3 give bits 0 to 3, and 4 to 9 give
// bits 9 to 14, so 4 gives 0x200 and 9 gives 0x4000. Any other number falls back to the mask of
// service 0.
uint32_t ServiceMask(int nService) {
  if (nService >= 0 && nService <= 3) return 1u << nService;
  if (nService >= 4 && nService <= 9) return 0x200u << (nService - 4);
  return 0x001;
}

// The frame rate of an AVI file: its first video stream's, else the main header's frame time.
bool FileRate(const AviFileDescription& d, uint32_t& rate, uint32_t& scale) {
  // A video stream with a zero rate or scale is passed over, so the caller can divide by the scale
  // it gets.
  for (const AviStream& s : d.streams)
    if (s.header.fccType == RiffFourCc("vids") && s.header.nRate && s.header.nScale) {
      rate = s.header.nRate;
      scale = s.header.nScale;
      return true;
    }
  // The frame time is in microseconds, so it serves as the scale of a rate of 1,000,000: 33367
  // gives about 29.97 frames per second. On a zero time both outputs stay as they were and the
  // result is false.
  if (d.main.nMicroSecPerFrame) {
    rate = 1000000;
    scale = d.main.nMicroSecPerFrame;
    return true;
  }
  return false;
}

}  // namespace

// The limits lie between the nominal rates so that fractional ones land right: 24000/1001 (23.98)
// gives 3, 25/1 gives 2, 30000/1001 (29.97) gives 1 and exactly 30/1 gives 0. A zero scale gives 1
// before the division is reached.
int AviTimeCodeModeOfRate(uint32_t nRate, uint32_t nScale) {
  if (!nScale) return 1;
  const double fps = double(nRate) / double(nScale);
  if (fps < 24.5) return 3;
  if (fps < 25.5) return 2;
  if (fps < 30.0) return 1;
  return 0;
}

int GetAviTimeCodeMode(const std::string& strFile, int* pMode, unsigned* pFrameCount, IReporter& reporter) {
  *pMode = 1;
  *pFrameCount = 0;
  CRiffFileInput in;
  if (!in.Open(strFile)) {
    Show(reporter, Hex("ERROR %08lX opening AVI file", kAviErrFileOpen) + OpenExplanation(kAviErrFileOpen));
    return 0;
  }
  CAviReader avi(in);
  AviFileDescription d;
  const RiffReadError e = avi.ReadDescription(d);
  if (e != RiffReadError::None) {
    const uint32_t code = CodeOf(e);
    Show(reporter, Hex("ERROR %08lX opening AVI file", code) + OpenExplanation(code));
    return 0;
  }
  uint32_t rate = 0, scale = 0;
  if (!FileRate(d, rate, scale)) {
    Show(reporter, Hex("ERROR %08lX reading AVI file info", kAviErrFileRead));
    return 0;
  }
  // The main header's total counts only for a file that lists no streams; otherwise the longest
  // stream sets the length.
  uint32_t length = d.streams.empty() ? d.main.nTotalFrames : 0;
  for (const AviStream& s : d.streams) length = std::max(length, s.header.nLength);
  *pMode = AviTimeCodeModeOfRate(rate, scale);
  *pFrameCount = length;
  return 0;
}

// Checks the range and the size, builds the caption table, and only then opens the output, so a
// refused job leaves no partial file. The file itself is written front to back: headers with zero
// totals, one sample per frame while the index grows in memory, then the index and the patched
// totals.
int SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                        const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  CTimecode start(options.NleTimeCodeOffset, mode), end(options.NleTimeCodeEnd, mode);
  // The batch job takes the range from the input AVI when one is named: its frames from the start.
  if (reporter.IsBatchMode() && !options.ExportInputFile.empty()) {
    int fileMode = 1;
    unsigned frames = 0;
    GetAviTimeCodeMode(options.ExportInputFile, &fileMode, &frames, reporter);
    if (frames < 1) return kYuy2NoFrames;
    // The end is inclusive, hence the minus one: a start at frame 1000 and an input of 300 frames
    // give an end of 1299.
    end = CTimecode(start.GetFrames() + int64_t(frames) - 1, mode);
  }
  const int64_t first = start.GetFrames(), last = end.GetFrames();
  if (last <= first) {
    if (!reporter.IsBatchMode()) reporter.Message("ERROR: Invalid Start Time Code or End Time Code.", ReportIcon::Error);
    return 200;
  }
  // Both ends count, so frames 1000 to 1299 make 300 samples. The test above has ensured that the
  // difference is positive before it becomes unsigned.
  const uint64_t frames = uint64_t(last - first + 1);
  // 12 RIFF + hdrl, a chunk per frame, the index: refused before anything is written when it passes 4 GiB.
  const uint64_t size = 4096 + frames * (8 + kYuy2SampleBytes) + 8 + frames * 16;
  // Each frame costs 8 bytes of chunk header, the sample and 16 bytes of index. 100 frames come to
  // 4096 + 3,456,800 + 8 + 1,600 = 3,462,504 bytes.
  if (size > CRiffWriter::kMaxRiffFileSize) {
    ExportFail(reporter, "ERROR: The AVI file would be larger than 4 GB.\n\nChoose a shorter range.");
    return 200;
  }

  // The caption data: one field-1 pair per frame.
  CaptionDeviceBlock block;
  PrepareFileModeBlock(block, ctx.device.nDeviceType, doc.GetProgramChannel());
  CaptionBuildContext build;
  build.m_pBlock = &block;
  build.m_pReporter = &reporter;
  CLine21FrameTable table;
  // The whole table is built before the output exists; result 1 means no rows, 2 no memory and 3 a
  // stop by the operator, and each gets its own return value below.
  const int built = BuildLine21FrameTable(doc, build, table);
  if (built == 1) {
    if (!reporter.IsBatchMode()) reporter.Message("There are no database records to export.", ReportIcon::Error);
    return kErrFormatNoRows;
  }
  if (built == 2) {
    if (!reporter.IsBatchMode())
      reporter.Message("Error exporting movie file for NLE.\n\nMemory allocation error.\n\nInsufficient memory available to "
                       "perform this operation.",
                       ReportIcon::Error);
    return kYuy2NoMemory;
  }
  if (built == 3) return kFormatNoOutput;  // stopped by the operator
  if (built != 0) return 200;

  CSinkOutputPath out(sink, ctx.strTempFolder);
  CRiffWriter riff;
  if (!out.Ready() || !riff.Open(out.Path())) {
    ExportFail(reporter, Hex("ERROR %08lX opening AVI file", kAviErrFileOpen) + OpenExplanation(kAviErrFileOpen));
    return kYuy2OutputOpen;
  }
  // Headers; the totals are patched at the end.
  std::string avih, strh, strf, strn;
  // Rebuilds all 14 fields (56 bytes) on each call. The size doesn't depend on the total, so the
  // second version can be patched over the first without moving anything behind it.
  auto mainHeader = [&](uint32_t total) {
    avih.clear();
    RiffPut32(avih, 33367);  // 1001 / 30000 s
    RiffPut32(avih, 0);
    RiffPut32(avih, 0);
    RiffPut32(avih, 0x10);   // has an index
    RiffPut32(avih, total);
    RiffPut32(avih, 0);
    RiffPut32(avih, 1);
    RiffPut32(avih, kYuy2SampleBytes);
    RiffPut32(avih, 720);
    RiffPut32(avih, 12);
    for (int i = 0; i < 4; ++i) RiffPut32(avih, 0);
  };
  // Also 56 bytes whatever the length, for the same patching. The rate is stored as scale 1001 and
  // rate 30000, which the import reads back as time-code mode 1.
  auto streamHeader = [&](uint32_t length) {
    strh.clear();
    RiffPut32(strh, RiffFourCc("vids"));
    RiffPut32(strh, RiffFourCc("YUY2"));
    RiffPut32(strh, 0);
    RiffPut16(strh, 0);
    RiffPut16(strh, 0);
    RiffPut32(strh, 0);
    RiffPut32(strh, 1001);
    RiffPut32(strh, 30000);
    RiffPut32(strh, 0);
    RiffPut32(strh, length);
    RiffPut32(strh, kYuy2SampleBytes);
    RiffPut32(strh, 0xFFFFFFFF);  // default quality
    RiffPut32(strh, 0);
    RiffPut16(strh, 0);
    RiffPut16(strh, 0);
    RiffPut16(strh, 720);
    RiffPut16(strh, 12);
  };
  mainHeader(0);
  streamHeader(0);
  RiffPut32(strf, 40);
  RiffPut32(strf, 720);
  RiffPut32(strf, 12);
  RiffPut16(strf, 1);
  RiffPut16(strf, 24);
  RiffPut32(strf, RiffFourCc("YUY2"));
  RiffPut32(strf, kYuy2ImageSize);
  for (int i = 0; i < 4; ++i) RiffPut32(strf, 0);
  // The stream name goes out as 16-bit units with a 16-bit zero at the end.
  for (char c : std::string("BWK Quillora 720x12")) RiffPut16(strn, static_cast<uint8_t>(c));
  RiffPut16(strn, 0);

  riff.BeginList(RiffFourCc("RIFF"), RiffFourCc("AVI "));
  riff.BeginList(RiffFourCc("LIST"), RiffFourCc("hdrl"));
  // A chunk starts with its code and its size, four bytes each, so the data to patch later begins
  // 8 bytes after the current position. The same holds for the stream header below, and both
  // positions must be taken before their chunk is written.
  const uint64_t avihAt = riff.Position() + 8;
  riff.WriteChunk(RiffFourCc("avih"), avih.data(), avih.size());
  riff.BeginList(RiffFourCc("LIST"), RiffFourCc("strl"));
  const uint64_t strhAt = riff.Position() + 8;
  riff.WriteChunk(RiffFourCc("strh"), strh.data(), strh.size());
  riff.WriteChunk(RiffFourCc("strf"), strf.data(), strf.size());
  riff.WriteChunk(RiffFourCc("strn"), strn.data(), strn.size());
  riff.EndList();
  riff.EndList();
  riff.BeginList(RiffFourCc("LIST"), RiffFourCc("movi"));
  if (riff.Failed()) {
    ExportFail(reporter, Hex("ERROR %08lX creating AVI file stream", kAviErrDiskRead));
    return 200;
  }
  // The list type is the last thing BeginList wrote, so this is the position of the letters
  // "movi". The index offsets count from here: the first sample's chunk is at 4, the second at 4 +
  // 8 + 34560 = 34572.
  const uint64_t moviCode = riff.Position() - 4;

  // The sample: four blocks of 16, 128, 16 and 128; the waveform ends the first.
  std::vector<uint8_t> sample(kYuy2SampleBytes);
  // Bytes 0 to 8639 get 16, 8640 to 17279 get 128, and the pair repeats. The frame loop rewrites
  // just the waveform bytes from 7920 on, so this background is laid down once.
  for (uint32_t b = 0; b < 4; ++b)
    std::fill(sample.begin() + b * kYuy2BlockBytes, sample.begin() + (b + 1) * kYuy2BlockBytes, b % 2 ? 128 : 16);
  int16_t line[CLine21WaveformGenerator::kLineSamples];
  CLine21WaveformGenerator gen;
  // The line buffer lives across the frame loop: the run-in is drawn here once, and each frame
  // redraws its data bits in the same buffer.
  gen.GenerateRunIn(line, 16, 126, 24);

  std::string index;
  index.reserve(size_t(frames) * 16);
  reporter.BeginProgress(static_cast<int>(first), static_cast<int>(last), 191);
  int result = 0;
  uint32_t k = 0;
  // n is the absolute frame number, which the table and the progress bar use; k counts samples
  // from 0 for the error message.
  for (int64_t n = first; n <= last; ++n, ++k) {
    const uint16_t pair = table.At(static_cast<uint32_t>(n));
    uint8_t b1 = static_cast<uint8_t>(pair >> 8), b2 = static_cast<uint8_t>(pair);
    // The high byte of the pair is sent first. A zero byte becomes 0x80, the null character with
    // its odd parity bit, so a frame without captions carries 0x80 0x80, while 0x9420 goes out
    // unchanged as 0x94 0x20.
    if (!b1) b1 = 0x80;
    if (!b2) b2 = 0x80;
    gen.GenerateDataBits(line, b1, b2);
    for (int x = 0; x < CLine21WaveformGenerator::kLineSamples; ++x)
      sample[kYuy2WaveformOffset + size_t(x)] = static_cast<uint8_t>(line[x]);
    // Taken before the write, because the index entry points at the chunk's header and not at its
    // data.
    const uint64_t header = riff.Position();
    if (!riff.WriteChunk(RiffFourCc("00db"), sample.data(), sample.size())) {
      ExportFail(reporter, Hex("ERROR %08lX writing sample ", kAviErrDiskRead) + std::to_string(k) +
                               " to AVI file stream");
      result = kYuy2WriteFailed;
      break;
    }
    // An index entry is 16 bytes: code, flags (0x10 marks a key frame), offset and size. It is
    // added after the sample was written, so the index lists complete samples.
    RiffPut32(index, RiffFourCc("00db"));
    RiffPut32(index, 0x10);
    RiffPut32(index, static_cast<uint32_t>(header - moviCode));
    RiffPut32(index, kYuy2SampleBytes);
    reporter.StepProgress(static_cast<int>(n));
    // An abort leaves the result at 0: the file is finished below as a valid, shorter AVI that
    // ends with the sample just written.
    if (reporter.EscapeAbort("Abort export YUY2 AVI ?")) break;
  }
  // Reached on the normal end, the abort and the write failure alike, so the progress bar and the
  // table are released before any return.
  reporter.EndProgress();
  FreeLine21FrameTable(table);
  if (result != 0) return result;
  // Counted from the index and not from the requested range, so the headers are right after an
  // abort too.
  const uint32_t total = static_cast<uint32_t>(index.size() / 16);
  // Closes the movi list; the index must follow it but still lie inside the RIFF list, which the
  // second EndList closes.
  riff.EndList();
  riff.WriteChunk(RiffFourCc("idx1"), index.data(), index.size());
  riff.EndList();
  mainHeader(total);
  streamHeader(total);
  riff.Patch(avihAt, avih.data(), avih.size());
  riff.Patch(strhAt, strh.data(), strh.size());
  if (!riff.Close()) {
    ExportFail(reporter, Hex("ERROR %08lX writing sample ", kAviErrDiskRead) + std::to_string(k) +
                             " to AVI file stream");
    return kYuy2WriteFailed;
  }
  // Comes after a successful Close, when the headers are patched and the file is complete.
  if (!out.Finish()) return kErrFormatOutputFile;
  return 0;
}

// Finds the samples first, then reads one waveform per sample and feeds its two bytes to the
// caption decoder, which writes rows into the document. Every sample advances the time code by one
// frame, whether or not it yields data.
int LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  CRiffFileInput in;
  if (!in.Open(options.ImportFile)) {
    Show(reporter, Hex("ERROR %08lX opening AVI file", kAviErrFileOpen) + OpenExplanation(kAviErrFileOpen));
    return kErrImportFailed;
  }
  CAviReader avi(in);
  AviFileDescription d;
  const RiffReadError e = avi.ReadDescription(d);
  if (e != RiffReadError::None) {
    const uint32_t code = CodeOf(e);
    Show(reporter, Hex("ERROR %08lX opening AVI file", code) + OpenExplanation(code));
    return kErrImportFailed;
  }
  uint32_t rate = 0, scale = 0;
  if (!FileRate(d, rate, scale)) {
    Show(reporter, Hex("ERROR %08lX reading AVI file info", kAviErrFileRead));
    return kErrImportFailed;
  }
  if (d.streams.empty()) {
    Show(reporter, "ERROR reading AVI file (unable to find any streams)");
    return kErrImportFailed;
  }
  // The last YUY2 video stream of the first ten.
  int stream = -1;
  // There is no break on a match, so a later YUY2 stream replaces an earlier one.
  for (size_t i = 0; i < d.streams.size() && i < 10; ++i)
    if (d.streams[i].header.fccType == RiffFourCc("vids") && d.streams[i].header.fccHandler == RiffFourCc("YUY2"))
      stream = static_cast<int>(i);
  if (stream < 0) {
    Show(reporter, "ERROR reading AVI file (video stream not found)");
    return kErrImportFailed;
  }
  std::vector<AviSample> samples;
  // This yields the offset and size of each sample; the bytes are read one block at a time in the
  // loop below, so the input must stay open until then.
  const RiffReadError se = avi.ReadSamples(d, stream, samples);
  if (se != RiffReadError::None) {
    Show(reporter, Hex("ERROR %08lX reading AVI video stream", CodeOf(se)) +
                       (se == RiffReadError::Read ? "\r\nA disk error occurred while reading the file." : ""));
    return kErrImportFailed;
  }

  // The running time code counts in the file's own mode, and the rows keep it: the document the import fills
  // takes the file's mode, so a 25 fps file's captions stay on PAL time codes (and on their clock time).
  const int mode = AviTimeCodeModeOfRate(rate, scale);
  doc.SetTimeCodeMode(mode);
  CTimecode tc(int64_t(0), mode);
  // Without a start time code the first sample is frame 0.
  if (!options.ImportStartTimeCode.empty()) tc = CTimecode(options.ImportStartTimeCode, mode);

  // Declared before the decoder that holds a pointer to it, so it is destroyed after it.
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, mode);
  decoder.SetOptions(ServiceMask(options.ImportService), false, false, false, false, options.Assume16x9Padding != 0);
  decoder.BeginDecoding();
  CLine21WaveformDecoder wave;
  // Room for the first block alone, since the waveform ends there and the other three blocks carry
  // no data.
  std::vector<uint8_t> buf(kYuy2BlockBytes);
  reporter.BeginProgress(0, static_cast<int>(samples.size()) - 1, 176);
  int result = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    // A sample shorter than the first block holds no waveform where the layout puts it.
    if (samples[k].nSize >= kYuy2BlockBytes) {
      if (!in.ReadAt(samples[k].nOffset, buf.data(), buf.size())) {
        Show(reporter, Hex("ERROR %08lX reading AVI video stream", kAviErrDiskRead) +
                           "\r\nA disk error occurred while reading the file.");
        result = kErrImportFailed;
        break;
      }
      uint8_t b[2];
      // When no waveform is recognised the decoder gets nothing for this frame, but the time code
      // below still moves on.
      if (wave.DecodeLine(buf.data() + kYuy2WaveformOffset, &b[0], &b[1])) {
        // Strips the parity bit the export added: 0x94 becomes 0x14 and a filler 0x80 becomes 0.
        b[0] &= 0x7F;
        b[1] &= 0x7F;
        decoder.DecodeCaptionFileData(tc, b, 2, 0);
      }
    }
    reporter.StepProgress(static_cast<int>(k));
    // As on export, an abort isn't a failure: the result stays 0.
    if (reporter.EscapeAbort("Abort Retrieve from YUY2 AVI file ?")) break;
    // Goes through the frame count, so the time code follows the counting of its mode. Skipping
    // this step for a sample without data would shift each later caption to an earlier time.
    tc = CTimecode(tc.GetFrames() + 1, mode);
  }
  reporter.EndProgress();
  // Runs after an abort or a read failure too, so the decoder is closed on each way out of the
  // loop.
  decoder.EndDecoding();
  return result;
}
