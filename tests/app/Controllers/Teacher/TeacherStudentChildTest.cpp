// The child side of StudentSecondProcess.h: runs only when a parent test starts it.

#include "StudentSecondProcess.h"

#include "CourseDirectoryFixture.h"
#include "FakeStoreAccounts.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"

#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIDeviceProfile.h"

using namespace lumora::test;

class TeacherStudentChild : public LumoraTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kStudentChildDirectory)) GTEST_SKIP() << "runs only as the child of another test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kStudentChildDirectory));
    platform::setNetworkStatus(1);
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue(kStudentChildPort)));
    platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority());
    useProfile(*UIDeviceProfile::builtInProfileNamed(qEnvironmentVariable(kStudentChildProfile)));
    const QStringList account = qEnvironmentVariable(kStudentChildAccount).split(u' ');
    ASSERT_GE(account.size(), 3);
    accounts->switchTo(std::make_shared<KSAccount>(account[0].toULongLong(), account.mid(2).join(u' ')),
                       account[1].toLatin1());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  }
  void TearDown() override {
    if (qEnvironmentVariableIsEmpty(kStudentChildDirectory)) return;
    const auto library = EDCourseLibrary::sharedInstance();
    drainQueue(*library->syncQueue());
    waitForOtherThreads();
    processEvents();
    EDCourseLibrary::setSharedInstance(nullptr);
    platform::setURLLoadingProxy(QString(), 0);
    platform::removeTrustedCertificateAuthorities();
    LumoraTest::TearDown();
  }
  void settleSync() {
    const auto library = EDCourseLibrary::sharedInstance();
    EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
  }

  ScopedFake<FakeStoreAccounts> accounts;
};

TEST_F(TeacherStudentChild, SyncsTheCourseAndReports) {
  const QString courseID = qEnvironmentVariable(kStudentChildCourse);
  const auto library = EDCourseLibrary::sharedInstance();
  library->setCourseSyncingSuspended(false);
  library->syncQueue()->addOperation(std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(courseID))));
  settleSync();
  library->refreshEnhancedCourseWithID(courseID);
  settleSync();

  const auto moc = library->libraryMoc();
  QStringList materials, posts, assignments;
  for (const auto &m : ED::fetchRows<EDMaterial>(moc, EDMaterial::entityName, nullptr)) materials.append(m->title());
  for (const auto &p : ED::fetchRows<EDPost>(moc, EDPost::entityName, nullptr)) posts.append(p->title());
  for (const auto &a : ED::fetchRows<EDAssignment>(moc, EDAssignment::entityName, nullptr)) {
    // The student copy keeps "no due date" as a time before 2000.
    const auto due = a->dueTime();
    assignments.append(QStringLiteral("%1|%2|%3|%4-%5|%6|%7")
                           .arg(a->post() ? a->post()->title() : QString())
                           .arg(a->order())
                           .arg(a->message(), a->startMark(), a->endMark(),
                                a->material() ? a->material()->title() : QString(),
                                due && due->timeIntervalSince1970() > 946684800
                                    ? QString::number(qint64(due->timeIntervalSince1970()))
                                    : QStringLiteral("-")));
  }
  for (auto *list : {&materials, &posts, &assignments}) list->sort();
  const QVariantMap report{{"device", QVDeviceIsPadIdiom() ? "tablet" : "phone"},
                           {"materials", materials},
                           {"posts", posts},
                           {"assignments", assignments}};
  QFile file(QDir(qEnvironmentVariable(kStudentChildDirectory)).filePath(QLatin1String(kStudentChildReport)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument::fromVariant(report).toJson());
}
