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

  ED_ATTRIBUTE(QString, dsid, Dsid);
  ED_ATTRIBUTE(QString, zelvarID, ZelvarID);
  ED_ATTRIBUTE(QString, email, Email);
  ED_ATTRIBUTE(QString, firstName, FirstName);
  ED_ATTRIBUTE(QString, lastName, LastName);
  ED_ATTRIBUTE(QString, salutation, Salutation);
  ED_ATTRIBUTE(QString, avatarURL, AvatarURL);
  ED_ATTRIBUTE(QByteArray, avatarImage, AvatarImage);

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
