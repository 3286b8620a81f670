#pragma once
// A collection of episodes: a podcast feed, a media-library album or a books-library collection.
// Its identity comes from its album ID or its feed URL.

#include "Model/EDBaseCourse.h"

#include <memory>
#include <vector>

class EDLegacyCourse : public EDBaseCourse {
public:
  static inline const QString entityName = QStringLiteral("EDLegacyCourse");

  QString albumArtist() const { return stringForKey(QStringLiteral("albumArtist")); }
  void setAlbumArtist(const QString &v) { setValue(v, QStringLiteral("albumArtist")); }
  quint64 albumID() const { return unsigned64ForKey(QStringLiteral("albumID")); }
  void setAlbumID(quint64 v) { setValue(v, QStringLiteral("albumID")); }
  QString feedURLID() const { return stringForKey(QStringLiteral("feedURLID")); }
  void setFeedURLID(const QString &v) { setValue(v, QStringLiteral("feedURLID")); }

  bool isCollection() const override { return true; }
  bool isInSession() const override { return false; }
  bool isPrivate() const override { return false; }
  void didChangeValueForKey(const QString &key) override;
};

using EDLegacyCoursePtr = std::shared_ptr<EDLegacyCourse>;
