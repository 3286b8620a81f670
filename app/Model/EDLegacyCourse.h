#pragma once
// A collection of episodes: a podcast feed, a media-library album or a books-library collection.
// Its identity comes from its album ID or its feed URL.

#include "Model/EDBaseCourse.h"

#include <memory>
#include <vector>

class EDLegacyCourse : public EDBaseCourse {
public:
  static inline const QString entityName = QStringLiteral("EDLegacyCourse");

  ED_ATTRIBUTE(QString, albumArtist, AlbumArtist);
  ED_ATTRIBUTE(quint64, albumID, AlbumID);
  ED_ATTRIBUTE(QString, feedURLID, FeedURLID);

  bool isCollection() const override { return true; }
  bool isInSession() const override { return false; }
  bool isPrivate() const override { return false; }
  void didChangeValueForKey(const QString &key) override;
};

using EDLegacyCoursePtr = std::shared_ptr<EDLegacyCourse>;
