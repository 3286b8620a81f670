#pragma once
// One alternate track of a media item: its type (2, subtitles), its place among the asset's tracks
// of that type and the name the chooser shows. Equal when type and place match.

#include <QString>

#include <memory>

enum : int {
  MPAlternateTrackTypeAudio = 1,
  MPAlternateTrackTypeSubtitle = 2,
};

class MPAlternateTrack {
public:
  MPAlternateTrack(int type, int index, QString displayName, QString languageCode)
      : m_type(type), m_index(index), m_displayName(std::move(displayName)), m_languageCode(std::move(languageCode)) {}

  int type() const { return m_type; }
  // Among the asset's tracks of this type, in file order.
  int index() const { return m_index; }
  // The track's own name, else its language's, else its language code, else its number.
  QString displayName() const { return m_displayName; }
  QString languageCode() const { return m_languageCode; }
  bool isEqual(const MPAlternateTrack &other) const { return m_type == other.m_type && m_index == other.m_index; }

private:
  int m_type;
  int m_index;
  QString m_displayName;
  QString m_languageCode;
};

using MPAlternateTrackPtr = std::shared_ptr<MPAlternateTrack>;

inline bool MPAlternateTracksEqual(const MPAlternateTrackPtr &a, const MPAlternateTrackPtr &b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}
