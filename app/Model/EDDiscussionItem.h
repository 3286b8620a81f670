#pragma once
// What discussions and replies share: their author (an instructor or a student), the flags of
// moderation and the local redaction.

#include "Model/EDManagedObject.h"
#include "UIKit/UIImage.h"

class EDPerson;

class EDDiscussionItem : public EDManagedObject {
public:
  bool isHidden() const { return boolForKey(QStringLiteral("hidden")); }
  bool isAnonymous() const { return boolForKey(QStringLiteral("anonymous")); }
  bool isRedacted() const { return boolForKey(QStringLiteral("redacted")); }

  bool authorIsInstructor() const { return objectForKey(QStringLiteral("instructorAuthor")) != nullptr; }
  // The instructor author, else the student author; nil without author.
  std::shared_ptr<EDPerson> author() const;
  QString authorDisplayName() const;
  QString authorPersonID() const;
  // The encoded discussion avatar of the author; empty for the placeholder picture.
  QByteArray authorImageData() const;
  // The author's discussion avatar, else (none, or undecodable) the placeholder picture.
  UIImagePtr authorImage() const;
  static inline const QString kPlaceholderAuthorImageName = QStringLiteral("placeholder_profile_sq");

  // Withdrawn: redacted, its text and its author gone (nothing is saved).
  void clearToRedactedState();
  void saveChanges() { (void)saveContext(); }

protected:
  // The text attributes a redaction clears.
  virtual QStringList redactedKeys() const = 0;
};
