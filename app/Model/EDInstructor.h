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

  ED_ATTRIBUTE(QString, instructorID, InstructorID);
  ED_ATTRIBUTE(QString, firstName, FirstName);
  ED_ATTRIBUTE(QString, lastName, LastName);
  ED_ATTRIBUTE(QString, displayName, DisplayName);
  ED_ATTRIBUTE(QString, honorific, Honorific);
  ED_ATTRIBUTE(QString, title, Title);
  ED_ATTRIBUTE(QString, role, Role);
  ED_ATTRIBUTE(QString, email, Email);
  ED_ATTRIBUTE(QString, pictureURL, PictureURL);
  ED_ATTRIBUTE(QByteArray, pictureData, PictureData);

  std::vector<std::shared_ptr<EDEnhancedCourse>> courses() const;
  std::vector<std::shared_ptr<EDPost>> posts() const;
  std::vector<std::shared_ptr<EDDiscussion>> authoredDiscussions() const;
  std::vector<std::shared_ptr<EDDiscussionReply>> authoredReplies() const;

protected:
  QString discussionCounterpartForKey(const QString &key) const override;
};

using EDInstructorPtr = std::shared_ptr<EDInstructor>;
