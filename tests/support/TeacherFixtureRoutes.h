#pragma once
// The teacher web API on the fixture server, answered from a TeacherFixture (JSON throughout):
//   GET  directory.lumora.test/Servalon/QXDirectory.svx/ra/properties/   the properties document
//        {"QXWeb_operations": {wake, auth, login, localizations, constants: {verb, url}},
//         "QXWeb.envName" or "QXWeb_envName"}
// On teacher.lumora.test, under /Servalon/QXTeacher.svx/ra:
//   POST /auth    store-authenticated (X-Store-DSID and X-Store-Token of a teacher's store
//                 account, else 403): {firstName, lastName, personId, salutation, timeout} and
//                 Set-Cookie qxauth in the fixture's form
//   POST /login   {enteredUsername, password}: the same answer, 403 for wrong credentials
// Every other route needs the cookies "qxauth" and "X-Dsid" of a live session (403 otherwise):
//   GET  /wake           {accountState, agreedTermsId, requiredTermsId, zelvarId, podId,
//                         teacherLocation, names, operations{requiredTerms, courses, newCourse,
//                         scan, teacher}} (operations left out when the teacher says so)
//   GET  /constants      the nine lists of {name, localized, localizedAsset, code, symbol, children}
//   GET  /localizations  {key: text}
// On pod<N>.lumora.test, under /Servalon/QXTeacher.svx/ra:
//   GET  /teachers/<dsid>               the teacher record (the teacher location); 403 for
//                                       another teacher's
//   GET  /terms                         the required terms, as text
//   GET  /courses/<externalId>?pt=full  the teacher's full course, with
//        "x-zelvar-course-last-modified"; 304 without a body when "X-Zelvar-Course-Modified-Since"
//        equals the version held; 404 for an unknown course, 403 for another teacher's
//   GET  /materials/<externalId>/<name>  the material's file under any file name; 404 for an
//                                       unknown material, 403 for another teacher's
//   GET  /streams/<externalId>          302 to the material's stream location; 404 without one
// The error answers come as faults (teacherFault). Routes added later for courses, materials
// and uploads go through addTeacherRoute, which applies the same session check.

#include "FixtureServer.h"
#include "TeacherFixture.h"

#include <memory>

namespace lumora::test {

namespace TeacherFixturePath {
inline constexpr char kProperties[] = "/Servalon/QXDirectory.svx/ra/properties/";
inline constexpr char kBase[] = "/Servalon/QXTeacher.svx/ra";
} // namespace TeacherFixturePath

// The answer of an error scenario, to set as a fault on any teacher route.
FixtureFault teacherFault(TeacherErrorScenario scenario);

// "https://teacher.lumora.test/Servalon/QXTeacher.svx/ra" + path, and the pod's form.
QString teacherFixtureURL(const QString &path);
QString teacherPodFixtureURL(int podId, const QString &path);
QString teacherPodFixtureHost(int podId);

// The teacher of the request's session cookies, or none.
std::optional<std::uint64_t> teacherOfRequest(const FixtureRequest &request, const TeacherFixture &teachers);

using TeacherRouteHandler =
    std::function<HTTPScriptedResponse(const FixtureRequest &, std::uint64_t teacherDsid, TeacherFixture &)>;
// A route on a teacher host that answers 403 without a live session and otherwise calls `handler`.
void addTeacherRoute(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers, const QString &host,
                     const QByteArray &method, const QString &path, TeacherRouteHandler handler);

// The routes above; with no fixture given, the scenario's (FixtureScenario::teachers()). The store
// routes must know the teachers' store accounts (TeacherFixture::storeAccounts()).
void addTeacherRoutes(FixtureServer &server, std::shared_ptr<TeacherFixture> teachers = nullptr);

} // namespace lumora::test
