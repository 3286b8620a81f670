#include "DiscussionFixtureRoutes.h"

#include <QJsonDocument>

namespace lumora::test {

namespace {

const QString kStudentCourses = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/");
const QString kTeacherCourses = QStringLiteral("/Servalon/QXTeacher.svx/ra/courses/");
const QString kCreateDate = QStringLiteral("2026-03-04T05:06:07.000 +0000");

HTTPScriptedResponse noSuchRow() { return json(404, QVariantMap{{QStringLiteral("error"), QStringLiteral("no such")}}); }

void redact(QVariantMap &record) {
  record.remove(QStringLiteral("title"));
  record.remove(QStringLiteral("body"));
  record.remove(QStringLiteral("author"));
  record.insert(QStringLiteral("isRedacted"), true);
}

} // namespace

QString discussionFixtureURL(const QString &courseID, const QString &path) {
  return QStringLiteral("https://") + QString::fromLatin1(FixtureHost::kDirectory) + kStudentCourses + courseID + path;
}

QVariantMap DiscussionFixture::discussionRecord(const QString &id, const QString &courseID, const QString &title,
                                                const QString &personID, const QString &role) {
  return {{QStringLiteral("externalId"), id},
          {QStringLiteral("courseId"), courseID},
          {QStringLiteral("createDate"), kCreateDate},
          {QStringLiteral("title"), title},
          {QStringLiteral("body"), QStringLiteral("About ") + title},
          {QStringLiteral("parentEntity"), QStringLiteral("COURSE")},
          {QStringLiteral("author"), QVariantMap{{QStringLiteral("firstName"), QStringLiteral("Ada")},
                                                 {QStringLiteral("lastName"), QStringLiteral("Lovelace")},
                                                 {QStringLiteral("personId"), personID},
                                                 {QStringLiteral("role"), role}}}};
}

QVariantMap DiscussionFixture::replyRecord(const QString &id, const QString &body, const QString &personID,
                                           const QString &role) {
  return {{QStringLiteral("externalId"), id},
          {QStringLiteral("createDate"), kCreateDate},
          {QStringLiteral("body"), body},
          {QStringLiteral("author"), QVariantMap{{QStringLiteral("firstName"), QStringLiteral("Sam")},
                                                 {QStringLiteral("personId"), personID},
                                                 {QStringLiteral("role"), role}}}};
}

void DiscussionFixture::addDiscussion(const QVariantMap &record) {
  std::lock_guard lock(m_mutex);
  m_discussions.push_back(record);
}

void DiscussionFixture::addReply(const QString &discussionID, const QVariantMap &record) {
  std::lock_guard lock(m_mutex);
  m_replies[discussionID].push_back(record);
}

void DiscussionFixture::redactDiscussion(const QString &discussionID) {
  std::lock_guard lock(m_mutex);
  for (auto &d : m_discussions)
    if (d.value(QStringLiteral("externalId")) == discussionID) redact(d);
}

void DiscussionFixture::redactReply(const QString &discussionID, const QString &replyID) {
  std::lock_guard lock(m_mutex);
  for (auto &r : m_replies[discussionID])
    if (r.value(QStringLiteral("externalId")) == replyID) redact(r);
}

void DiscussionFixture::removeDiscussion(const QString &discussionID) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_discussions,
                [&](const QVariantMap &d) { return d.value(QStringLiteral("externalId")) == discussionID; });
  m_replies.erase(discussionID);
}

QVariantMap DiscussionFixture::discussion(const QString &discussionID) const {
  std::lock_guard lock(m_mutex);
  for (const auto &d : m_discussions)
    if (d.value(QStringLiteral("externalId")) == discussionID) return d;
  return {};
}

QVariantList DiscussionFixture::replies(const QString &discussionID) const {
  std::lock_guard lock(m_mutex);
  QVariantList out;
  if (auto it = m_replies.find(discussionID); it != m_replies.end())
    for (const auto &r : it->second)
      out.append(r);
  return out;
}

std::set<QString> DiscussionFixture::followed(const QString &courseID, int type) const {
  std::lock_guard lock(m_mutex);
  auto it = m_followed.find({courseID, type});
  return it == m_followed.end() ? std::set<QString>() : it->second;
}

void DiscussionFixture::setStatuses(const QString &courseID, const QVariantList &statuses) {
  std::lock_guard lock(m_mutex);
  m_statuses[courseID] = statuses;
}

std::vector<QVariantList> DiscussionFixture::putStatuses() const {
  std::lock_guard lock(m_mutex);
  return m_puts;
}

HTTPScriptedResponse answerDiscussionRequest(DiscussionFixture &f, const FixtureRequest &request, bool teacher) {
  const QString base = teacher ? kTeacherCourses : kStudentCourses;
  const QStringList parts = request.path.mid(base.size()).split(QLatin1Char('/'));
  if (parts.size() < 2) return noSuchRow();
  const QString courseID = parts[0];
  const QStringList rest = parts.mid(1);
  const QByteArray method = request.method;
  const QVariantMap body = QJsonDocument::fromJson(request.body).toVariant().toMap();
  std::lock_guard lock(f.m_mutex);
  auto find = [&](const QString &id) -> QVariantMap * {
    for (auto &d : f.m_discussions)
      if (d.value(QStringLiteral("externalId")) == id && d.value(QStringLiteral("courseId")) == courseID) return &d;
    return nullptr;
  };
  auto list = [&](const QString &postID) {
    QVariantList out;
    for (const auto &d : f.m_discussions) {
      if (d.value(QStringLiteral("courseId")) != courseID) continue;
      if (!postID.isNull() && d.value(QStringLiteral("postId")).toString() != postID) continue;
      out.append(d);
    }
    return json(200, out);
  };
  auto create = [&](const QString &postID) {
    QVariantMap record = DiscussionFixture::discussionRecord(
        QStringLiteral("new-%1").arg(f.m_next++), courseID, body.value(QStringLiteral("title")).toString(),
        QStringLiteral("p-me"), teacher ? QStringLiteral("OWNER") : QStringLiteral("STUDENT"));
    record.insert(QStringLiteral("body"), body.value(QStringLiteral("body")));
    if (!postID.isNull()) {
      record.insert(QStringLiteral("parentEntity"), QStringLiteral("POST"));
      record.insert(QStringLiteral("postId"), postID);
    }
    f.m_discussions.push_back(record);
    return json(200, record);
  };
  auto update = [&](QVariantMap &record) {
    if (body.value(QStringLiteral("isRedacted")).toBool()) redact(record);
    if (body.contains(QStringLiteral("isVisible")))
      record.insert(QStringLiteral("isVisible"), body.value(QStringLiteral("isVisible")).toBool());
    return noContent();
  };
  auto follow = [&](int type, const QString &id, bool on) {
    auto &set = f.m_followed[{courseID, type}];
    if (on)
      set.insert(id);
    else
      set.erase(id);
    return noContent();
  };
  auto followedList = [&](int type) {
    QVariantList out;
    for (const QString &id : f.m_followed[{courseID, type}])
      out.append(QVariantMap{{QStringLiteral("externalId"), id}});
    return json(200, out);
  };

  const QString first = rest[0];
  const qsizetype n = rest.size();
  if (first == QLatin1String("discussions")) {
    if (n == 1 && method == "GET") return list(QString());
    if (n == 1 && method == "POST") return create(QString());
    QVariantMap *record = find(rest[1]);
    if (!record) return noSuchRow();
    if (n == 2 && method == "PUT") return update(*record);
    if (n == 3 && rest[2] == QLatin1String("follow") && method == "POST") return follow(0, rest[1], true);
    if (n == 3 && rest[2] == QLatin1String("unfollow") && method == "DELETE") return follow(0, rest[1], false);
    auto &replies = f.m_replies[rest[1]];
    if (n == 3 && rest[2] == QLatin1String("replies") && method == "GET") {
      QVariantList out;
      for (const auto &r : replies)
        out.append(r);
      return json(200, out);
    }
    if (n == 3 && rest[2] == QLatin1String("replies") && method == "POST") {
      const QVariantMap reply =
          DiscussionFixture::replyRecord(QStringLiteral("reply-%1").arg(f.m_next++),
                                         body.value(QStringLiteral("body")).toString(), QStringLiteral("p-me"));
      replies.push_back(reply);
      return json(200, reply);
    }
    if (n == 4 && rest[2] == QLatin1String("replies") && method == "PUT")
      for (auto &r : replies)
        if (r.value(QStringLiteral("externalId")) == rest[3]) return update(r);
    return noSuchRow();
  }
  if (first == QLatin1String("posts") && n >= 3) {
    if (rest[2] == QLatin1String("discussions") && method == "GET") return list(rest[1]);
    if (rest[2] == QLatin1String("discussions") && method == "POST") return create(rest[1]);
    if (rest[2] == QLatin1String("follow") && method == "POST") return follow(1, rest[1], true);
    if (rest[2] == QLatin1String("unfollow") && method == "DELETE") return follow(1, rest[1], false);
    return noSuchRow();
  }
  if (first == QLatin1String("followed") && n == 2 && method == "GET") {
    if (rest[1] == QLatin1String("discussions")) return followedList(0);
    if (rest[1] == QLatin1String("posts")) return followedList(1);
  }
  if (first == QLatin1String("discussions-status")) {
    if (method == "GET")
      return json(200,
                  QVariantMap{{QStringLiteral("courseId"), courseID},
                              {QStringLiteral("refreshUrl"), discussionFixtureURL(courseID, "/discussions-status")},
                              {QStringLiteral("discussionStatuses"), f.m_statuses[courseID]}});
    if (method == "PUT") {
      f.m_puts.push_back(QJsonDocument::fromJson(request.body).toVariant().toList());
      return noContent();
    }
  }
  return noSuchRow();
}

void addDiscussionRoutes(FixtureServer &server, const std::shared_ptr<DiscussionFixture> &discussions,
                         std::vector<StoreFixtureAccount> accounts, QString host) {
  for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")}) {
    server.route(host, method, kStudentCourses + u'*',
                 [discussions, accounts](const FixtureRequest &request, FixtureScenario &) {
                   if (!isStoreIdentified(request, accounts))
                     return json(202, QVariantMap{{QStringLiteral("type"), QStringLiteral("NOT_AUTHORIZED")}});
                   return answerDiscussionRequest(*discussions, request, false);
                 });
    server.route(host, method, kTeacherCourses + u'*', [discussions](const FixtureRequest &request, FixtureScenario &) {
      if (request.cookie("qxauth").isEmpty()) return json(403, QVariantMap{});
      return answerDiscussionRequest(*discussions, request, true);
    });
  }
}

} // namespace lumora::test
