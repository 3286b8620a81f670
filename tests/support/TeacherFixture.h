#pragma once
// The teachers of a scenario and what the teacher web API answers for them: accounts (the store
// account a teacher signs in with, the developer name and password), the session tokens issued,
// the wake answer's account state and terms, the teacher record, the teacher's full courses with
// their versions, and the form of the properties document and of the login's Set-Cookie. Every
// call locks, so the server's thread and a test may share it.

#include "StoreFixtureRoutes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::test {

struct TeacherFixtureAccount {
  StoreFixtureAccount store; // signs in through "auth"; its dsid is the person id and "X-Dsid"
  QString username;          // the developer login
  QString password;
  QString firstName;
  QString lastName;
  QString salutation;
  QString accountState = QStringLiteral("active"); // "none", "new" or "active"
  QString agreedTermsId = QStringLiteral("terms-2");
  QString requiredTermsId = QStringLiteral("terms-2");
  bool requiredTermsIdSentEmpty = false; // with no requiredTermsId: the wake sends it as "", not leaves it out
  int podId = 1;
  bool wakeNamesOperations = true; // false: the wake answer has no "operations"
  QVariantMap teacherFields;       // further members of the teacher record
  QStringList contributes;         // ids of courses of others on which the teacher is an editor
};

// How the login answer sets the session cookie.
enum class TeacherSetCookieForm {
  Attributes, // "qxauth=<token>; Path=/; Secure; HttpOnly"
  TokenLast,  // "qxauth=<token>": no ";" after the token
  TwoFields,  // an "X-Dsid" Set-Cookie field, then the qxauth one
};

// How the properties document names the environment.
enum class TeacherEnvNameForm { Dotted, Underscored, None };

// The error answers of the teacher web API, for FixtureServer::setFault.
enum class TeacherErrorScenario {
  TransferOfferExists,    // 403 "course tranfer offer exists"
  OutOfUploadSpace,       // 403 "OUT_OF_UPLOAD_SPACE"
  SessionExpired,         // 403, empty body
  NotFound,               // 404
  Conflict,               // 409
  Gone,                   // 410
  ConcurrentModification, // 412 {versionValue, teacherId, firstName, lastName}
  ServerError,            // 500 {errorType, message, stackTrace, errorCodes, errorCode, target}
};

// A file of the teacher's material library: its body, the teacher who owns it, and where a stream
// lookup of it is sent (the Location of a 302; empty: the lookup answers 404).
struct TeacherFixtureMaterial {
  std::uint64_t owner = 0;
  QByteArray body;
  QByteArray contentType = "application/octet-stream";
  QString streamLocation = QString();
};

// Ms Ada Lumen, teacher@lumora.test / "chalk dust" (store dsid 5150, token "token-5150"),
// developer login "ada" / "chalk dust", active, terms accepted, pod 1.
TeacherFixtureAccount defaultTeacherFixtureAccount();

class TeacherFixture {
public:
  // With the default teacher.
  TeacherFixture();
  // Back to the default teacher and forms, no courses, no sessions.
  void reset();
  // The scenario's "teachers": [{"dsid", "storeName", "storePassword", "storeToken", "username",
  // "password", "firstName", "lastName", "salutation", "accountState", "agreedTermsId",
  // "requiredTermsId", "requiredTermsIdSentEmpty", "podId", "wakeNamesOperations", "teacherFields",
  // "courses", "contributes"},
  // ...]; "dsid" is needed, the rest default to the default teacher's. "courses" are the full
  // course records the teacher owns (each with its "externalId"), "contributes" the ids of courses
  // of other teachers that the teacher edits. None for a wrong entry or member, with `error`.
  struct Parsed {
    std::vector<TeacherFixtureAccount> teachers;
    std::vector<std::pair<std::uint64_t, QVariantMap>> courses; // owner, full record
  };
  static std::optional<Parsed> parse(const QVariantList &list, QString *error);
  // reset(), then exactly these teachers (and their courses).
  void replaceTeachers(const std::vector<TeacherFixtureAccount> &teachers);
  void replaceTeachers(const Parsed &parsed);
  // The teachers in parse()'s form, each with the courses it owns as they stand.
  QVariantList toVariantList() const;

  // Teachers by store dsid; adding one again replaces it (its sessions end).
  void addTeacher(const TeacherFixtureAccount &teacher);
  std::optional<TeacherFixtureAccount> teacher(std::uint64_t dsid) const;
  std::vector<TeacherFixtureAccount> teachers() const;
  // Changes a teacher in place (`f` must not call the fixture); false for an unknown dsid.
  bool editTeacher(std::uint64_t dsid, const std::function<void(TeacherFixtureAccount &)> &f);
  // The store accounts of all teachers (what the store routes must know).
  std::vector<StoreFixtureAccount> storeAccounts() const;

  // A login issues a new token ("qx<dsid>n<count>"); every issued token stays valid until the
  // teacher's sessions end.
  QByteArray issueToken(std::uint64_t dsid);
  QByteArray lastToken(std::uint64_t dsid) const;
  void endSessions(std::uint64_t dsid);
  void endAllSessions();
  // The teacher of a valid session token, or none; an X-Dsid given along must name that teacher.
  std::optional<std::uint64_t> sessionTeacher(const QByteArray &dsid, const QByteArray &token) const;
  int loginCount() const;

  TeacherSetCookieForm setCookieForm() const;
  void setSetCookieForm(TeacherSetCookieForm form);
  TeacherEnvNameForm envNameForm() const;
  // The text is written as given (a test may give blanks and lower case).
  void setEnvName(TeacherEnvNameForm form, const QString &name = QStringLiteral("qa"));
  QString envName() const;
  bool propertiesNameOperations() const;
  void setPropertiesNameOperations(bool names);

  // Full courses by external id, with the version the server holds ("versionValue").
  void putCourse(std::uint64_t ownerDsid, const QVariantMap &fullCourse);
  std::optional<QVariantMap> course(const QString &externalId) const;
  std::optional<std::uint64_t> courseOwner(const QString &externalId) const;
  std::vector<QVariantMap> coursesOf(std::uint64_t dsid) const;
  // The courses the teacher edits for their owners ("contributes"), that exist.
  std::vector<QVariantMap> contributedCoursesOf(std::uint64_t dsid) const;
  // Whether the teacher owns the course or edits it.
  bool teachesCourse(std::uint64_t dsid, const QString &externalId) const;
  // Sets a new version; the next answer carries it.
  void setCourseVersion(const QString &externalId, const QString &version);
  // Changes a course's record in place (`f` must not call the fixture); false for an unknown id.
  bool editCourse(const QString &externalId, const std::function<void(QVariantMap &)> &f);
  bool removeCourse(const QString &externalId);

  // Material files by external id; putting one again replaces it.
  void putMaterial(const QString &externalId, const TeacherFixtureMaterial &material);
  std::optional<TeacherFixtureMaterial> material(const QString &externalId) const;

  QString requiredTermsText() const;
  void setRequiredTermsText(const QString &text);
  QVariantMap localizations() const;

private:
  struct Teacher {
    TeacherFixtureAccount account;
    QList<QByteArray> tokens;
    int issued = 0;
  };
  struct Course {
    std::uint64_t owner;
    QVariantMap record;
  };

  mutable std::mutex m_mutex;
  std::map<std::uint64_t, Teacher> m_teachers;
  std::map<QString, Course> m_courses;
  std::map<QString, TeacherFixtureMaterial> m_materials;
  int m_logins = 0;
  TeacherSetCookieForm m_setCookieForm = TeacherSetCookieForm::Attributes;
  TeacherEnvNameForm m_envNameForm = TeacherEnvNameForm::Dotted;
  QString m_envName = QStringLiteral("qa");
  bool m_propertiesNameOperations = true;
  QString m_termsText;
};

} // namespace lumora::test
