#include "Model/EDDiscussionItem.h"

#include "Model/EDPerson.h"

std::shared_ptr<EDPerson> EDDiscussionItem::author() const {
  if (auto instructor = objectForKey<EDPerson>(QStringLiteral("instructorAuthor"))) return instructor;
  return objectForKey<EDPerson>(QStringLiteral("studentAuthor"));
}

QString EDDiscussionItem::authorDisplayName() const {
  auto person = author();
  return person ? person->bestDiscussionDisplayName() : QString();
}

QString EDDiscussionItem::authorPersonID() const {
  auto person = author();
  return person ? person->personID() : QString();
}

QByteArray EDDiscussionItem::authorImageData() const {
  auto person = author();
  return person ? person->discussionAvatarImage() : QByteArray();
}

UIImagePtr EDDiscussionItem::authorImage() const {
  const QByteArray avatar = authorImageData();
  if (UIImagePtr image = avatar.isEmpty() ? nullptr : UIImage::imageWithData(avatar)) return image;
  return UIImage::imageNamed(kPlaceholderAuthorImageName);
}

void EDDiscussionItem::clearToRedactedState() {
  setValue(true, QStringLiteral("redacted"));
  for (const QString &key : redactedKeys())
    setValue(QVariant(), key);
  // Cutting the links also takes the item out of the author's authored items.
  setValue(QVariant(), QStringLiteral("studentAuthor"));
  setValue(QVariant(), QStringLiteral("instructorAuthor"));
}
