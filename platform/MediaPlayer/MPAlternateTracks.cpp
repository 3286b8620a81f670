#include "MediaPlayer/MPAlternateTracks.h"

#include <QLocale>

namespace {
QString MPAlternateTracks_name(const AVAssetTrack &track, int index) {
  if (!track.title.trimmed().isEmpty()) return track.title.trimmed();
  if (!track.languageCode.isEmpty()) {
    const auto language = QLocale::codeToLanguage(track.languageCode, QLocale::AnyLanguageCode);
    if (language != QLocale::AnyLanguage) return QLocale::languageToString(language);
    return track.languageCode;
  }
  return QString::number(index + 1);
}
} // namespace

MPAlternateTracks::MPAlternateTracks(AVAssetPtr asset) : m_asset(std::move(asset)) {
  if (!m_asset) return;
  const auto tracks = m_asset->tracksWithMediaType(AVMediaTypeSubtitle);
  for (int i = 0; i < int(tracks.size()); ++i)
    m_subtitles.push_back(std::make_shared<MPAlternateTrack>(MPAlternateTrackTypeSubtitle, i,
                                                             MPAlternateTracks_name(tracks[size_t(i)], i),
                                                             tracks[size_t(i)].languageCode));
}

std::vector<MPAlternateTrackPtr> MPAlternateTracks::tracksForType(int type) const {
  return type == MPAlternateTrackTypeSubtitle ? m_subtitles : std::vector<MPAlternateTrackPtr>();
}

MPAlternateTrackPtr MPAlternateTracks::currentTrackForType(int type) const {
  if (type != MPAlternateTrackTypeSubtitle || !m_asset) return nullptr;
  const int index = m_asset->selectedSubtitleTrack();
  return index >= 0 && index < int(m_subtitles.size()) ? m_subtitles[size_t(index)] : nullptr;
}

void MPAlternateTracks::beginTrackChanges() { ++m_changes; }

void MPAlternateTracks::setTrack(const MPAlternateTrackPtr &track, int type) {
  if (type != MPAlternateTrackTypeSubtitle) return;
  int index = -1;
  if (track) {
    if (track->type() != type || track->index() < 0 || track->index() >= int(m_subtitles.size())) return;
    index = track->index();
  }
  if (m_changes > 0)
    m_pending = index;
  else
    apply(index);
}

void MPAlternateTracks::commitTrackChanges() {
  if (m_changes == 0) return;
  if (--m_changes > 0 || !m_pending) return;
  const int index = *m_pending;
  m_pending.reset();
  apply(index);
}

void MPAlternateTracks::apply(int index) {
  if (m_asset) m_asset->selectSubtitleTrack(index);
}
