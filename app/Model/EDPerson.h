#pragma once
// What instructors and the student share: a discussion identity seeded from their profile and
// the display names made of it.

#include "Model/EDManagedObject.h"

class EDPerson : public EDManagedObject {
public:
  // The name shown in discussions, in the locale's order.
  QString bestDiscussionDisplayName() const;
  QString personID() const { return stringForKey(QStringLiteral("personID")); }
  QByteArray discussionAvatarImage() const { return dataForKey(QStringLiteral("discussionAvatarImage")); }

  void didChangeValueForKey(const QString &key) override;

protected:
  // The discussion attribute a profile attribute seeds (empty: none).
  virtual QString discussionCounterpartForKey(const QString &key) const;
};
