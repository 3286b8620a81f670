#pragma once
// The discussion services on the fixture server (directory.lumora.test, https), answered from a
// DiscussionFixture in the wire form the client reads. Under /Servalon/QXStudent.svx/ra/courses/<c>
// (store identity required, else 202 {"type":"NOT_AUTHORIZED"}) and the same paths under
// QXTeacher.svx (a "qxauth" cookie required, else 403):
//   GET    /discussions, /posts/<p>/discussions         the course's or the post's discussions
//   POST   /discussions, /posts/<p>/discussions         {title, body?, postId?} -> the new record
//   GET    /discussions/<d>/replies                      the replies; 404 for an unknown discussion
//   POST   /discussions/<d>/replies                      {body} -> the new reply
//   PUT    /discussions/<d>, /discussions/<d>/replies/<r> {isRedacted?, isVisible?} -> 204
//   POST   /discussions/<d>/follow, /posts/<p>/follow    204; DELETE .../unfollow 204
//   GET    /followed/discussions, /followed/posts        [{"externalId"}]
//   GET    /discussions-status                           {courseId, refreshUrl, discussionStatuses}
//   PUT    /discussions-status                           the list, kept for the test; 204
// A reply or redaction made through the test API shows in the next list.

#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace lumora::test {

// https://directory.lumora.test/Servalon/QXStudent.svx/ra/courses/<c> + path.
QString discussionFixtureURL(const QString &courseID, const QString &path);

class DiscussionFixture {
public:
  // Records in the wire form ("externalId", "courseId", "createDate", "title", "author", ...).
  void addDiscussion(const QVariantMap &record);
  void addReply(const QString &discussionID, const QVariantMap &record);
  // As a moderator would: the title, body and author are gone.
  void redactDiscussion(const QString &discussionID);
  void redactReply(const QString &discussionID, const QString &replyID);
  void removeDiscussion(const QString &discussionID);

  QVariantMap discussion(const QString &discussionID) const;
  QVariantList replies(const QString &discussionID) const;
  std::set<QString> followed(const QString &courseID, int type) const; // 0 discussions, 1 posts
  void setStatuses(const QString &courseID, const QVariantList &statuses);
  // The bodies of the status PUTs, oldest first.
  std::vector<QVariantList> putStatuses() const;

  // A complete wire record of a discussion by the given author.
  static QVariantMap discussionRecord(const QString &id, const QString &courseID, const QString &title,
                                      const QString &personID = QStringLiteral("p-ada"),
                                      const QString &role = QStringLiteral("OWNER"));
  static QVariantMap replyRecord(const QString &id, const QString &body,
                                 const QString &personID = QStringLiteral("p-sam"),
                                 const QString &role = QStringLiteral("STUDENT"));

private:
  friend HTTPScriptedResponse answerDiscussionRequest(DiscussionFixture &, const FixtureRequest &, bool teacher);
  mutable std::mutex m_mutex;
  std::vector<QVariantMap> m_discussions;
  std::map<QString, std::vector<QVariantMap>> m_replies;
  std::map<std::pair<QString, int>, std::set<QString>> m_followed;
  std::map<QString, QVariantList> m_statuses;
  std::vector<QVariantList> m_puts;
  int m_next = 1;
};

// On `host` (directory.lumora.test unless given).
void addDiscussionRoutes(FixtureServer &server, const std::shared_ptr<DiscussionFixture> &discussions,
                         std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()},
                         QString host = QString::fromLatin1(FixtureHost::kDirectory));

} // namespace lumora::test
