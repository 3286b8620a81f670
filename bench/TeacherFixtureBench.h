/*
 * Builds a signed-in teacher on a fixture server that the session object owns, so a benchmark can
 * start from a working login. The constructor runs in a fixed order: clean process state, routes,
 * shared instances, token, then one request after another, with spinUntil turning the event loop
 * until each answers. A step that fails or times out returns early and leaves ok() false. The
 * destructor drains the queues, then clears the shared instances. These are process-wide, so two
 * sessions must not overlap.
 */
#pragma once
// The teacher scenario on the fixture server for a benchmark, as a login leaves it: the store's,
// teacher's, course, material and upload routes, the scenario's teacher signed in and woken into
// a fresh session, the launch's screen makers set, on the real clock. ok() says whether the
// teacher was woken.

#include "FakeCredentialStorage.h"
#include "FakeStoreAccounts.h"
#include "FixturePaths.h"
#include "FixtureServer.h"
#include "MediaFixtureRoutes.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"
#include "TeacherFixtureRoutes.h"
#include "UploadFixtureRoutes.h"

#include "../tools/lumora-fixtures/TeacherCourseFixtureRoutes.h"
#include "../tools/lumora-fixtures/TeacherMaterialFixtureRoutes.h"

#include "Controllers/EDScreenInstallers.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDSharedService.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRTeacherDAO.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/LMRUploadManager.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Store/KSAccount.h"
#include "Store/KSVCookieStorage.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>

namespace lumora::bench {

// Runs the event loop until `done`, for at most `seconds` of real time; whether it came.
template <class Done> bool spinUntil(const Done &done, double seconds = 120) {
  // The steady clock keeps the limit unaffected by changes to the system time. Since done is asked
  // before the limit, a condition that already holds returns true without handling an event, even
  // with zero seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Each turn gets about 5 ms before done and the limit are looked at again; a handler that runs
    // longer delays both checks.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

class TeacherFixtureSession {
public:
  TeacherFixtureSession() {
    NSClock::useRealClock();
    platform::setDataDirectory(m_dir.path());
    NSUserDefaults::resetStandardUserDefaults();
    platform::setNetworkStatus(2);
    m_server.useForURLLoading();
    KSVCookieStorage::sharedStorage().removeAllCookies();
    QString error;
    // A scenario that does not load ends construction here: ok() stays false and teachers stays
    // null, so callers check ok() before they use it.
    if (!m_server.loadScenario(lumora::test::fixturesDirectory() + QStringLiteral("/scenarios/teacher"), &error)) return;
    teachers = m_server.scenario().teachers();
    // The default store account is appended to a local list, which is what the store routes
    // receive.
    auto storeAccounts = teachers->storeAccounts();
    storeAccounts.push_back(lumora::test::defaultStoreFixtureAccount());
    lumora::test::addStoreRoutes(m_server, storeAccounts);
    lumora::test::addTeacherRoutes(m_server, teachers);
    lumora::test::addTeacherCourseRoutes(m_server, teachers);
    lumora::test::addMediaRoutes(m_server, m_server.scenario().media());
    lumora::test::addTeacherMaterialRoutes(m_server, materials, teachers);
    // An upload is put into the same materials object the material routes were given, so those
    // routes and the upload routes work on shared data.
    uploads->setMaterialSink([this](const QVariantMap &material, std::uint64_t teacher, const QString &course) {
      lumora::test::putUploadedTeacherMaterial(m_server.scenario(), *teachers, *materials, teacher, course, material);
    });
    lumora::test::addUploadRoutes(m_server, uploads, teachers);
    teacher = lumora::test::defaultTeacherFixtureAccount();
    m_accounts->switchTo(std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    LMRUploadManager::sharedInstance()->resetUploadManager();
    EDScreenInstallers::installAll();

    // Signed in before: the token of a login the fixture knows is kept.
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(QString::number(teacher.store.dsid));
    if (!LMRTeacherSessionData::setQxauth(QString::fromLatin1(teachers->issueToken(teacher.store.dsid)))) return;
    bool fetched = false;
    // This waits for completion, not success: the handler ignores both the answer and the error,
    // and setup goes on either way.
    LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
        [&](const std::optional<QVariantMap> &, const NSErrorPtr &) { fetched = true; });
    if (!spinUntil([&] { return fetched; })) return;
    LMRWakeResponsePtr wake;
    bool woke = false;
    LMRTeacherDAO::wakeTeacherWithCompletionHandler([&](const LMRWakeResponsePtr &w, const NSErrorPtr &) {
      wake = w;
      woke = true;
    });
    // An error also sets woke, so the null check on wake is what tells a failed wake from a good
    // one.
    if (!spinUntil([&] { return woke; }) || !wake) return;
    LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(wake);
    bool teacherFetched = false;
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([&](const auto &, const auto &) { teacherFetched = true; });
    if (!spinUntil([&] { return teacherFetched; })) return;
    bool listed = false;
    LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { listed = true; });
    if (!spinUntil([&] { return listed; })) return;
    // One more turn handles events the last handlers posted before the login state is read.
    QCoreApplication::processEvents();
    m_ok = LMRQXSession::sharedInstance()->isLoggedInTeacher();
  }
  // Runs after an early return from the constructor too, hence the null checks on the image
  // utilities and the session.
  ~TeacherFixtureSession() {
    // Uploads get up to 30 seconds to finish while events keep flowing; the manager is reset
    // whether or not they did.
    spinUntil([] { return LMRUploadManager::sharedInstance()->connectionQueue()->operationCount() == 0; }, 30);
    LMRUploadManager::sharedInstance()->resetUploadManager();
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    // The courses are let go while the session is still set, and the following event turn handles
    // what that posts.
    if (const auto session = LMRQXSession::sharedInstance()) {
      session->teacherSessionData()->setCurrentFullCourse(nullptr);
      session->teacherSessionData()->setCurrentLiteCourses({});
    }
    QCoreApplication::processEvents();
    QVRegisteredHooks::unsetAll();
    LMRImageUtils::setSharedInstance(nullptr);
    const auto library = EDCourseLibrary::sharedInstance();
    // The library's sync queues are drained before its shared instance is cleared, so their jobs
    // finish while it is still in place.
    for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue()})
      queue->waitUntilAllOperationsAreFinished();
    EDCourseLibrary::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    QCoreApplication::processEvents();
  }
  // The material sink captures this, so the object must stay at one address.
  TeacherFixtureSession(const TeacherFixtureSession &) = delete;
  TeacherFixtureSession &operator=(const TeacherFixtureSession &) = delete;

  bool ok() const { return m_ok; }
  lumora::test::FixtureServer &server() { return m_server; }
  QString dataDirectory() const { return m_dir.path(); }

  std::shared_ptr<lumora::test::TeacherFixture> teachers;
  std::shared_ptr<lumora::test::TeacherMaterialFixture> materials = std::make_shared<lumora::test::TeacherMaterialFixture>();
  std::shared_ptr<lumora::test::UploadFixture> uploads = std::make_shared<lumora::test::UploadFixture>();
  lumora::test::TeacherFixtureAccount teacher;

private:
  // Members are destroyed in reverse order: the server goes first, then the fakes, then the
  // directory, and the public fixtures above last.
  QTemporaryDir m_dir;
  lumora::test::ScopedFake<lumora::test::FakeStoreAccounts> m_accounts;
  lumora::test::ScopedFake<lumora::test::FakeCredentialStorage> m_credentials;
  lumora::test::FixtureServer m_server;
  bool m_ok = false;
};

} // namespace lumora::bench
