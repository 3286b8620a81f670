#include "Model/EDPerson.h"

#include "Library/EDUtil.h"

QString EDPerson::bestDiscussionDisplayName() const {
  return EDUtil::localizedDisplayNameWithFirstName(stringForKey(QStringLiteral("discussionFirstName")),
                                                   stringForKey(QStringLiteral("discussionLastName")), QString());
}

QString EDPerson::discussionCounterpartForKey(const QString &key) const {
  if (key == QLatin1String("firstName")) return QStringLiteral("discussionFirstName");
  if (key == QLatin1String("lastName")) return QStringLiteral("discussionLastName");
  return QString();
}

void EDPerson::didChangeValueForKey(const QString &key) {
  EDManagedObject::didChangeValueForKey(key);
  // An identity the discussion service gave is kept; a missing one follows the profile.
  const QString counterpart = discussionCounterpartForKey(key);
  if (!counterpart.isEmpty() && !valueForKey(counterpart).isValid()) setValue(valueForKey(key), counterpart);
}
