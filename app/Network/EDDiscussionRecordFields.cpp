#include "Network/EDDiscussionRecordFields.h"

#include "Foundation/NSNumber.h"
#include "Library/EDDiscussionUtil.h"
#include "Library/EDUtil.h"

namespace ED {

QString discussionJSONText(const QVariantMap &json, const QString &key) {
  const QVariant value = EDUtil::valueOrNilForKey(key, json);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

NSURL discussionJSONURL(const QVariantMap &json, const QString &key) {
  const QString text = discussionJSONText(json, key);
  return text.isEmpty() ? NSURL() : NSURL::URLWithString(text);
}

bool discussionJSONFlag(const QVariantMap &json, const QString &key) {
  const QVariant value = EDUtil::valueOrNilForKey(key, json);
  return value.isValid() && NSNumber::boolValue(value);
}

void EDDiscussionRecordFields::populateWithJSON(const QVariantMap &json) {
  body = discussionJSONText(json, QStringLiteral("body"));
  createDateString = discussionJSONText(json, QStringLiteral("createDate"));
  // Hidden only when the server says "not visible"; no answer means visible.
  const QVariant visible = EDUtil::valueOrNilForKey(QStringLiteral("isVisible"), json);
  hidden = visible.isValid() && !NSNumber::boolValue(visible);
  anonymous = discussionJSONFlag(json, QStringLiteral("isAnonymous"));
  redacted = discussionJSONFlag(json, QStringLiteral("isRedacted"));
  const QVariant author = EDUtil::valueOrNilForKey(QStringLiteral("author"), json);
  if (author.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap object = author.toMap();
  authorFirstName = discussionJSONText(object, QStringLiteral("firstName"));
  authorLastName = discussionJSONText(object, QStringLiteral("lastName"));
  authorPersonID = discussionJSONText(object, QStringLiteral("personId"));
  authorImageURL = discussionJSONURL(object, QStringLiteral("avatarUrl"));
  authorRole =
      EDDiscussionUtil::userRoleForServerResponseString(EDUtil::valueOrNilForKey(QStringLiteral("role"), object));
}

bool EDDiscussionRecordFields::isValidWith(const QString &required) const {
  if (createDateString.isEmpty()) return false;
  if (redacted) return true;
  return !required.isEmpty() && (!authorFirstName.isEmpty() || !authorLastName.isEmpty()) && !authorPersonID.isEmpty();
}

} // namespace ED
