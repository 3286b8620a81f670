#pragma once
// A plain chapter record.

#include "AV/QVMediaChapter.h"

class QVConcreteMediaChapter : public QVMediaChapter {
public:
  QVConcreteMediaChapter() = default;
  // A time chapter of `duration` seconds at `mediaStart` in the item and `assetStart` in its asset.
  static std::shared_ptr<QVConcreteMediaChapter> timeChapter(const QString &title, double mediaStart,
                                                             double assetStart, double duration,
                                                             const NSURL &assetURL = {});

  QString title() const override { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  UIImagePtr artwork() const override { return m_artwork; }
  void setArtwork(const UIImagePtr &artwork) { m_artwork = artwork; }
  CMTimeRange mediaTimeRange() const override { return m_mediaItemTimeRange; }
  void setMediaTimeRange(const CMTimeRange &range) { m_mediaItemTimeRange = range; }
  CMTimeRange assetTimeRange() const override { return m_assetTimeRange; }
  void setAssetTimeRange(const CMTimeRange &range) { m_assetTimeRange = range; }
  NSURL assetURL() const override { return m_assetURL; }
  void setAssetURL(const NSURL &url) { m_assetURL = url; }
  NSURL externalURL() const override { return m_externalURL; }
  void setExternalURL(const NSURL &url) { m_externalURL = url; }
  int type() const override { return m_type; }
  void setType(int type) { m_type = type; }
  int metadataType() const override { return m_metadataType; }
  void setMetadataType(int type) { m_metadataType = type; }

private:
  QString m_title;
  UIImagePtr m_artwork;
  CMTimeRange m_mediaItemTimeRange{kCMTimeZero, kCMTimeZero};
  CMTimeRange m_assetTimeRange{kCMTimeZero, kCMTimeZero};
  NSURL m_assetURL;
  NSURL m_externalURL;
  int m_type = 0;
  int m_metadataType = 0;
};
