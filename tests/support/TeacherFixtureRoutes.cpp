#include "TeacherFixtureRoutes.h"

#include "KeyValueFixture.h"
#include "TeacherFixtureConstants.h"

#include "../../tools/lumora-fixtures/TeacherCourseFixtureRoutes.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <variant>

namespace lumora::test {

namespace {
const QString kVersionHeader = QStringLiteral("x-zelvar-course-last-modified");

HTTPScriptedResponse forbidden() { return HTTPScriptedResponse::text(403, ""); }

QVariantMap operation(const QString &verb, const QString &url) {
  return {{QStringLiteral("verb"), verb}, {QStringLiteral("url"), url}};
}

QString teacherLocation(const TeacherFixtureAccount &t) {
  return teacherPodFixtureURL(t.podId, QStringLiteral("/teachers/%1").arg(t.store.dsid));
}

QVariantMap propertiesDocument(const TeacherFixture &teachers) {
  QVariantMap doc;
  if (teachers.propertiesNameOperations())
    doc.insert(
        QStringLiteral("QXWeb_operations"),
        QVariantMap{
            {QStringLiteral("wake"), operation(QStringLiteral("get"), teacherFixtureURL("/wake"))},
            {QStringLiteral("auth"), operation(QStringLiteral("POST"), teacherFixtureURL("/auth"))},
            {QStringLiteral("login"), operation(QStringLiteral("post"), teacherFixtureURL("/login"))},
            {QStringLiteral("localizations"), operation(QStringLiteral("get"), teacherFixtureURL("/localizations"))},
            {QStringLiteral("constants"), operation(QStringLiteral("get"), teacherFixtureURL("/constants"))}});
  switch (teachers.envNameForm()) {
  case TeacherEnvNameForm::Dotted: doc.insert(QStringLiteral("QXWeb.envName"), teachers.envName()); break;
  case TeacherEnvNameForm::Underscored: doc.insert(QStringLiteral("QXWeb_envName"), teachers.envName()); break;
  case TeacherEnvNameForm::None: break;
  }
  return doc;
}

// The login answer with the session cookie of a new token.
HTTPScriptedResponse loginAnswer(TeacherFixture &teachers, const TeacherFixtureAccount &t) {
  const QByteArray token = teachers.issueToken(t.store.dsid);
  HTTPScriptedResponse r = json(200, QVariantMap{{QStringLiteral("firstName"), t.firstName},
                                                 {QStringLiteral("lastName"), t.lastName},
                                                 {QStringLiteral("personId"), qulonglong(t.store.dsid)},
                                                 {QStringLiteral("salutation"), t.salutation},
                                                 {QStringLiteral("timeout"), 1800}});
  switch (teachers.setCookieForm()) {
  case TeacherSetCookieForm::Attributes:
    r.withHeader("Set-Cookie", "qxauth=" + token + "; Path=/; Secure; HttpOnly");
    break;
  case TeacherSetCookieForm::TokenLast: r.withHeader("Set-Cookie", "qxauth=" + token); break;
  case TeacherSetCookieForm::TwoFields:
    r.withHeader("Set-Cookie", "X-Dsid=" + QByteArray::number(qulonglong(t.store.dsid)) + "; Path=/; Secure");
    r.withHeader("Set-Cookie", "qxauth=" + token + "; Path=/; Secure; HttpOnly");
    break;
  }
  return r;
}

QVariantMap wakeDocument(const TeacherFixtureAccount &t) {
  const QString location = teacherLocation(t);
  QVariantMap doc{{QStringLiteral("accountState"), t.accountState},
                  {QStringLiteral("zelvarId"), qulonglong(t.store.dsid)},
                  {QStringLiteral("podId"), t.podId},
                  {QStringLiteral("podHost"), teacherPodFixtureHost(t.podId)},
                  {QStringLiteral("teacherLocation"), location},
                  {QStringLiteral("firstName"), t.firstName},
                  {QStringLiteral("lastName"), t.lastName},
                  {QStringLiteral("salutation"), t.salutation},
                  {QStringLiteral("userFriendlyFullName"), QStringLiteral("%1 %2").arg(t.firstName, t.lastName)},
                  {QStringLiteral("storefrontId"), QStringLiteral("143441-1,12")},
                  {QStringLiteral("timeout"), 1800}};
  if (!t.agreedTermsId.isEmpty()) doc.insert(QStringLiteral("agreedTermsId"), t.agreedTermsId);
  if (!t.requiredTermsId.isEmpty() || t.requiredTermsIdSentEmpty)
    doc.insert(QStringLiteral("requiredTermsId"), t.requiredTermsId);
  if (t.wakeNamesOperations)
    doc.insert(
        QStringLiteral("operations"),
        QVariantMap{
            {QStringLiteral("requiredTerms"),
             operation(QStringLiteral("get"), teacherPodFixtureURL(t.podId, "/terms"))},
            {QStringLiteral("courses"), operation(QStringLiteral("get"), location + "/courses")},
            {QStringLiteral("newCourse"), operation(QStringLiteral("post"), teacherPodFixtureURL(t.podId, "/courses"))},
            {QStringLiteral("scan"), operation(QStringLiteral("post"), teacherPodFixtureURL(t.podId, "/scan"))},
            {QStringLiteral("teacher"), operation(QStringLiteral("get"), location)}});
  return doc;
}

QVariantMap property(const QString &name, const QVariant &code, const QVariantList &children = {},
                     const QString &symbol = {}) {
  QVariantMap p{{QStringLiteral("name"), name},
                {QStringLiteral("localized"), name},
                {QStringLiteral("localizedAsset"), QString()},
                {QStringLiteral("code"), code}};
  if (!symbol.isEmpty()) p.insert(QStringLiteral("symbol"), symbol);
  if (!children.isEmpty()) p.insert(QStringLiteral("children"), children);
  return p;
}

QVariantMap constantsDocument() {
  return {{QStringLiteral("categories"),
           QVariantList{property(QStringLiteral("Science"), 1,
                                 {property(QStringLiteral("Biology"), 11), property(QStringLiteral("Physics"), 12)}),
                        property(QStringLiteral("Arts"), 2, {property(QStringLiteral("Music"), 21)})}},
          {QStringLiteral("courseAccessStates"),
           QVariantList{property(QStringLiteral("PRIVATE"), 0), property(QStringLiteral("PUBLIC"), 1)}},
          {QStringLiteral("creativeCommons"),
           QVariantList{property(QStringLiteral("Attribution"), 1, {}, "BY"),
                        property(QStringLiteral("Attribution-ShareAlike"), 2, {}, "BY-SA"),
                        property(QStringLiteral("Attribution-NoDerivs"), 3, {}, "BY-ND"),
                        property(QStringLiteral("Attribution-NonCommercial"), 4, {}, "BY-NC"),
                        property(QStringLiteral("Attribution-NonCommercial-ShareAlike"), 5, {}, "BY-NC-SA"),
                        property(QStringLiteral("Attribution-NonCommercial-NoDerivs"), 6, {}, "BY-NC-ND"),
                        property(QStringLiteral("Public Domain Dedication"), 7, {}, "CC0"),
                        property(QStringLiteral("Public Domain Mark"), 8, {}, "PDM")}},
          {QStringLiteral("institutionTypes"),
           QVariantList{property(QStringLiteral("Primary School"), 1), property(QStringLiteral("University"), 2),
                        property(QStringLiteral("Museum"), 150)}},
          {QStringLiteral("languages"), QVariantList{property(QStringLiteral("English"), QStringLiteral("en")),
                                                     property(QStringLiteral("German"), QStringLiteral("de"))}},
          {QStringLiteral("postStates"),
           QVariantList{property(QStringLiteral("DRAFT"), 0), property(QStringLiteral("PUBLISHED"), 1)}},
          {QStringLiteral("teacherPermissions"), QVariantList{property(QStringLiteral("EDIT"), 1)}},
          {QStringLiteral("teacherRoles"),
           QVariantList{property(QStringLiteral("OWNER"), 4), property(QStringLiteral("EDITOR"), 1)}},
          {QStringLiteral("userRoles"), QVariantList{property(QStringLiteral("TEACHER"), 1)}}};
}

QVariantMap teacherRecord(const TeacherFixtureAccount &t) {
  const QVariantMap institution{{QStringLiteral("tarvidId"), 9001},
                                {QStringLiteral("name"), QStringLiteral("Lumen Academy")},
                                {QStringLiteral("isAffiliated"), true}};
  QVariantMap record{{QStringLiteral("firstName"), t.firstName},
                     {QStringLiteral("lastName"), t.lastName},
                     {QStringLiteral("salutation"), t.salutation},
                     {QStringLiteral("title"), QStringLiteral("Teacher")},
                     {QStringLiteral("email"), t.store.name},
                     {QStringLiteral("accountPrimaryEmail"), t.store.name},
                     {QStringLiteral("userFriendlyFullName"), QStringLiteral("%1 %2").arg(t.firstName, t.lastName)},
                     {QStringLiteral("externalId"), QStringLiteral("T%1").arg(t.store.dsid)},
                     {QStringLiteral("accountState"), t.accountState},
                     {QStringLiteral("agreedTermsVersion"), t.agreedTermsId},
                     {QStringLiteral("zelvarId"), qulonglong(t.store.dsid)},
                     {QStringLiteral("institutionType"), 2},
                     {QStringLiteral("storefrontId"), QStringLiteral("143441-1,12")},
                     {QStringLiteral("primaryInstitution"), institution},
                     {QStringLiteral("institutions"), QVariantList{institution}},
                     {QStringLiteral("alerts"), QVariantList{}}};
  for (auto it = t.teacherFields.constBegin(); it != t.teacherFields.constEnd(); ++it)
    record.insert(it.key(), it.value());
  return record;
}

// The course's full record with its version, or 304 when the client holds that version.
HTTPScriptedResponse fullCourse(const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &teachers) {
  const QString prefix = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/");
  const QString id = request.path.mid(prefix.size());
  const auto course = teachers.course(id);
  if (!course || id.contains(u'/') || QUrlQuery(request.query).queryItemValue(QStringLiteral("pt")) != "full")
    return HTTPScriptedResponse::text(404, "no such course");
  if (!teachers.teachesCourse(teacher, id)) return forbidden();
  const QByteArray version = course->value(QStringLiteral("versionValue")).toString().toUtf8();
  HTTPScriptedResponse r = request.header("X-Zelvar-Course-Modified-Since") == version && !version.isEmpty()
                               ? HTTPScriptedResponse::text(304, "")
                               : json(200, *course);
  r.withHeader(kVersionHeader.toLatin1(), version);
  return r;
}

// The material named by the path segment after `prefix`, or the answer that refuses it.
std::variant<TeacherFixtureMaterial, HTTPScriptedResponse> materialOfPath(const FixtureRequest &request,
                                                                          const QString &prefix, std::uint64_t teacher,
                                                                          const TeacherFixture &teachers) {
  const QString id =
      request.path.mid(QLatin1String(TeacherFixturePath::kBase).size() + prefix.size()).section(u'/', 0, 0);
  const auto material = teachers.material(id);
  if (!material) return HTTPScriptedResponse::text(404, "no such material");
  if (material->owner != teacher) return forbidden();
  return *material;
}

HTTPScriptedResponse materialFile(const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &teachers) {
  auto found = materialOfPath(request, QStringLiteral("/materials/"), teacher, teachers);
  if (auto *refused = std::get_if<HTTPScriptedResponse>(&found)) return *refused;
  const auto &material = std::get<TeacherFixtureMaterial>(found);
  return HTTPScriptedResponse::text(200, material.body, material.contentType);
}

HTTPScriptedResponse materialStream(const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &teachers) {
  auto found = materialOfPath(request, QStringLiteral("/streams/"), teacher, teachers);
  if (auto *refused = std::get_if<HTTPScriptedResponse>(&found)) return *refused;
  const auto &material = std::get<TeacherFixtureMaterial>(found);
  if (material.streamLocation.isEmpty()) return HTTPScriptedResponse::text(404, "no stream");
  return HTTPScriptedResponse::text(302, "").withHeader("Location", material.streamLocation.toUtf8());
}
} // namespace

QString teacherFixtureCategoryName(qlonglong code) {
  QVariantList pending = constantsDocument().value(QStringLiteral("categories")).toList();
  while (!pending.isEmpty()) {
    const QVariantMap category = pending.takeFirst().toMap();
    if (category.value(QStringLiteral("code")).toLongLong() == code) return category.value(QStringLiteral("name")).toString();
    pending.append(category.value(QStringLiteral("children")).toList());
  }
  return {};
}

std::optional<QVariantMap> teacherFixtureInstitution(const TeacherFixtureAccount &teacher, const QVariant &sent) {
  if (sent.typeId() == QMetaType::QString) {
    if (sent.toString().trimmed().isEmpty()) return std::nullopt;
    return QVariantMap{{QStringLiteral("name"), sent.toString()}, {QStringLiteral("isAffiliated"), false}};
  }
  bool number = false;
  const qlonglong id = sent.toLongLong(&number);
  if (!number) return std::nullopt;
  for (const QVariant &known : teacherRecord(teacher).value(QStringLiteral("institutions")).toList())
    if (known.toMap().value(QStringLiteral("tarvidId")).toLongLong() == id) return known.toMap();
  return std::nullopt;
}

FixtureFault teacherFault(TeacherErrorScenario scenario) {
  const auto body = [](const QVariantMap &m) { return QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact); };
  switch (scenario) {
  case TeacherErrorScenario::TransferOfferExists: return FixtureFault::withStatus(403, "course tranfer offer exists");
  case TeacherErrorScenario::OutOfUploadSpace: return FixtureFault::withStatus(403, "OUT_OF_UPLOAD_SPACE");
  case TeacherErrorScenario::SessionExpired: return FixtureFault::withStatus(403);
  case TeacherErrorScenario::NotFound: return FixtureFault::withStatus(404, "Course not found");
  case TeacherErrorScenario::Conflict: return FixtureFault::withStatus(409, "Resource already exists");
  case TeacherErrorScenario::Gone: return FixtureFault::withStatus(410);
  case TeacherErrorScenario::ConcurrentModification:
    return FixtureFault::withStatus(412, body({{QStringLiteral("versionValue"), QStringLiteral("v8")},
                                               {QStringLiteral("teacherId"), 5151},
                                               {QStringLiteral("firstName"), QStringLiteral("Grace")},
                                               {QStringLiteral("lastName"), QStringLiteral("Hopper")}}));
  case TeacherErrorScenario::ServerError:
    return FixtureFault::withStatus(
        500, body({{QStringLiteral("errorType"), QStringLiteral("QuotaException")},
                   {QStringLiteral("message"), QStringLiteral("Course quota exceeded")},
                   {QStringLiteral("stackTrace"), QStringLiteral("at CourseService.create")},
                   {QStringLiteral("errorCodes"), QVariantList{QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED")}},
                   {QStringLiteral("errorCode"), QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED")},
                   {QStringLiteral("target"), QStringLiteral("course")}}));
  }
  return FixtureFault::withStatus(500);
}

QString teacherFixtureURL(const QString &path) {
  return QStringLiteral("https://%1%2%3")
      .arg(QLatin1String(FixtureHost::kTeacher), QLatin1String(TeacherFixturePath::kBase), path);
}

QString teacherPodFixtureHost(int podId) { return QStringLiteral("pod%1.lumora.test").arg(podId); }

QString teacherPodFixtureURL(int podId, const QString &path) {
  return QStringLiteral("https://%1%2%3")
      .arg(teacherPodFixtureHost(podId), QLatin1String(TeacherFixturePath::kBase), path);
}

std::optional<std::uint64_t> teacherOfRequest(const FixtureRequest &request, const TeacherFixture &teachers) {
  if (!request.tls) return std::nullopt;
  return teachers.sessionTeacher(request.cookie("X-Dsid"), request.cookie("qxauth"));
}

void addTeacherRoute(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers, const QString &host,
                     const QByteArray &method, const QString &path, TeacherRouteHandler handler) {
  server.route(host, method, QLatin1String(TeacherFixturePath::kBase) + path,
               [teachers, handler = std::move(handler)](const FixtureRequest &request, FixtureScenario &) {
                 const auto teacher = teacherOfRequest(request, *teachers);
                 return teacher ? handler(request, *teacher, *teachers) : forbidden();
               });
}

void addTeacherRoutes(FixtureServer &server, std::shared_ptr<TeacherFixture> teachers) {
  if (!teachers) teachers = server.scenario().teachers();
  const QString teacherHost = QLatin1String(FixtureHost::kTeacher);
  const QString podHost = QLatin1String(FixtureHost::kTeacherPod);
  const QString base = QLatin1String(TeacherFixturePath::kBase);

  server.route(
      QLatin1String(FixtureHost::kDirectory), "GET", QLatin1String(TeacherFixturePath::kProperties),
      [teachers](const FixtureRequest &, FixtureScenario &) { return json(200, propertiesDocument(*teachers)); });

  server.route(teacherHost, "POST", base + "/auth", [teachers](const FixtureRequest &request, FixtureScenario &) {
    for (const auto &t : teachers->teachers())
      if (request.tls && isStoreIdentified(request, {t.store})) return loginAnswer(*teachers, t);
    // A store account without a teaching account signs in too: it becomes a teacher whose wake
    // answers "none" (no names, no agreed terms) until it signs up.
    for (const auto &account : {defaultStoreFixtureAccount(), secondStoreFixtureAccount()})
      if (request.tls && isStoreIdentified(request, {account})) {
        if (!teachers->teacher(account.dsid)) {
          TeacherFixtureAccount none;
          none.store = account;
          none.accountState = QStringLiteral("none");
          none.agreedTermsId.clear();
          teachers->addTeacher(none);
        }
        return loginAnswer(*teachers, *teachers->teacher(account.dsid));
      }
    return forbidden();
  });
  server.route(teacherHost, "POST", base + "/login", [teachers](const FixtureRequest &request, FixtureScenario &) {
    const QVariantMap body = QJsonDocument::fromJson(request.body).toVariant().toMap();
    for (const auto &t : teachers->teachers())
      if (request.tls && !t.username.isEmpty() && body.value(QStringLiteral("enteredUsername")) == t.username &&
          body.value(QStringLiteral("password")) == t.password)
        return loginAnswer(*teachers, t);
    return forbidden();
  });

  addTeacherRoute(server, teachers, teacherHost, "GET", "/wake",
                  [](const FixtureRequest &, std::uint64_t dsid, TeacherFixture &all) {
                    return json(200, wakeDocument(*all.teacher(dsid)));
                  });
  addTeacherRoute(
      server, teachers, teacherHost, "GET", "/constants",
      [](const FixtureRequest &, std::uint64_t, TeacherFixture &) { return json(200, constantsDocument()); });
  addTeacherRoute(
      server, teachers, teacherHost, "GET", "/localizations",
      [](const FixtureRequest &, std::uint64_t, TeacherFixture &all) { return json(200, all.localizations()); });

  addTeacherRoute(server, teachers, podHost, "GET", "/terms",
                  [](const FixtureRequest &, std::uint64_t, TeacherFixture &all) {
                    return HTTPScriptedResponse::text(200, all.requiredTermsText().toUtf8());
                  });
  addTeacherRoute(server, teachers, podHost, "GET", "/teachers/*",
                  [](const FixtureRequest &request, std::uint64_t dsid, TeacherFixture &all) {
                    if (request.path !=
                        QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/%1").arg(dsid))
                      return forbidden();
                    return json(200, teacherRecord(*all.teacher(dsid)));
                  });
  addTeacherRoute(server, teachers, podHost, "GET", "/courses/*", fullCourse);
  addTeacherRoute(server, teachers, podHost, "GET", "/materials/*", materialFile);
  addTeacherRoute(server, teachers, podHost, "GET", "/streams/*", materialStream);
  addTeacherCourseRoutes(server, teachers);
}

} // namespace lumora::test
