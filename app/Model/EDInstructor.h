#pragma once
// An instructor or contributor of courses.

#include "Model/EDPerson.h"

#include <memory>
#include <vector>

class EDDiscussion;
class EDDiscussionReply;
class EDEnhancedCourse;
class EDPost;

class EDInstructor : public EDPerson {
public:
  static inline const QString entityName = QStringLiteral("EDInstructor");

  QString instructorID() const { return stringForKey(QStringLiteral("instructorID")); }
  void setInstructorID(const QString &v) { setValue(v, QStringLiteral("instructorID")); }
  QString firstName() const { return stringForKey(QStringLiteral("firstName")); }
  void setFirstName(const QString &v) { setValue(v, QStringLiteral("firstName")); }
  QString lastName() const { return stringForKey(QStringLiteral("lastName")); }
  void setLastName(const QString &v) { setValue(v, QStringLiteral("lastName")); }
  QString displayName() const { return stringForKey(QStringLiteral("displayName")); }
  void setDisplayName(const QString &v) { setValue(v, QStringLiteral("displayName")); }
  QString honorific() const { return stringForKey(QStringLiteral("honorific")); }
  void setHonorific(const QString &v) { setValue(v, QStringLiteral("honorific")); }
  QString title() const { return stringForKey(QStringLiteral("title")); }
  void setTitle(const QString &v) { setValue(v, QStringLiteral("title")); }
  QString role() const { return stringForKey(QStringLiteral("role")); }
  void setRole(const QString &v) { setValue(v, QStringLiteral("role")); }
  QString email() const { return stringForKey(QStringLiteral("email")); }
  void setEmail(const QString &v) { setValue(v, QStringLiteral("email")); }
  QString pictureURL() const { return stringForKey(QStringLiteral("pictureURL")); }
  void setPictureURL(const QString &v) { setValue(v, QStringLiteral("pictureURL")); }
  QByteArray pictureData() const { return dataForKey(QStringLiteral("pictureData")); }
  void setPictureData(const QByteArray &v) { setValue(v, QStringLiteral("pictureData")); }

  std::vector<std::shared_ptr<EDEnhancedCourse>> courses() const;
  std::vector<std::shared_ptr<EDPost>> posts() const;
  std::vector<std::shared_ptr<EDDiscussion>> authoredDiscussions() const;
  std::vector<std::shared_ptr<EDDiscussionReply>> authoredReplies() const;

protected:
  QString discussionCounterpartForKey(const QString &key) const override;
};

using EDInstructorPtr = std::shared_ptr<EDInstructor>;
