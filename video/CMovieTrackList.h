// The sound tracks of a movie as the audio-track dialog and the waveform cache see them: per track its
// number (counted from 1 over all the movie's streams) and whether it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CMovieTrack {
  int32_t m_nTrack = 0;
  bool m_bEnabled = true;
  std::string m_strName;
  bool operator==(const CMovieTrack&) const = default;
};

class CMovieTrackList {
public:
  void Add(const CMovieTrack& track) { m_tracks.push_back(track); }
  void RemoveAll() { m_tracks.clear(); }
  void CopyFrom(const CMovieTrackList& other) { m_tracks = other.m_tracks; }
  size_t GetCount() const { return m_tracks.size(); }
  CMovieTrack& operator[](size_t i) { return m_tracks[i]; }
  const CMovieTrack& operator[](size_t i) const { return m_tracks[i]; }
  const std::vector<CMovieTrack>& Tracks() const { return m_tracks; }
  bool operator==(const CMovieTrackList&) const = default;

private:
  std::vector<CMovieTrack> m_tracks;
};
