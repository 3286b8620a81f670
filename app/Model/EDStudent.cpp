#include "Model/EDStudent.h"

#include "Library/EDUtil.h"
#include "Shell/Categories/NSString+EDAdditions.h"

#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"

std::vector<std::shared_ptr<EDEnhancedCourse>> EDStudent::courses() const {
  return objectsForKey<EDEnhancedCourse>(QStringLiteral("courses"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDStudent::authoredDiscussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("authoredDiscussions"));
}
std::vector<std::shared_ptr<EDDiscussionReply>> EDStudent::authoredReplies() const {
  return objectsForKey<EDDiscussionReply>(QStringLiteral("authoredReplies"));
}

QString EDStudent::bestDisplayName() const {
  return EDUtil::localizedDisplayNameWithFirstName(firstName(), lastName(), QString());
}

QString EDStudent::discussionCounterpartForKey(const QString &key) const {
  if (key == QLatin1String("avatarURL")) return QStringLiteral("discussionAvatarURL");
  if (key == QLatin1String("avatarImage")) return QStringLiteral("discussionAvatarImage");
  return EDPerson::discussionCounterpartForKey(key);
}

void EDStudent::willChangeValueForKey(const QString &key) {
  EDPerson::willChangeValueForKey(key);
  if (key == QLatin1String("dsid")) m_dsidBefore = primitiveValueForKey(key).toString();
}

void EDStudent::didChangeValueForKey(const QString &key) {
  EDPerson::didChangeValueForKey(key);
  if (key != QLatin1String("dsid")) return;
  const QString id = dsid();
  if (!m_dsidBefore.isNull() && m_dsidBefore == id) return;
  setPersonID(id.isNull() ? QString() : ED::personIDFromDSID(id));
}
