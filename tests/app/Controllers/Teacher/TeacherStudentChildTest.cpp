// The child side of StudentSecondProcess.h: runs only when a parent test starts it.

#include "StudentSecondProcess.h"
#include "TeacherTaps.h"
#include "../LaunchedScreens.h"
#include "../Player/PlayerEngineScope.h"

#include "CourseDirectoryFixture.h"
#include "FakeStoreAccounts.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"

#include "Controllers/Player/EDAVViewController.h"
#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDPostFullView.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDFetchRows.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

// Plays one student device in a process of its own: environment variables give the data folder,
// proxy port, device profile, account and course. SetUp turns them into platform state and then
// makes a fresh shared library, which the test body fills by syncing the course. The stored rows
// are gathered into a map and written as JSON into the data folder. If a post title is given too,
// openPostPage works through the screens between the gathering and the writing, adding what it saw
// to the same map.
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
    // The parts are split at spaces, and the name may hold spaces itself: "42 abc Ann Lee" gives
    // the number 42, the bytes "abc" and the name "Ann Lee", joined again from the third part on.
    const QStringList account = qEnvironmentVariable(kStudentChildAccount).split(u' ');
    ASSERT_GE(account.size(), 3);
    accounts->switchTo(std::make_shared<KSAccount>(account[0].toULongLong(), account.mid(2).join(u' ')),
                       account[1].toLatin1());
    // Made last, so that the folder, network, profile and account are all in place before the
    // library exists.
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp as well, and then the base SetUp has not run
    // and there is nothing to undo.
    if (qEnvironmentVariableIsEmpty(kStudentChildDirectory)) return;
    const auto library = EDCourseLibrary::sharedInstance();
    // Work in flight may still reach the library, so the queue, the other threads and the pending
    // events are finished off before the shared instance goes.
    drainQueue(*library->syncQueue());
    waitForOtherThreads();
    processEvents();
    EDCourseLibrary::setSharedInstance(nullptr);
    platform::setURLLoadingProxy(QString(), 0);
    platform::removeTrustedCertificateAuthorities();
    LumoraTest::TearDown();
  }
  // The post's page as the root shows it on the phone; its picture left in the folder, then the
  // first assignment with a material expanded and its material tapped.
  void openPostPage(const QString &title, QVariantMap &report) {
    std::shared_ptr<EDPost> post;
    // The title must match exactly; if several posts share it, the last one fetched is used.
    for (const auto &p : ED::fetchRows<EDPost>(EDCourseLibrary::sharedInstance()->libraryMoc(), EDPost::entityName, nullptr))
      if (p->title() == title) post = p;
    // A failed ASSERT leaves only this method: the caller still writes the report, with whatever
    // entries were added so far.
    ASSERT_TRUE(post) << "no post " << title.toStdString();
    ScopedPlayerEngine player;
    registerPlayerPlugin();
    LaunchedScreens screens;
    // The fake streams are registered before any screen opens, so they are ready when the tap
    // starts the player.
    for (const auto &a : post->assignments())
      if (a->material() && !a->material()->streamURL().isEmpty())
        player.fake().addMedia(NSURL::URLWithString(a->material()->streamURL()),
                               FakeMediaBackend::video(3600, CGSizeMake(640, 360), Qt::darkBlue));
    const auto root = EDRootViewController::sharedInstance();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    // The post page in its own window over the root's, as the posts screens push it.
    const auto drilldown = EDCoursePostDrilldownViewController::make(false);
    auto page = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    page->setRootViewController(std::make_shared<UINavigationController>(drilldown));
    page->makeKeyAndVisible();
    drilldown->setPost(post);
    page->layoutIfNeeded();
    advance(1);
    // Laid out once more to take in what changed while the clock moved, before the cell is read
    // and the picture taken.
    page->layoutIfNeeded();
    // If the first row holds another kind of cell, "postPage" is left out of the report and the
    // walk goes on.
    if (const auto cell = std::dynamic_pointer_cast<EDPostFullCell>(
            drilldown->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))))
      report.insert("postPage", cell->postView()->titleLabel()->text());
    // Taken before the scrolling and tapping below, so it shows the page from its top with nothing
    // expanded.
    const QString picture = QDir(qEnvironmentVariable(kStudentChildDirectory)).filePath(QLatin1String(kStudentChildPostPicture));
    EXPECT_TRUE(screenPicture(*page).save(picture));

    const auto &ordered = drilldown->orderedPostAssignments();
    NSInteger row = -1;
    // The row test in the loop condition stops at the first match: with materials on the third and
    // fifth assignments, row ends as 2.
    for (std::size_t i = 0; i < ordered.size() && row < 0; ++i)
      if (ordered[i]->hasMaterial()) row = NSInteger(i);
    ASSERT_GE(row, 0) << "no assignment with a material";
    const auto path = NSIndexPath::indexPathForRow(row, EDCoursePostDrilldownViewController::SectionAssignments);
    // A table view has cells only for rows on screen, so the row is brought into view, without
    // animation, before its cell is asked for.
    drilldown->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
    page->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(drilldown->tableView()->cellForRowAtIndexPath(path));
    ASSERT_TRUE(cell);
    const auto advanceBy = [this](double s) { advance(s); };
    tapMiddleOfView(cell->assignmentView()->titleLabel(), advanceBy);
    advance(1);
    page->layoutIfNeeded();
    // Fetched again, since the table may show the expanded row in a different cell from the one
    // tapped.
    const auto expanded = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(drilldown->tableView()->cellForRowAtIndexPath(path));
    ASSERT_TRUE(expanded && expanded->assignmentView()->detailWidget()) << "the assignment did not expand";
    const auto materialRow = expanded->assignmentView()->detailWidget()->studentMaterialCell();
    ASSERT_TRUE(materialRow);
    tapMiddleOfView(materialRow, advanceBy);
    // The tap lands in the page's window, but the player is looked for on the root's stack. EXPECT
    // rather than ASSERT lets the clean-up below run even if no player appears.
    EXPECT_TRUE(runUntil([&] { return bool(std::dynamic_pointer_cast<EDAVViewController>(root->topViewController())); }, 0.1));
    advance(1);
    if (const auto shown = std::dynamic_pointer_cast<EDAVViewController>(root->topViewController()))
      report.insert("player", QVariantMap{{"material", shown->options().value("title")},
                                          {"start", shown->options().value("start")},
                                          {"end", shown->options().value("end")}});
    // The player is stopped and the windows let go of their controllers while the fake engine, a
    // local of this method, still lives.
    root->stopPlayer();
    page->setRootViewController(nullptr);
    window->setRootViewController(nullptr);
    advance(1);
    EDRootViewController::setSharedInstance(nullptr);
    processEvents();
  }
  void settleSync() {
    const auto library = EDCourseLibrary::sharedInstance();
    // An empty queue is not yet the end: a sync leaves it before its completion has run, hence the
    // wait for threads and events afterwards.
    EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
  }

  // A member, so the fake accounts last from before SetUp until after TearDown.
  ScopedFake<FakeStoreAccounts> accounts;
};

TEST_F(TeacherStudentChild, SyncsTheCourseAndReports) {
  const QString courseID = qEnvironmentVariable(kStudentChildCourse);
  const auto library = EDCourseLibrary::sharedInstance();
  library->setCourseSyncingSuspended(false);
  library->syncQueue()->addOperation(std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(courseID))));
  settleSync();
  // A second sync of the same course, now by ID and through the library, begun only once the first
  // has settled; the report shows the state after both.
  library->refreshEnhancedCourseWithID(courseID);
  settleSync();

  const auto moc = library->libraryMoc();
  QStringList materials, posts, assignments;
  for (const auto &m : ED::fetchRows<EDMaterial>(moc, EDMaterial::entityName, nullptr)) materials.append(m->title());
  for (const auto &p : ED::fetchRows<EDPost>(moc, EDPost::entityName, nullptr)) posts.append(p->title());
  for (const auto &a : ED::fetchRows<EDAssignment>(moc, EDAssignment::entityName, nullptr)) {
    // The student copy keeps "no due date" as a time before 2000.
    const auto due = a->dueTime();
    // One line per assignment, such as "Essay|2|Read this|0-10|Book|1700000000". A missing post or
    // material leaves its field empty, and a due time of 946684800 or less becomes "-".
    assignments.append(QStringLiteral("%1|%2|%3|%4-%5|%6|%7")
                           .arg(a->post() ? a->post()->title() : QString())
                           .arg(a->order())
                           .arg(a->message(), a->startMark(), a->endMark(),
                                a->material() ? a->material()->title() : QString(),
                                due && due->timeIntervalSince1970() > 946684800
                                    ? QString::number(qint64(due->timeIntervalSince1970()))
                                    : QStringLiteral("-")));
  }
  // Sorting makes the report independent of fetch order, and must come before the map copies the
  // lists. It compares text, so within a post order 10 stands before order 2.
  for (auto *list : {&materials, &posts, &assignments}) list->sort();
  QVariantMap report{{"device", QVDeviceIsPadIdiom() ? "tablet" : "phone"},
                     {"materials", materials},
                     {"posts", posts},
                     {"assignments", assignments}};
  if (const QString open = qEnvironmentVariable(kStudentChildOpenPost); !open.isEmpty()) openPostPage(open, report);
  // Opened only after the post page is done, so its entries are included; the file closes at the
  // end of the test body, before TearDown.
  QFile file(QDir(qEnvironmentVariable(kStudentChildDirectory)).filePath(QLatin1String(kStudentChildReport)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument::fromVariant(report).toJson());
}
