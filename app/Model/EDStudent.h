#pragma once
// The signed-in student.

#include "Model/EDPerson.h"

#include <memory>
#include <vector>

class EDDiscussion;
class EDDiscussionReply;
class EDEnhancedCourse;

class EDStudent : public EDPerson {
public:
  static inline const QString entityName = QStringLiteral("EDStudent");

  QString dsid() const { return stringForKey(QStringLiteral("dsid")); }
  void setDsid(const QString &v) { setValue(v, QStringLiteral("dsid")); }
  QString zelvarID() const { return stringForKey(QStringLiteral("zelvarID")); }
  void setZelvarID(const QString &v) { setValue(v, QStringLiteral("zelvarID")); }
  QString email() const { return stringForKey(QStringLiteral("email")); }
  void setEmail(const QString &v) { setValue(v, QStringLiteral("email")); }
  QString firstName() const { return stringForKey(QStringLiteral("firstName")); }
  void setFirstName(const QString &v) { setValue(v, QStringLiteral("firstName")); }
  QString lastName() const { return stringForKey(QStringLiteral("lastName")); }
  void setLastName(const QString &v) { setValue(v, QStringLiteral("lastName")); }
  QString salutation() const { return stringForKey(QStringLiteral("salutation")); }
  void setSalutation(const QString &v) { setValue(v, QStringLiteral("salutation")); }
  QString avatarURL() const { return stringForKey(QStringLiteral("avatarURL")); }
  void setAvatarURL(const QString &v) { setValue(v, QStringLiteral("avatarURL")); }
  QByteArray avatarImage() const { return dataForKey(QStringLiteral("avatarImage")); }
  void setAvatarImage(const QByteArray &v) { setValue(v, QStringLiteral("avatarImage")); }

  std::vector<std::shared_ptr<EDEnhancedCourse>> courses() const;
  std::vector<std::shared_ptr<EDDiscussion>> authoredDiscussions() const;
  std::vector<std::shared_ptr<EDDiscussionReply>> authoredReplies() const;

  // The name from the profile, in the locale's order.
  QString bestDisplayName() const;
  void willChangeValueForKey(const QString &key) override;
  void didChangeValueForKey(const QString &key) override;

protected:
  QString discussionCounterpartForKey(const QString &key) const override;

private:
  QString m_dsidBefore;
};

using EDStudentPtr = std::shared_ptr<EDStudent>;
