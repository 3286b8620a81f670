#pragma once
// A large posts course in FixtureCourse's change-log form, for tests and benchmarks of the posts
// lists: posts over three years from the first of November, so three New Years fall inside (the
// week sections must not merge across them); root topics by rank, two of them sharing one rank,
// and some posts without a topic (the announcements); a third of the posts with one to three
// assignments, every fourth of those without a due date; and course- and post-level discussions
// on some posts, in DiscussionFixture's record form.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumora::test {

struct GeneratedPostsCourse {
  // Applied in order to a FixtureCourse (appendChange), course fields first.
  QVariantList changes;
  // For DiscussionFixture::addDiscussion.
  QVariantList discussions;
  QStringList topicIDs;
  int posts = 0, assignments = 0, undatedAssignments = 0, announcements = 0;
};

struct GeneratedPostsCourseShape {
  QString courseID = QStringLiteral("c1");
  int posts = 20000;
  int rootTopics = 40;
  // Every n-th post carries one discussion.
  int discussionEvery = 50;
  // The first post's day; the posts spread over three years from it.
  QDateTime start = QDateTime(QDate(2013, 11, 1), QTime(9, 0), Qt::UTC);
};

GeneratedPostsCourse generatePostsCourse(const GeneratedPostsCourseShape &shape = {});

} // namespace lumora::test
