#pragma once
// What instructors and the student share: a discussion identity seeded from their profile and
// the display names made of it.

#include "Model/EDManagedObject.h"

class EDPerson : public EDManagedObject {
public:
  // The name shown in discussions, in the locale's order.
  QString bestDiscussionDisplayName() const;
  ED_ATTRIBUTE(QString, personID, PersonID);
  ED_ATTRIBUTE(QString, discussionFirstName, DiscussionFirstName);
  ED_ATTRIBUTE(QString, discussionLastName, DiscussionLastName);
  ED_ATTRIBUTE(QString, discussionAvatarURL, DiscussionAvatarURL);
  ED_ATTRIBUTE(QByteArray, discussionAvatarImage, DiscussionAvatarImage);

  void didChangeValueForKey(const QString &key) override;

protected:
  // The discussion attribute a profile attribute seeds (empty: none).
  virtual QString discussionCounterpartForKey(const QString &key) const;
};
