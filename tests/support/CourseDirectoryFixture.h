#pragma once
// The course directory's answers on the fixture server (directory.lumora.test, https), from the
// scenario's courses (FixtureCourse):
//   GET /Servalon/QXDirectory.svx/ra/courses/<id>?pt=s|v[&push=true][&v=VERSION][&r=pages]
//       pt=s: 200 the shelf payload; pt=v: 200 the difference since VERSION (everything without
//       one or for one the course never had), every info page again with r=pages; 400 for another
//       pt, 404 for a course the scenario lacks
// A missing or unknown store identity is answered 202 {"type":"NOT_AUTHORIZED"}, as the store's
// student services are.
//
// A test makes a course and changes it through the scenario:
//   addStoreRoutes(server);
//   addCourseDirectoryRoutes(server);
//   auto course = server.scenario().course("c1");
//   course.putRecord(CourseList::Materials, {{"externalId", "m1"}, {"name", "Notes"}, …});
//   sync from fixtureCourseURL("c1"); course.versionName() is what the payload brought;
//   courseRequests(server) reads back what the client asked.

#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <optional>
#include <vector>

namespace lumora::test {

// https://directory.lumora.test/Servalon/QXDirectory.svx/ra/courses/<id>
QString fixtureCourseURL(const QString &courseID);

void addCourseDirectoryRoutes(FixtureServer &server,
                              std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()});

// One request of a course URL as the fixture received it.
struct CourseRequestRecord {
  QString courseID;
  QString payloadType;            // "pt"
  std::optional<QString> version; // "v", when sent
  bool pushTriggered = false;     // "push" = "true"
  QString reload;                 // "r"
  QStringList queryKeys;          // every key, in the order sent
  FixtureRequest request;
};
// The course URL requests so far, oldest first.
std::vector<CourseRequestRecord> courseRequests(const FixtureServer &server);
std::optional<CourseRequestRecord> courseRequestRecord(const FixtureRequest &request);

} // namespace lumora::test
