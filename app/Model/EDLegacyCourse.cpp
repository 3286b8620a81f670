#include "Model/EDLegacyCourse.h"

#include "Library/EDUtil.h"

void EDLegacyCourse::didChangeValueForKey(const QString &key) {
  EDBaseCourse::didChangeValueForKey(key);
  // An identity once given is never replaced.
  if (key == QLatin1String("albumID")) {
    if (courseID().isNull() && albumID() != 0) setCourseID(QString::number(albumID()));
  } else if (key == QLatin1String("feedURL")) {
    setFeedURLID(EDUtil::feedURLIDFromFeedURLString(feedURL()));
    if (!feedURLID().isNull() && courseID().isNull()) setCourseID(feedURLID());
  }
}
