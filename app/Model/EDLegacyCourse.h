#pragma once
// EDLegacyCourse: the stored attributes and relationships of one row.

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
};

using EDLegacyCoursePtr = std::shared_ptr<EDLegacyCourse>;
