#pragma once
// What instructors and the student share: a discussion identity seeded from their profile and
// the display names made of it.

#include "Model/EDManagedObject.h"

class EDPerson : public EDManagedObject {
public:
  // The name shown in discussions, in the locale's order.
  QString bestDiscussionDisplayName() const;
  QString personID() const { return stringForKey(QStringLiteral("personID")); }
  void setPersonID(const QString &v) { setValue(v, QStringLiteral("personID")); }
  QString discussionFirstName() const { return stringForKey(QStringLiteral("discussionFirstName")); }
  void setDiscussionFirstName(const QString &v) { setValue(v, QStringLiteral("discussionFirstName")); }
  QString discussionLastName() const { return stringForKey(QStringLiteral("discussionLastName")); }
  void setDiscussionLastName(const QString &v) { setValue(v, QStringLiteral("discussionLastName")); }
  QString discussionAvatarURL() const { return stringForKey(QStringLiteral("discussionAvatarURL")); }
  void setDiscussionAvatarURL(const QString &v) { setValue(v, QStringLiteral("discussionAvatarURL")); }
  QByteArray discussionAvatarImage() const { return dataForKey(QStringLiteral("discussionAvatarImage")); }
  void setDiscussionAvatarImage(const QByteArray &v) { setValue(v, QStringLiteral("discussionAvatarImage")); }

  void didChangeValueForKey(const QString &key) override;

protected:
  // The discussion attribute a profile attribute seeds (empty: none).
  virtual QString discussionCounterpartForKey(const QString &key) const;
};
