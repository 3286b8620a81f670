#pragma once
// What the discussion and reply answers share: body, creation date, the three flags and the
// author, read from the answer's JSON object by the same rules.

#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

namespace ED {

// A text value of the object; nil when absent, null or of another type.
QString discussionJSONText(const QVariantMap &json, const QString &key);
// A URL value: set only for a non-empty text that forms a URL.
NSURL discussionJSONURL(const QVariantMap &json, const QString &key);
// The boolean reading of the value; NO when absent.
bool discussionJSONFlag(const QVariantMap &json, const QString &key);

struct EDDiscussionRecordFields {
  QString body;
  QString createDateString;
  bool hidden = false;
  bool anonymous = false;
  bool redacted = false;
  QString authorFirstName;
  QString authorLastName;
  QString authorPersonID;
  NSURL authorImageURL;
  qint32 authorRole = 0;

  void populateWithJSON(const QVariantMap &json);
  // The date is required; a redacted entry needs nothing more, any other needs `required` (its
  // title or body), an author name and the author's person ID.
  bool isValidWith(const QString &required) const;
};

} // namespace ED
