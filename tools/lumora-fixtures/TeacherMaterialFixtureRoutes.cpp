#include "TeacherMaterialFixtureRoutes.h"

#include "TeacherCourseFixtureRoutes.h"
#include "TeacherFixtureRoutes.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace lumora::test {

namespace {

// What a feed on feeds.other.test holds.
constexpr int kTeacherMaterialFeedItems = 3;

QVariant TeacherMaterial_body(const FixtureRequest &request) {
  return QJsonDocument::fromJson(request.body).toVariant();
}

QString TeacherMaterial_id(const QVariant &record) {
  return record.toMap().value(QStringLiteral("externalId")).toString();
}

// The path's segments after the base: "teachers" or "courses", id, ...
QStringList TeacherMaterial_segments(const FixtureRequest &request) {
  return request.path.mid(QLatin1String(TeacherFixturePath::kBase).size() + 1).split(u'/');
}

HTTPScriptedResponse TeacherMaterial_noContent() { return HTTPScriptedResponse::text(204, ""); }
HTTPScriptedResponse TeacherMaterial_notFound() { return HTTPScriptedResponse::text(404, "no such material"); }

int TeacherMaterial_indexOf(const QVariantList &list, const QString &id) {
  for (int i = 0; i < list.size(); ++i)
    if (TeacherMaterial_id(list[i]) == id) return i;
  return -1;
}

// Replaces the element of the same id in the record's member, or appends it.
void TeacherMaterial_put(QVariantMap &record, const QString &member, const QVariantMap &element) {
  QVariantList list = record.value(member).toList();
  const int at = TeacherMaterial_indexOf(list, TeacherMaterial_id(element));
  if (at < 0)
    list.append(element);
  else
    list[at] = element;
  record[member] = list;
}

bool TeacherMaterial_remove(QVariantMap &record, const QString &member, const QString &id) {
  QVariantList list = record.value(member).toList();
  const int at = TeacherMaterial_indexOf(list, id);
  if (at < 0) return false;
  list.removeAt(at);
  record[member] = list;
  return true;
}

QVariantMap TeacherMaterial_withNewId(QVariantMap record, TeacherMaterialFixture &materials) {
  const QString id = TeacherMaterial_id(record);
  if (id.isEmpty() || id.startsWith(QLatin1String("new-"))) record[QStringLiteral("externalId")] = materials.newId("M");
  return record;
}

// A store material as the server makes it from the body's store link: the catalogue item's name,
// artist and kind, its identifier as decimal text for the content reference. Other bodies as sent.
QVariantMap TeacherMaterial_fromStore(QVariantMap record, const StoreFixtureCatalogue &catalogue) {
  const QUrl link(record.value(QStringLiteral("storeLink")).toString());
  if (link.host() != QLatin1String(FixtureHost::kStore) || !link.path().startsWith(QLatin1String("/item/")))
    return record;
  bool numeric = false;
  const auto id = link.path().mid(6).toULongLong(&numeric);
  const auto item = numeric ? catalogue.item(id) : std::nullopt;
  if (!item) return record;
  record.insert({{QStringLiteral("name"), item->name},
                 {QStringLiteral("artistName"), item->record.value(QStringLiteral("artistName"))},
                 {QStringLiteral("mediaType"), item->kind},
                 {QStringLiteral("contentReference"), QString::number(item->id)}});
  return record;
}

// A course material as the student copy of the course holds it.
QVariantMap TeacherMaterial_student(const QVariantMap &record) { return teacherMaterialForStudents(record); }

void TeacherMaterial_logPut(FixtureScenario &scenario, const QString &courseId, const QVariantMap &record) {
  logTeacherCourseChangeForStudents(
      scenario, courseId,
      {{QStringLiteral("put"), QStringLiteral("materials")}, {QStringLiteral("record"), TeacherMaterial_student(record)}});
}

// The items a feed of feeds.other.test carries (as many as its scan counts): episodes, each a
// course material of origin "rss" pointing at its place in the feed.
QList<QVariantMap> TeacherMaterial_feedItems(const QVariantMap &feed, TeacherMaterialFixture &materials) {
  const QString url = feed.value(QStringLiteral("url")).toString();
  QList<QVariantMap> items;
  for (int n = 1; n <= kTeacherMaterialFeedItems; ++n)
    items.append({{QStringLiteral("externalId"), materials.newId("FI")},
                  {QStringLiteral("name"), QStringLiteral("%1, episode %2").arg(feed.value(QStringLiteral("title")).toString()).arg(n)},
                  {QStringLiteral("materialOrigin"), QStringLiteral("rss")},
                  {QStringLiteral("mediaType"), QStringLiteral("audio_mp3")},
                  {QStringLiteral("feed"), feed.value(QStringLiteral("externalId"))},
                  {QStringLiteral("contentReference"), url + QStringLiteral("#item-%1").arg(n)},
                  {QStringLiteral("course"), feed.value(QStringLiteral("course"))}});
  return items;
}

// A route below the teacher's own base; another teacher's answers 403.
void TeacherMaterial_libraryRoute(
    FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers, const QByteArray &method,
    const QString &path,
    std::function<HTTPScriptedResponse(const FixtureRequest &, std::uint64_t, const QStringList &)> handler) {
  addTeacherRoute(server, teachers, QLatin1String(FixtureHost::kTeacherPod), method, path,
                  [handler](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &) {
                    const QStringList segments = TeacherMaterial_segments(request);
                    if (segments.value(1) != QString::number(teacher)) return HTTPScriptedResponse::text(403, "");
                    return handler(request, teacher, segments);
                  });
}

// The page URL of a scan body: the client escapes it twice.
QString TeacherMaterial_pageURL(const FixtureRequest &request) {
  const QString once = formValue(
      QByteArray("u=") + TeacherMaterial_body(request).toMap().value(QStringLiteral("pageUrl")).toString().toUtf8(),
      QStringLiteral("u"));
  return QUrl::fromPercentEncoding(once.toUtf8());
}

QVariantMap TeacherMaterial_preview(const QString &pageURL, const StoreFixtureCatalogue &catalogue) {
  const QUrl url(pageURL);
  QVariantMap preview{{QStringLiteral("finalUrl"), pageURL}, {QStringLiteral("numberOfSubelements"), 0}};
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
      url.host().isEmpty()) {
    preview.insert({{QStringLiteral("materialOrigin"), QStringLiteral("web")},
                    {QStringLiteral("mediaType"), QStringLiteral("UNKNOWN")},
                    {QStringLiteral("status"), QStringLiteral("NOT_ALLOWED")}});
    return preview;
  }
  if (url.host() == QLatin1String(FixtureHost::kFeeds)) {
    preview.insert({{QStringLiteral("materialOrigin"), QStringLiteral("rss")},
                    {QStringLiteral("mediaType"), QStringLiteral("podcast")},
                    {QStringLiteral("title"), QStringLiteral("Feed ") + url.path()},
                    {QStringLiteral("status"), QStringLiteral("OK")},
                    {QStringLiteral("numberOfSubelements"), kTeacherMaterialFeedItems}});
    return preview;
  }
  if (url.host() == QLatin1String(FixtureHost::kStore) && url.path().startsWith(QLatin1String("/item/"))) {
    bool numeric = false;
    const auto id = url.path().mid(6).toULongLong(&numeric);
    const auto item = numeric ? catalogue.item(id) : std::nullopt;
    preview.insert(QStringLiteral("materialOrigin"), QStringLiteral("store"));
    if (!item) {
      preview.insert({{QStringLiteral("mediaType"), QStringLiteral("UNKNOWN")},
                      {QStringLiteral("status"), QStringLiteral("NOT_FOUND")}});
      return preview;
    }
    preview.insert({{QStringLiteral("mediaType"), item->kind},
                    {QStringLiteral("materialType"), item->kind},
                    {QStringLiteral("title"), item->name},
                    {QStringLiteral("author"), item->record.value(QStringLiteral("artistName"))},
                    {QStringLiteral("status"), QStringLiteral("OK")}});
    // What the store says of the item: its description and its first artwork.
    if (item->record.contains(QStringLiteral("description")))
      preview.insert(QStringLiteral("description"), item->record.value(QStringLiteral("description")));
    const QVariantList artwork = item->record.value(QStringLiteral("artwork")).toList();
    if (!artwork.isEmpty())
      preview.insert(QStringLiteral("imageUrl"), artwork.first().toMap().value(QStringLiteral("url")));
    return preview;
  }
  preview.insert({{QStringLiteral("materialOrigin"), QStringLiteral("web")},
                  {QStringLiteral("mediaType"), QStringLiteral("web")},
                  {QStringLiteral("title"), QStringLiteral("Page on ") + url.host()},
                  {QStringLiteral("author"), url.host()},
                  {QStringLiteral("imageUrl"), QStringLiteral("https://%1/icon.png").arg(url.host())},
                  {QStringLiteral("status"), QStringLiteral("OK")}});
  return preview;
}

QVariantMap TeacherMaterial_search(const FixtureRequest &request, const StoreFixtureCatalogue &catalogue) {
  const QString term = formValue(request.query, QStringLiteral("term"));
  const int count = std::max(0, formValue(request.query, QStringLiteral("count")).toInt());
  const QString only = formValue(request.query, QStringLiteral("bubbles"));
  const QStringList words = term.split(u' ', Qt::SkipEmptyParts);
  QList<QVariantMap> bubbles;
  for (const auto &item : catalogue.items()) {
    if (!only.isNull() && item.kind != only) continue;
    if (words.isEmpty() || !std::all_of(words.begin(), words.end(),
                                        [&](const QString &w) { return item.name.contains(w, Qt::CaseInsensitive); }))
      continue;
    auto bubble = std::find_if(bubbles.begin(), bubbles.end(),
                               [&](const QVariantMap &b) { return b.value(QStringLiteral("name")) == item.kind; });
    if (bubble == bubbles.end()) {
      bubbles.append({{QStringLiteral("name"), item.kind},
                      {QStringLiteral("totalCount"), 0},
                      {QStringLiteral("results"), QVariantList{}}});
      bubble = bubbles.end() - 1;
    }
    (*bubble)[QStringLiteral("totalCount")] = bubble->value(QStringLiteral("totalCount")).toInt() + 1;
    QVariantList results = bubble->value(QStringLiteral("results")).toList();
    if (results.size() < count) results.append(qulonglong(item.id));
    (*bubble)[QStringLiteral("results")] = results;
  }
  QVariantList list;
  for (const auto &b : bubbles)
    list.append(b);
  return {{QStringLiteral("query"), term}, {QStringLiteral("bubbles"), list}};
}

} // namespace

void TeacherMaterialFixture::putMaterial(std::uint64_t teacher, const QVariantMap &record) {
  std::lock_guard hold(m_mutex);
  QVariantList &library = m_libraries[teacher];
  const int at = TeacherMaterial_indexOf(library, TeacherMaterial_id(record));
  if (at < 0)
    library.append(record);
  else
    library[at] = record;
}

std::optional<QVariantMap> TeacherMaterialFixture::material(std::uint64_t teacher, const QString &externalId) const {
  std::lock_guard hold(m_mutex);
  const auto found = m_libraries.find(teacher);
  if (found == m_libraries.end()) return std::nullopt;
  const int at = TeacherMaterial_indexOf(found->second, externalId);
  if (at < 0) return std::nullopt;
  return found->second[at].toMap();
}

QVariantList TeacherMaterialFixture::library(std::uint64_t teacher) const {
  std::lock_guard hold(m_mutex);
  const auto found = m_libraries.find(teacher);
  return found == m_libraries.end() ? QVariantList() : found->second;
}

bool TeacherMaterialFixture::removeMaterial(std::uint64_t teacher, const QString &externalId) {
  std::lock_guard hold(m_mutex);
  auto &library = m_libraries[teacher];
  const int at = TeacherMaterial_indexOf(library, externalId);
  if (at < 0) return false;
  library.removeAt(at);
  return true;
}

void TeacherMaterialFixture::clear() {
  std::lock_guard hold(m_mutex);
  m_libraries.clear();
  m_next = 200;
}

QString TeacherMaterialFixture::newId(const char *prefix) {
  std::lock_guard hold(m_mutex);
  return QLatin1String(prefix) + QString::number(m_next++);
}

namespace {

// The kind a teacher media type names, in the directory's words for an upload: "audio", "video",
// "book", "doc", "image", "software", "link"; empty for none.
QString TeacherMaterial_medium(const QString &mediaType) {
  const QString type = mediaType.toLower();
  const auto in = [&](std::initializer_list<const char *> names) {
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return type == QLatin1String(n); });
  };
  if (type.startsWith(QLatin1String("book")) || in({"epub", "epub_epsd", "ibook"})) return QStringLiteral("book");
  if (type.startsWith(QLatin1String("video")) || in({"tv", "movie", "vid_epsd", "musicvid"})) return QStringLiteral("video");
  if (type.startsWith(QLatin1String("audio")) || in({"aud_epsd"})) return QStringLiteral("audio");
  if (type.startsWith(QLatin1String("image")) || type.startsWith(QLatin1String("pic"))) return QStringLiteral("image");
  if (type.startsWith(QLatin1String("doc")) || in({"document", "pdf", "pdf_epsd", "slidara"})) return QStringLiteral("doc");
  if (in({"software", "app", "com.zelvar.application"})) return QStringLiteral("software");
  if (in({"link", "web"})) return QStringLiteral("link");
  return {};
}

} // namespace

QVariantMap teacherMaterialForStudents(const QVariantMap &record) {
  const auto text = [&](const char *key) { return record.value(QLatin1String(key)).toString(); };
  QVariantMap out = teacherCourseFixtureShared(record, {"externalId", "name", "materialOrigin", "mediaType", "fileName",
                                                        "fileSize", "referenceLocation", "contentReference",
                                                        "duration", "rank", "artistName", "description"});
  const QString id = text("externalId"), origin = text("materialOrigin").toLower(), type = text("mediaType");
  const QString medium = TeacherMaterial_medium(type);
  const QString media = QStringLiteral("https://") + QLatin1String(FixtureHost::kMedia) + QStringLiteral("/media/");
  const auto put = [&](const char *key, const QVariant &value) { out.insert(QLatin1String(key), value); };
  const auto putIfBlank = [&](const char *key, const QString &value) {
    if (out.value(QLatin1String(key)).toString().trimmed().isEmpty()) put(key, value);
  };
  if (origin == QLatin1String("rss") || origin == QLatin1String("ingested")) {
    // A feed's item is an episode of a podcast the store knows by a number.
    const QString feed = text("feedUrl").isEmpty() ? text("contentReference").section(u'#', 0, 0) : text("feedUrl");
    put("materialOrigin", QStringLiteral("store"));
    put("mediaType", medium == QLatin1String("video")  ? QStringLiteral("vid_epsd")
                     : medium == QLatin1String("book") ? QStringLiteral("epub_epsd")
                     : medium == QLatin1String("doc")  ? QStringLiteral("pdf_epsd")
                                                       : QStringLiteral("aud_epsd"));
    qint64 podcast = 100000000;
    const QString key = feed.isEmpty() ? id : feed;
    for (qsizetype i = 0; i < key.size(); ++i) podcast += qint64(key[i].unicode()) * (i + 1);
    put("contentReference", QString::number(podcast));
    put("referenceLocation", feed.isEmpty() ? media + QStringLiteral("feeds/") + id : feed);
    put("feedUrl", feed);
    put("feedName", text("feedName").isEmpty() ? text("name").section(QStringLiteral(", episode"), 0, 0) : text("feedName"));
    put("isLumora", record.value(QStringLiteral("isLumora")).toBool());
    put("podcastEpisodeGuid", text("podcastEpisodeGuid").isEmpty() ? id : text("podcastEpisodeGuid"));
    put("downloadUrl", text("downloadUrl").isEmpty() ? media + QStringLiteral("feeds/") + id + QStringLiteral(".mp3")
                                                     : text("downloadUrl"));
  } else if (origin == QLatin1String("store")) {
    const QString lower = type.toLower();
    // The catalogue's kinds of a store link.
    if (lower == QLatin1String("song") || lower == QLatin1String("album"))
      put("mediaType", QStringLiteral("audio"));
    else if (lower == QLatin1String("musicvideo"))
      put("mediaType", QStringLiteral("musicvid"));
    else if (lower == QLatin1String("ebook"))
      put("mediaType", QStringLiteral("book"));
    else if (!lower.endsWith(QLatin1String("_epsd")) && !QStringList{"audiobook", "tv", "movie", "musicvid"}.contains(lower))
      put("mediaType", medium == QLatin1String("video") ? QStringLiteral("movie")
                       : medium == QLatin1String("doc") ? QStringLiteral("book")
                                                        : medium);
    putIfBlank("referenceLocation", !text("storeLink").isEmpty()
                                        ? text("storeLink")
                                        : QStringLiteral("https://") + QLatin1String(FixtureHost::kStore) +
                                              QStringLiteral("/item/") + text("contentReference"));
  } else if (origin == QLatin1String("upload")) {
    put("mediaType", medium);
    putIfBlank("referenceLocation",
               text("downloadUrl").isEmpty() ? media + QStringLiteral("teacher/") + id : text("downloadUrl"));
    // A document's kind is read from its file name.
    const QString extension = type.contains(u'_') ? type.section(u'_', 1).toLower()
                              : medium == QLatin1String("doc")   ? QStringLiteral("pdf")
                              : medium == QLatin1String("book")  ? QStringLiteral("epub")
                              : medium == QLatin1String("image") ? QStringLiteral("jpg")
                              : medium == QLatin1String("audio") ? QStringLiteral("mp3")
                                                                 : QStringLiteral("mp4");
    putIfBlank("fileName", id + u'.' + extension);
  }
  return out;
}

void putUploadedTeacherMaterial(FixtureScenario &scenario, TeacherFixture &teachers, TeacherMaterialFixture &materials,
                                std::uint64_t teacher, const QString &courseId, const QVariantMap &uploaded) {
  // The server knows the file: its kind by its extension, its name and where it is served.
  QVariantMap record = uploaded;
  const QString fileName = record.value(QStringLiteral("name")).toString();
  const QString extension = fileName.section(u'.', -1).toLower();
  const auto kind = [&]() -> QString {
    if (QStringList{"png", "jpg", "jpeg", "gif"}.contains(extension)) return QStringLiteral("image");
    if (QStringList{"mp4", "m4v", "mov"}.contains(extension)) return QStringLiteral("video_") + extension;
    if (QStringList{"mp3", "m4a"}.contains(extension)) return QStringLiteral("audio_") + extension;
    if (extension == QLatin1String("epub")) return QStringLiteral("book_epub");
    return QStringLiteral("doc_") + (fileName.contains(u'.') ? extension : QStringLiteral("pdf"));
  };
  const QString id = record.value(QStringLiteral("externalId")).toString();
  for (const auto &[key, value] : std::initializer_list<std::pair<const char *, QVariant>>{
           {"materialOrigin", QStringLiteral("upload")},
           {"mediaType", kind()},
           {"fileName", fileName},
           {"fileSize", record.value(QStringLiteral("size"))},
           {"downloadUrl", QStringLiteral("https://") + QLatin1String(FixtureHost::kMedia) +
                               QStringLiteral("/media/teacher/uploads/") + id}})
    if (!record.contains(QLatin1String(key))) record.insert(QLatin1String(key), value);
  QVariantMap library = record;
  library.remove(QStringLiteral("course"));
  materials.putMaterial(teacher, library);
  if (courseId.isEmpty() || !teachers.course(courseId)) return;
  QVariantMap held = record;
  held[QStringLiteral("course")] = courseId;
  teachers.editCourse(courseId, [&](QVariantMap &r) { TeacherMaterial_put(r, QStringLiteral("materials"), held); });
  teacherCourseFixtureVersioned(teachers, courseId, HTTPScriptedResponse::text(200, ""));
  TeacherMaterial_logPut(scenario, courseId, held);
}

void addTeacherMaterialRoutes(FixtureServer &server, const std::shared_ptr<TeacherMaterialFixture> &materials,
                              std::shared_ptr<TeacherFixture> teachers,
                              std::shared_ptr<StoreFixtureCatalogue> catalogue) {
  if (!teachers) teachers = server.scenario().teachers();
  if (!catalogue) catalogue = server.scenario().catalogue();
  FixtureScenario *const scenario = &server.scenario();

  // The teacher's library.
  TeacherMaterial_libraryRoute(server, teachers, "GET", QStringLiteral("/teachers/*/materials"),
                               [materials](const FixtureRequest &, std::uint64_t teacher, const QStringList &) {
                                 return json(200, materials->library(teacher));
                               });
  TeacherMaterial_libraryRoute(server, teachers, "POST", QStringLiteral("/teachers/*/materials"),
                               [materials, catalogue](const FixtureRequest &request, std::uint64_t teacher,
                                                      const QStringList &) {
                                 const QVariantMap record = TeacherMaterial_fromStore(
                                     TeacherMaterial_withNewId(TeacherMaterial_body(request).toMap(), *materials),
                                     *catalogue);
                                 materials->putMaterial(teacher, record);
                                 return json(200, record);
                               });
  TeacherMaterial_libraryRoute(server, teachers, "GET", QStringLiteral("/teachers/*/materials/*"),
                               [materials](const FixtureRequest &, std::uint64_t teacher, const QStringList &segments) {
                                 const auto record = materials->material(teacher, segments.value(3));
                                 return record ? json(200, *record) : TeacherMaterial_notFound();
                               });
  TeacherMaterial_libraryRoute(
      server, teachers, "PUT", QStringLiteral("/teachers/*/materials/*"),
      [materials, teachers, scenario](const FixtureRequest &request, std::uint64_t teacher, const QStringList &segments) {
        const QString materialId = segments.value(3);
        const auto stored = materials->material(teacher, materialId);
        if (!stored) return TeacherMaterial_notFound();
        QVariantMap record = TeacherMaterial_body(request).toMap();
        record[QStringLiteral("externalId")] = materialId;
        // What the body leaves out stays as the server has it (an upload's kind and file).
        for (auto it = stored->begin(); it != stored->end(); ++it)
          if (!record.contains(it.key())) record.insert(it.key(), it.value());
        materials->putMaterial(teacher, record);
        // The teacher's courses that hold the material get the change too, logged for their
        // students, each copy keeping its own course and rank.
        for (const QVariantMap &course : teachers->coursesOf(teacher)) {
          const QString courseId = course.value(QStringLiteral("externalId")).toString();
          const QVariantList held = course.value(QStringLiteral("materials")).toList();
          const int at = TeacherMaterial_indexOf(held, materialId);
          if (at < 0) continue;
          QVariantMap copy = record;
          const QVariantMap before = held.at(at).toMap();
          copy[QStringLiteral("course")] = courseId;
          if (before.contains(QStringLiteral("rank"))) copy[QStringLiteral("rank")] = before.value(QStringLiteral("rank"));
          teachers->editCourse(courseId, [&](QVariantMap &r) { TeacherMaterial_put(r, QStringLiteral("materials"), copy); });
          teacherCourseFixtureVersioned(*teachers, courseId, HTTPScriptedResponse::text(200, ""));
          TeacherMaterial_logPut(*scenario, courseId, copy);
        }
        return json(200, record);
      });
  TeacherMaterial_libraryRoute(server, teachers, "DELETE", QStringLiteral("/teachers/*/materials/*"),
                               [materials](const FixtureRequest &, std::uint64_t teacher, const QStringList &segments) {
                                 return materials->removeMaterial(teacher, segments.value(3))
                                            ? TeacherMaterial_noContent()
                                            : TeacherMaterial_notFound();
                               });

  // The course's materials.
  addTeacherCourseFixtureRoute(
      server, teachers, "POST", QStringLiteral("/courses/*/materials"),
      [materials, scenario, catalogue](const FixtureRequest &request, const QString &id, const QStringList &,
                                       TeacherFixture &all) {
        const QString libraryId = formValue(request.query, QStringLiteral("externalId"));
        QVariantMap record;
        if (!libraryId.isNull()) {
          const auto owner = all.courseOwner(id);
          const auto found = owner ? materials->material(*owner, libraryId) : std::nullopt;
          if (!found) return TeacherMaterial_notFound();
          record = *found;
          record[QStringLiteral("rank")] = formValue(request.query, QStringLiteral("rank")).toLongLong();
        } else {
          record = TeacherMaterial_fromStore(
              TeacherMaterial_withNewId(TeacherMaterial_body(request).toMap(), *materials), *catalogue);
          const QString reference = record.value(QStringLiteral("contentReference")).toString();
          for (const auto &existing : all.course(id)->value(QStringLiteral("materials")).toList())
            if (!reference.isEmpty() && existing.toMap().value(QStringLiteral("contentReference")) == reference)
              return json(409, existing);
        }
        record[QStringLiteral("course")] = id;
        // A new one is the owner's library material too.
        if (libraryId.isNull())
          if (const auto owner = all.courseOwner(id)) materials->putMaterial(*owner, record);
        all.editCourse(id, [&](QVariantMap &r) { TeacherMaterial_put(r, QStringLiteral("materials"), record); });
        TeacherMaterial_logPut(*scenario, id, record);
        return teacherCourseFixtureVersioned(all, id, json(200, record));
      });
  addTeacherCourseFixtureRoute(
      server, teachers, "PUT", QStringLiteral("/courses/*/materials"),
      [scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
        const QVariantMap body = TeacherMaterial_body(request).toMap();
        if (body.value(QStringLiteral("courseId")).toString() != id)
          return HTTPScriptedResponse::text(400, "wrong course");
        const QVariantMap ranks = body.value(QStringLiteral("rankMap")).toMap();
        all.editCourse(id, [&](QVariantMap &r) {
          QVariantList list = r.value(QStringLiteral("materials")).toList();
          for (auto &m : list) {
            QVariantMap material = m.toMap();
            const QString materialId = TeacherMaterial_id(material);
            if (ranks.contains(materialId)) material[QStringLiteral("rank")] = ranks.value(materialId);
            m = material;
          }
          r[QStringLiteral("materials")] = list;
        });
        for (auto it = ranks.begin(); it != ranks.end(); ++it)
          logTeacherCourseChangeForStudents(*scenario, id,
                                            {{QStringLiteral("modify"), QStringLiteral("materials")},
                                             {QStringLiteral("id"), it.key()},
                                             {QStringLiteral("fields"), QVariantMap{{QStringLiteral("rank"), it.value()}}}});
        return teacherCourseFixtureVersioned(all, id, HTTPScriptedResponse::text(200, "true", "application/json"));
      });
  addTeacherCourseFixtureRoute(
      server, teachers, "PUT", QStringLiteral("/courses/*/materials/*"),
      [scenario](const FixtureRequest &request, const QString &id, const QStringList &segments, TeacherFixture &all) {
        const QVariantList held = all.course(id)->value(QStringLiteral("materials")).toList();
        const int at = TeacherMaterial_indexOf(held, segments.value(3));
        if (at < 0) return TeacherMaterial_notFound();
        QVariantMap record = TeacherMaterial_body(request).toMap();
        record[QStringLiteral("externalId")] = segments.value(3);
        // What the body leaves out stays as the server has it (an upload's kind and file).
        const QVariantMap stored = held.at(at).toMap();
        for (auto it = stored.begin(); it != stored.end(); ++it)
          if (!record.contains(it.key())) record.insert(it.key(), it.value());
        all.editCourse(id, [&](QVariantMap &r) { TeacherMaterial_put(r, QStringLiteral("materials"), record); });
        TeacherMaterial_logPut(*scenario, id, record);
        return teacherCourseFixtureVersioned(all, id, json(200, record));
      });
  addTeacherCourseFixtureRoute(
      server, teachers, "DELETE", QStringLiteral("/courses/*/materials/*"),
      [scenario](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
        bool removed = false;
        all.editCourse(id, [&](QVariantMap &r) {
          removed = TeacherMaterial_remove(r, QStringLiteral("materials"), segments.value(3));
        });
        if (removed)
          logTeacherCourseChangeForStudents(
              *scenario, id, {{QStringLiteral("delete"), QStringLiteral("materials")}, {QStringLiteral("id"), segments.value(3)}});
        return removed ? teacherCourseFixtureVersioned(all, id, TeacherMaterial_noContent())
                       : TeacherMaterial_notFound();
      });

  // The course's feeds.
  addTeacherCourseFixtureRoute(server, teachers, "GET", QStringLiteral("/courses/*/feeds"),
                               [](const FixtureRequest &, const QString &id, const QStringList &, TeacherFixture &all) {
                                 return teacherCourseFixtureVersioned(
                                     all, id, json(200, all.course(id)->value(QStringLiteral("feeds")).toList()));
                               });
  addTeacherCourseFixtureRoute(
      server, teachers, "POST", QStringLiteral("/courses/*/feeds"),
      [materials, scenario](const FixtureRequest &request, const QString &id, const QStringList &, TeacherFixture &all) {
        const QString url = TeacherMaterial_body(request).toMap().value(QStringLiteral("feedUrl")).toString();
        if (url.isEmpty()) return HTTPScriptedResponse::text(400, "no feed URL");
        const QVariantMap feed{{QStringLiteral("externalId"), materials->newId("F")},
                               {QStringLiteral("course"), id},
                               {QStringLiteral("url"), url},
                               {QStringLiteral("title"), QStringLiteral("Feed ") + QUrl(url).path()},
                               {QStringLiteral("type"), QStringLiteral("rss")},
                               {QStringLiteral("state"), QStringLiteral("ACTIVE")}};
        all.editCourse(id, [&](QVariantMap &r) { TeacherMaterial_put(r, QStringLiteral("feeds"), feed); });
        // The server takes the feed's items in at once, as course materials after the others.
        for (const auto &item : TeacherMaterial_feedItems(feed, *materials)) {
          QVariantMap record = item;
          all.editCourse(id, [&](QVariantMap &r) {
            record[QStringLiteral("rank")] = r.value(QStringLiteral("materials")).toList().size();
            TeacherMaterial_put(r, QStringLiteral("materials"), record);
          });
          TeacherMaterial_logPut(*scenario, id, record);
        }
        return teacherCourseFixtureVersioned(all, id, json(200, feed));
      });
  addTeacherCourseFixtureRoute(
      server, teachers, "DELETE", QStringLiteral("/courses/*/feeds/*"),
      [](const FixtureRequest &, const QString &id, const QStringList &segments, TeacherFixture &all) {
        bool removed = false;
        all.editCourse(id, [&](QVariantMap &r) {
          removed = TeacherMaterial_remove(r, QStringLiteral("feeds"), segments.value(3));
        });
        return removed ? teacherCourseFixtureVersioned(all, id, TeacherMaterial_noContent())
                       : HTTPScriptedResponse::text(404, "no such feed");
      });

  // Link previews, on every pod the wake answers name.
  addTeacherRoute(server, teachers, QLatin1String(FixtureHost::kTeacherPod), "POST", QStringLiteral("/scan"),
                  [catalogue](const FixtureRequest &request, std::uint64_t, TeacherFixture &) {
                    return json(200, TeacherMaterial_preview(TeacherMaterial_pageURL(request), *catalogue));
                  });

  server.route(QLatin1String(FixtureHost::kSearch), "GET", QLatin1String(TeacherMaterialFixturePath::kSearch),
               [catalogue](const FixtureRequest &request, FixtureScenario &) {
                 return json(200, TeacherMaterial_search(request, *catalogue));
               });
}

} // namespace lumora::test
