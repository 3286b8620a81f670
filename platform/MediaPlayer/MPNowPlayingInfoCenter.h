#pragma once
// What the lock screen and the control centre show of the playing item: one dictionary (nil when
// nothing plays). Tests read it back. Main thread.

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

inline const QString MPNowPlayingInfoPropertyElapsedPlaybackTime =
    QStringLiteral("MPNowPlayingInfoPropertyElapsedPlaybackTime");
inline const QString MPNowPlayingInfoPropertyPlaybackRate = QStringLiteral("MPNowPlayingInfoPropertyPlaybackRate");
inline const QString MPNowPlayingInfoPropertyPlaybackQueueIndex =
    QStringLiteral("MPNowPlayingInfoPropertyPlaybackQueueIndex");
inline const QString MPNowPlayingInfoPropertyPlaybackQueueCount =
    QStringLiteral("MPNowPlayingInfoPropertyPlaybackQueueCount");
inline const QString MPNowPlayingInfoPropertyDefaultPlaybackRate =
    QStringLiteral("MPNowPlayingInfoPropertyDefaultPlaybackRate");
inline const QString MPNowPlayingInfoPropertyChapterNumber = QStringLiteral("MPNowPlayingInfoPropertyChapterNumber");
inline const QString MPNowPlayingInfoPropertyChapterCount = QStringLiteral("MPNowPlayingInfoPropertyChapterCount");

class MPNowPlayingInfoCenter {
public:
  static const std::shared_ptr<MPNowPlayingInfoCenter> &defaultCenter();

  std::optional<QVariantMap> nowPlayingInfo() const { return m_info; }
  void setNowPlayingInfo(std::optional<QVariantMap> info) { m_info = std::move(info); }

private:
  std::optional<QVariantMap> m_info;
};
