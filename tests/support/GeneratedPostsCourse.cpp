#include "GeneratedPostsCourse.h"

#include "FixtureCourse.h"

#include <QVariantMap>

namespace lumora::test {

GeneratedPostsCourse generatePostsCourse(const GeneratedPostsCourseShape &shape) {
  GeneratedPostsCourse out;
  const QString &c = shape.courseID;
  out.changes.append(QVariantMap{{"course", QVariantMap{{"longName", QStringLiteral("Generated Optics")},
                                                        {"shortName", QStringLiteral("GEN101")},
                                                        {"inSession", true},
                                                        {"publishState", QStringLiteral("none")}}}});
  for (int t = 0; t < shape.rootTopics; ++t) {
    const QString id = QStringLiteral("%1-t%2").arg(c).arg(t + 1);
    // The second and third topics share a rank.
    const int rank = t < 2 ? t + 1 : t;
    out.changes.append(QVariantMap{{"put", "topics"},
                                   {"record", QVariantMap{{"externalId", id},
                                                          {"name", QStringLiteral("Topic %1").arg(t + 1)},
                                                          {"indentationLevel", 0},
                                                          {"rank", rank}}}});
    out.topicIDs << id;
  }
  // Three years of posts, evenly spaced, at varying hours (some just before and after midnight).
  const qint64 span = qint64(3) * 365 * 86400;
  const qint64 step = shape.posts > 1 ? span / (shape.posts - 1) : 0;
  for (int p = 0; p < shape.posts; ++p) {
    const QString id = QStringLiteral("%1-p%2").arg(c).arg(p + 1);
    const QDateTime published = shape.start.addSecs(step * p + (p % 13) * 1800 - 3 * 3600);
    QVariantMap post{{"externalId", id},
                     {"title", QStringLiteral("Post %1 of the week").arg(p + 1)},
                     {"message", QStringLiteral("<p>Notes for post %1: <b>light</b> &amp; lenses.</p>").arg(p + 1)},
                     {"publishDate", courseServerDate(published)},
                     {"rankForTopic", p % 97 + 1}};
    // Every 29th post has no topic: it lands in the announcements.
    if (p % 29 == 0)
      ++out.announcements;
    else
      post.insert("topic", out.topicIDs.at(p % shape.rootTopics));
    out.changes.append(QVariantMap{{"put", "posts"}, {"record", post}});
    ++out.posts;
    if (p % 3 == 0)
      for (int a = 0; a < 1 + (p / 3) % 3; ++a) {
        QVariantMap activity{{"externalId", QStringLiteral("%1-a%2-%3").arg(c).arg(p + 1).arg(a + 1)},
                             {"post", id},
                             {"message", QStringLiteral("Exercise %1.%2").arg(p + 1).arg(a + 1)},
                             {"rank", a + 1}};
        if (out.assignments % 4 == 3)
          ++out.undatedAssignments;
        else
          activity.insert("dueDate", courseServerDate(published.addDays(2 + a)));
        out.changes.append(QVariantMap{{"put", "activities"}, {"record", activity}});
        ++out.assignments;
      }
    if (shape.discussionEvery > 0 && p % shape.discussionEvery == 0) {
      const bool onPost = (p / shape.discussionEvery) % 2 == 0;
      QVariantMap discussion{
          {"externalId", QStringLiteral("%1-gd%2").arg(c).arg(p + 1)},
          {"courseId", c},
          {"createDate", courseServerDate(published.addSecs(3600))},
          {"title", QStringLiteral("Question on post %1").arg(p + 1)},
          {"body", QStringLiteral("About post %1").arg(p + 1)},
          {"parentEntity", onPost ? "POST" : "COURSE"},
          {"author", QVariantMap{{"firstName", "Ada"}, {"lastName", "Lens"}, {"personId", "p-ada"}, {"role", "OWNER"}}}};
      if (onPost) discussion.insert("postId", id);
      out.discussions.append(discussion);
    }
  }
  return out;
}

} // namespace lumora::test
