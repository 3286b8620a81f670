#include "StoreFixtureRoutes.h"

#include "Foundation/NSPropertyListSerialization.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace lumora::test {

namespace {
const QString kDirectory = QStringLiteral("https://directory.lumora.test");
const QString kStudent = QStringLiteral("https://$HOSTNAME/Servalon/QXStudent.svx/ra");

HTTPScriptedResponse notAuthorized() { return json(202, QVariantMap{{QStringLiteral("type"), "NOT_AUTHORIZED"}}); }

// The ids of a comma-separated list; none when one is not a decimal number.
std::optional<std::vector<std::uint64_t>> parseIDs(const QString &list) {
  std::vector<std::uint64_t> ids;
  for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qulonglong id = part.toULongLong(&ok);
    if (!ok || part.startsWith(u'+')) return std::nullopt;
    ids.push_back(id);
  }
  return ids;
}

QVariantMap itemRecord(const StoreFixtureItem &item) {
  QVariantMap record = item.record;
  record.insert({{QStringLiteral("id"), QString::number(item.id)},
                 {QStringLiteral("kind"), item.kind},
                 {QStringLiteral("name"), item.name},
                 {QStringLiteral("version"), item.version},
                 {QStringLiteral("fileSize"), item.fileSize}});
  return record;
}
} // namespace

bool isStoreIdentified(const FixtureRequest &request, const std::vector<StoreFixtureAccount> &accounts) {
  for (const auto &a : accounts)
    if (request.header("X-Store-DSID") == QByteArray::number(qulonglong(a.dsid)) &&
        request.header("X-Store-Token") == a.token)
      return true;
  return false;
}

StoreFixtureAccount defaultStoreFixtureAccount() {
  return {QStringLiteral("student@lumora.test"), QStringLiteral("open sesame"), 4242, "token-4242"};
}

QStringList storeBagKeys() {
  return {QStringLiteral("ostrane-push-token"),
          QStringLiteral("ostrane-audit-pattern"),
          QStringLiteral("ostrane-local-caching-server-host-white-list"),
          QStringLiteral("ostrane-enroll-extract-code-pattern"),
          QStringLiteral("ostrane-ecode-lookup"),
          QStringLiteral("ostrane-student-avatar"),
          QStringLiteral("ostrane-token-courses-lookup"),
          QStringLiteral("ostrane-student-courses-lookup"),
          QStringLiteral("ostrane-student-course-list"),
          QStringLiteral("ostrane-student-course-template"),
          QStringLiteral("ostrane-course-feed-url-template"),
          QStringLiteral("ostrane-student-course-ping-template"),
          QStringLiteral("ostrane-student-course-lockup-template"),
          QStringLiteral("ostrane-student-enrollment-states-url"),
          QStringLiteral("ostrane-student-report-concern-template"),
          QStringLiteral("kvs-getall"),
          QStringLiteral("kvs-putall"),
          QStringLiteral("ostrane-dzc-download-url"),
          QStringLiteral("ostrane-dzc-auto-download-url"),
          QStringLiteral("ostrane-dzc-stream-url"),
          QStringLiteral("ostrane-dzc-add-to-bookshelf-url"),
          QStringLiteral("ostrane-dzc-sub-col"),
          QStringLiteral("podcast-play-episode"),
          QStringLiteral("ostrane-properties-url"),
          QStringLiteral("podcast-get-episode"),
          QStringLiteral("lumora-learn-more"),
          QStringLiteral("searchApi"),
          QStringLiteral("ostrane-student-discussions-template"),
          QStringLiteral("ostrane-student-post-discussions-template"),
          QStringLiteral("ostrane-student-discussion-replies-template"),
          QStringLiteral("ostrane-student-discussions-status-template"),
          QStringLiteral("ostrane-student-discussion-update-template"),
          QStringLiteral("ostrane-student-post-discussion-update-template"),
          QStringLiteral("ostrane-student-discussion-reply-update-template"),
          QStringLiteral("ostrane-student-discussion-follow-template"),
          QStringLiteral("ostrane-student-followed-discussions-template"),
          QStringLiteral("ostrane-student-post-follow-template"),
          QStringLiteral("ostrane-student-followed-posts-template"),
          QStringLiteral("ostrane-student-unfollow-post"),
          QStringLiteral("ostrane-student-unfollow-discussion"),
          QStringLiteral("ostrane-discussions-passive-update-time")};
}

QVariantMap storeBagValues() {
  const QString dir = kDirectory + QStringLiteral("/Servalon/QXDirectory.svx/ra");
  const QString web = QStringLiteral(".*www.lumora.test");
  const QString cdn = QStringLiteral("0?0?0?[1-9]|0?0?[1-9][0-9]|0?[1-9][0-9][0-9]|1[0-9][0-9][0-9]|2000");
  return {
      {QStringLiteral("ostrane-push-token"), dir + QStringLiteral("/directory/students/devices")},
      {QStringLiteral("ostrane-audit-pattern"), web + QStringLiteral("\\/audit.*")},
      {QStringLiteral("ostrane-local-caching-server-host-white-list"),
       QStringList{QStringLiteral("podcasts[.]lumora[.]test"), QStringLiteral("podcast-media[.]lumora[.]test"),
                   QStringLiteral("pod1[.]lumora[.]test"), QStringLiteral("pod2[.]lumora[.]test"),
                   QStringLiteral("a(") + cdn + QStringLiteral(")[.]lumora-cdn[.]test"),
                   QStringLiteral("cdn(") + cdn + QStringLiteral(")[.]lumora-cdn[.]test")}},
      {QStringLiteral("ostrane-enroll-extract-code-pattern"), web + QStringLiteral("\\/(enroll|audit)\\/(.*)")},
      {QStringLiteral("ostrane-ecode-lookup"), dir + QStringLiteral("/directory/courses")},
      {QStringLiteral("ostrane-student-avatar"), dir + QStringLiteral("/studentAvatar")},
      {QStringLiteral("ostrane-token-courses-lookup"), dir + QStringLiteral("/directory/devices/courses")},
      {QStringLiteral("ostrane-student-courses-lookup"), dir + QStringLiteral("/directory/students/courses")},
      {QStringLiteral("ostrane-student-course-list"), dir + QStringLiteral("/students/courses")},
      {QStringLiteral("ostrane-student-course-template"),
       kStudent + QStringLiteral("/students/$STUDENT_ID/courses/$COURSE_ID")},
      {QStringLiteral("ostrane-course-feed-url-template"),
       web + QStringLiteral("\\/Servalon\\/QXDirectory.svx\\/ra\\/directory\\/courses\\/.*\\/feed")},
      {QStringLiteral("ostrane-student-course-ping-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/students/$STUDENT_ID/ping")},
      {QStringLiteral("ostrane-student-course-lockup-template"),
       dir + QStringLiteral("/directory/courses/$COURSE_ID/lockup")},
      {QStringLiteral("ostrane-student-enrollment-states-url"),
       dir + QStringLiteral("/directory/students/courses/status")},
      {QStringLiteral("ostrane-student-report-concern-template"), kStudent + QStringLiteral("/courses/concerns")},
      {QStringLiteral("kvs-getall"), QStringLiteral("https://kvs.lumora.test/getall")},
      {QStringLiteral("kvs-putall"), QStringLiteral("https://kvs.lumora.test/putall")},
      {QStringLiteral("ostrane-dzc-download-url"), QStringLiteral("https://store.lumora.test/report/download")},
      {QStringLiteral("ostrane-dzc-auto-download-url"),
       QStringLiteral("https://store.lumora.test/report/auto-download")},
      {QStringLiteral("ostrane-dzc-stream-url"), QStringLiteral("https://store.lumora.test/report/stream")},
      {QStringLiteral("ostrane-dzc-add-to-bookshelf-url"),
       QStringLiteral("https://store.lumora.test/report/bookshelf")},
      {QStringLiteral("ostrane-dzc-sub-col"), QStringLiteral("https://store.lumora.test/report/subscribe")},
      {QStringLiteral("podcast-play-episode"), QStringLiteral("https://store.lumora.test/report/play")},
      {QStringLiteral("ostrane-properties-url"), dir + QStringLiteral("/properties/")},
      {QStringLiteral("podcast-get-episode"), QStringLiteral("https://store.lumora.test/report/get")},
      {QStringLiteral("lumora-learn-more"), QStringLiteral("https://www.lumora.test/learn-more")},
      {QStringLiteral("searchApi"), QStringLiteral("https://search.lumora.test/Servalon/QFSearch.svx/wa/searchApi")},
      {QStringLiteral("ostrane-student-discussions-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions")},
      {QStringLiteral("ostrane-student-post-discussions-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/posts/$POST_ID/discussions")},
      {QStringLiteral("ostrane-student-discussion-replies-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions/$DISCUSSION_ID/replies")},
      {QStringLiteral("ostrane-student-discussions-status-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions-status")},
      {QStringLiteral("ostrane-student-discussion-update-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions/$DISCUSSION_ID")},
      {QStringLiteral("ostrane-student-post-discussion-update-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/posts/$POST_ID/discussions/$DISCUSSION_ID")},
      {QStringLiteral("ostrane-student-discussion-reply-update-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions/$DISCUSSION_ID/replies/$REPLY_ID")},
      {QStringLiteral("ostrane-student-discussion-follow-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions/$DISCUSSION_ID/follow")},
      {QStringLiteral("ostrane-student-followed-discussions-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/followed/discussions")},
      {QStringLiteral("ostrane-student-post-follow-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/posts/$POST_ID/follow")},
      {QStringLiteral("ostrane-student-followed-posts-template"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/followed/posts")},
      {QStringLiteral("ostrane-student-unfollow-post"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/posts/$POST_ID/unfollow")},
      {QStringLiteral("ostrane-student-unfollow-discussion"),
       kStudent + QStringLiteral("/courses/$COURSE_ID/discussions/$DISCUSSION_ID/unfollow")},
      {QStringLiteral("ostrane-discussions-passive-update-time"), 900},
      {QStringLiteral("p2-lumora-search"), QStringLiteral("https://search.lumora.test/search")},
      {QStringLiteral("p2-lumora-searchHints"), QStringLiteral("https://search.lumora.test/hints")},
  };
}

QByteArray storeBagDocument(const QVariantMap &values, double ttlSeconds) {
  QVariantMap document = values;
  document.insert(QStringLiteral("ttl"), ttlSeconds);
  return NSPropertyListSerialization::dataWithPropertyList(document, NSPropertyListXMLFormat_v1_0);
}

namespace {

void addCatalogueRoutes(FixtureServer &server, const std::vector<StoreFixtureAccount> &accounts,
                        const std::shared_ptr<StoreFixtureCatalogue> &catalogue) {
  const QString store = QString::fromLatin1(FixtureHost::kStore);
  server.route(store, "GET", QStringLiteral("/lookup"), [catalogue](const FixtureRequest &request, FixtureScenario &) {
    const auto ids = parseIDs(QUrlQuery(request.query).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
    if (!ids) return json(400, QVariantMap{{QStringLiteral("error"), "bad id"}});
    QVariantMap results;
    for (const auto id : *ids)
      if (const auto item = catalogue->item(id)) results.insert(QString::number(id), itemRecord(*item));
    return json(200, QVariantMap{{QStringLiteral("results"), results}});
  });
  server.route(store, "GET", QStringLiteral("/personalize"),
               [catalogue, accounts](const FixtureRequest &request, FixtureScenario &) {
                 if (!isStoreIdentified(request, accounts)) return notAuthorized();
                 const auto ids =
                     parseIDs(QUrlQuery(request.query).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
                 if (!ids) return json(400, QVariantMap{{QStringLiteral("error"), "bad id"}});
                 QVariantMap items;
                 for (const auto id : *ids)
                   if (const auto item = catalogue->item(id))
                     items.insert(QString::number(id), QVariantMap{{QStringLiteral("purchased"), item->purchased}});
                 return json(200, QVariantMap{{QStringLiteral("items"), items}});
               });
  server.route(store, "POST", QStringLiteral("/buy"),
               [catalogue, accounts](const FixtureRequest &request, FixtureScenario &) {
                 if (!isStoreIdentified(request, accounts)) return notAuthorized();
                 const auto ids = parseIDs(formValue(request.body, QStringLiteral("id")));
                 const auto item = ids && ids->size() == 1 ? catalogue->item(ids->front()) : std::nullopt;
                 if (!item) return json(404, QVariantMap{{QStringLiteral("error"), "unknown item"}});
                 QVariantMap download = itemRecord(*item);
                 download.insert(QStringLiteral("url"), QStringLiteral("https://%1/items/%2/%3")
                                                            .arg(QString::fromLatin1(FixtureHost::kMedia))
                                                            .arg(item->id)
                                                            .arg(item->version));
                 return json(200, QVariantMap{{QStringLiteral("download"), download}});
               });
  server.route(store, "GET", QStringLiteral("/software-updates"),
               [catalogue, accounts](const FixtureRequest &request, FixtureScenario &) {
                 if (!isStoreIdentified(request, accounts)) return notAuthorized();
                 QVariantList updates;
                 for (const auto &item : catalogue->items())
                   if (!item.updateVersion.isEmpty())
                     updates.append(QVariantMap{{QStringLiteral("id"), QString::number(item.id)},
                                                {QStringLiteral("version"), item.updateVersion}});
                 return json(200, QVariantMap{{QStringLiteral("updates"), updates}});
               });
  server.route(store, "GET", QStringLiteral("/pages/*"), [catalogue](const FixtureRequest &request, FixtureScenario &) {
    const QString name = request.path.mid(int(qstrlen("/pages/")));
    const QString section = name.endsWith(QLatin1String(".json")) ? name.chopped(5) : QString();
    const auto page = section.isEmpty() || section.contains(u'/') ? std::nullopt : catalogue->page(section);
    if (!page) return json(404, QVariantMap{{QStringLiteral("error"), "no such page"}});
    return json(200, *page);
  });
}

} // namespace

void addStoreRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts,
                    std::shared_ptr<StoreFixtureCatalogue> catalogue) {
  addCatalogueRoutes(server, accounts, catalogue ? catalogue : server.scenario().catalogue());
  const QString store = QString::fromLatin1(FixtureHost::kStore);
  const auto ok = HTTPScriptedResponse::text(200, "ok");
  server.route(store, "*", QStringLiteral("/echo*"), ok);
  server.route(QString::fromLatin1(FixtureHost::kFeeds), "*", QStringLiteral("/echo*"), ok);
  server.route(store, "GET", QStringLiteral("/redirect*"), [](const FixtureRequest &request, FixtureScenario &) {
    const QString to = QUrlQuery(request.query).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
    return HTTPScriptedResponse::text(302, "moved").withHeader("Location", to.toUtf8());
  });
  server.route(store, "GET", QStringLiteral("/store/bag.plist"),
               HTTPScriptedResponse::text(200, storeBagDocument(storeBagValues()), "application/x-plist"));
  server.route(store, "POST", QStringLiteral("/signin"), [accounts](const FixtureRequest &request, FixtureScenario &) {
    const QString name = formValue(request.body, QStringLiteral("accountName"));
    const QString password = formValue(request.body, QStringLiteral("password"));
    for (const auto &a : accounts) {
      if (a.name != name || a.password != password) continue;
      const QVariantMap answer{{QStringLiteral("dsid"), QString::number(a.dsid)},
                               {QStringLiteral("token"), QString::fromLatin1(a.token)},
                               {QStringLiteral("name"), a.name}};
      return HTTPScriptedResponse::text(200, QJsonDocument::fromVariant(answer).toJson(QJsonDocument::Compact),
                                        "application/json");
    }
    return HTTPScriptedResponse::text(401, R"({"error":"bad credentials"})", "application/json");
  });
  // Student and directory services: a missing or expired identity is answered 202 NOT_AUTHORIZED.
  const FixtureServer::Handler identified = [accounts](const FixtureRequest &request, FixtureScenario &) {
    if (!isStoreIdentified(request, accounts)) return notAuthorized();
    return HTTPScriptedResponse::text(200, R"({"ok":true})", "application/json");
  };
  server.route(store, "*", QStringLiteral("/student/*"), identified);
  server.route(QString::fromLatin1(FixtureHost::kDirectory), "*", QStringLiteral("/Servalon/*"), identified);
  server.route(QString::fromLatin1(FixtureHost::kTeacherPod), "*", QStringLiteral("/Servalon/*"), identified);
}

} // namespace lumora::test
