// The buffered file output stream of the encoders' temporary streams: the encoder reserves room in the
// buffer and commits what it filled, or writes through; the output can be split into numbered files
// (clip.mpg, clip001.mpg, clip002.mpg ...); and when the encoder announces DVD output it records every video
// object unit (VOBU), the cell starts and the audio and subpicture sync data, and at the end rewrites the
// navigation pack of every VOBU (end time, search pointers, sync entries). AvioWrite makes it the write
// target of a libavformat AVIOContext.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FileBufstream {
public:
  static constexpr uint32_t kMaxVobus = 50400;
  static constexpr size_t kMaxCells = 999;
  static constexpr size_t kMaxAudioTables = 8;
  static constexpr size_t kMaxSubpictureTables = 32;

  // Control message ids.
  enum Message : uint32_t {
    Msg_BytesWritten = 0xF0010,
    Msg_Flush = 0xF0020,
    Msg_Split = 0xF0040,
    Msg_FileNumber = 0xF00001,
    Msg_FileName = 0xF00002,
    Msg_StartDvd = 0xF1000,
    Msg_Vobu = 0xF2000,
    Msg_FileEndValue = 0xF4000,
    Msg_NoPatch = 0xF8000,
    Msg_Highlight = 0xE0020,
    Msg_CellStart = 0xE0080,
    Msg_NewAudioTable = 0xE0101,
    Msg_AudioSync = 0xE0102,
    Msg_NewSubpictureTable = 0xE0201,
    Msg_SubpictureSync = 0xE0202,
    Msg_AudioSyncLimit = 0xE0203,
  };

  ~FileBufstream() { Release(); }
  FileBufstream(const FileBufstream&) = delete;
  FileBufstream& operator=(const FileBufstream&) = delete;

  uint32_t FreeSpace() const;
  // Room for n bytes: behind the held bytes when they fit, else at the buffer start after writing the held
  // bytes; null when n exceeds the capacity or the write fell short.
  uint8_t* Reserve(uint32_t n);
  uint32_t Commit(uint32_t n);
  // Writes the held bytes, then n bytes from the caller; n, or 0 when a write fell short.
  uint32_t WriteThrough(const uint8_t* pData, uint32_t n);
  uint32_t ChunkSize() const { return m_nChunkSize; }
  // A control or information message; unknown ids give 0.
  int32_t Control(int32_t nValue, uint32_t nMessage, void* pInfo, uint32_t nInfoSize);
  // Closes the current file and goes on in the next numbered one. 0 or -1.
  int Split();
  // Writes out and closes; with DVD data, patches the navigation packs (unless told not to). Again: nothing.
  void Done(int nAbort);
  // Done when still open.
  void Release();
  void Close() {
    Done(0);
    Release();
  }
  bool IsOpen() const { return m_pFile != nullptr; }

  const std::string& CurrentName() const { return m_strName; }
  uint64_t BytesWritten() const { return m_nWritten; }
  int SplitCount() const { return m_nSplits; }

  // The write callback of an AVIOContext whose opaque pointer is the stream.
  static int AvioWrite(void* pOpaque, uint8_t* pBuf, int n);

private:
  friend std::unique_ptr<FileBufstream> open_file_buf_write(const std::string& strPath, uint32_t nBufferSize);
  FileBufstream() = default;

  struct FileRecord {
    uint32_t nFirstVobu = 0;
    uint32_t nVobus = 0;
    uint32_t nEndValue = 0;
    std::string strName;
  };
  struct DvdData {
    bool bNoPatch = false;
    bool bHighlight = false;
    std::vector<uint32_t> sector, duration, flags;
    std::vector<FileRecord> files;
    uint32_t nAudioLimit = 0;
    std::vector<std::vector<int32_t>> audio;
    std::vector<std::vector<uint32_t>> subpicture;
    std::vector<uint32_t> cells;
  };

  bool Flush();
  void PatchNavPacks(const FileRecord& file);

  std::FILE* m_pFile = nullptr;
  std::vector<uint8_t> m_buf;
  uint32_t m_nHeld = 0;
  uint32_t m_nChunkSize = 0;
  uint64_t m_nWritten = 0;
  int m_nSplits = 0;
  std::string m_strName, m_strBase, m_strExtension;
  std::unique_ptr<DvdData> m_pDvd;  // present while the DVD flag is on
  bool m_bDone = false;
};

// A new stream writing strPath ("wb") through a buffer of nBufferSize bytes; null when the file cannot be
// created or memory cannot be had.
std::unique_ptr<FileBufstream> open_file_buf_write(const std::string& strPath, uint32_t nBufferSize);
