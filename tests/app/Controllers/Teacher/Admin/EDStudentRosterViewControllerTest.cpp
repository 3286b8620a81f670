// The student roster against the fixture's course: one approval and one block by the rows'
// buttons, Approve All on 30 requests, a refused change that keeps the list and gives it back,
// the Approve All rule of 50 and the footer by list size, and the empty lists' texts.

#include "../../LaunchedScreens.h"
#include "../../../Teacher/TeacherCourseTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Admin/EDStudentRosterViewController.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

QVariantMap EDStudentRosterTest_student(int n, const char *state) {
  const QString id = QStringLiteral("S%1").arg(n, 2, 10, QLatin1Char('0'));
  return {{"zelvarId", id},
          {"firstName", "Student"},
          {"lastName", QStringLiteral("Number %1").arg(n, 2, 10, QLatin1Char('0'))},
          {"emailAddress", id.toLower() + "@lumora.test"},
          {"enrollmentState", state},
          {"lastEnrollmentChangeDate", "2014-03-01T09:00:00.000 +0000"}};
}

} // namespace

class EDStudentRosterViewControllerTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [this](const NSNotification &n) {
          notices << n.object().valueObject().value<QList<LMRStudentPtr>>().size();
        },
        kEDStudentCountsDidChangeNotification);
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (window) window->setRootViewController(nullptr);
    window.reset();
    roster.reset();
    waitForOtherThreads();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseTest::TearDown();
  }
  // The course with these students on the fixture and in the session; the pane shows those of
  // the type's state, as its host hands them in.
  void show(const QVariantList &students, unsigned int type, bool affiliated = false) {
    QVariantMap record = *teachers->course(QStringLiteral("C1"));
    record[QStringLiteral("students")] = students;
    record[QStringLiteral("institution")] = QVariantMap{{"name", "Lumen Academy"}, {"isAffiliated", affiliated}};
    teachers->putCourse(teacher.store.dsid, record);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    const auto full = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(QVariant(record));
    data->setCurrentFullCourse(full);
    processEvents();
    server->clearRequests();
    list = std::make_shared<std::vector<LMRStudentPtr>>();
    const QString state = EDStudentRosterViewController::studentStateMap().value(QString::number(type));
    for (const auto &json : students) {
      auto student = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRStudent>(json);
      if (student->enrollmentState() == state) list->push_back(student);
    }
    roster = std::make_shared<EDStudentRosterViewController>();
    roster->setType(type);
    roster->setTableViewDataSource(list);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(roster);
    window->makeKeyAndVisible();
    roster->reloadRoster();
    window->layoutIfNeeded();
    advance(1);
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
  }
  EDStudentRosterCellPtr rowAt(NSInteger row) {
    return std::dynamic_pointer_cast<EDStudentRosterCell>(
        roster->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
  }
  void waitForAnswer() {
    EXPECT_TRUE(runUntil([&] { return !roster->isChanging(); }, 0));
    waitForOtherThreads();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }
  // The bodies of the roster updates sent.
  QVariantList rosterUpdates() const {
    QVariantList bodies;
    for (const auto &r : podRequests())
      if (r.method == "PUT" && r.path == podPath(QStringLiteral("/courses/C1/students"))) bodies << jsonOf(r.body);
    return bodies;
  }
  QString fixtureState(const QString &id) const {
    for (const auto &s : teachers->course(QStringLiteral("C1"))->value(QStringLiteral("students")).toList())
      if (s.toMap().value(QStringLiteral("zelvarId")).toString() == id)
        return s.toMap().value(QStringLiteral("enrollmentState")).toString();
    return {};
  }
  static QVariantList queued(int count, int from = 1) {
    QVariantList students;
    for (int i = 0; i < count; ++i) students << EDStudentRosterTest_student(from + i, "QUEUED");
    return students;
  }

  EDStudentList list;
  std::shared_ptr<EDStudentRosterViewController> roster;
  UIWindowPtr window;
  QList<qsizetype> notices;
};

TEST_F(EDStudentRosterViewControllerTest, ApproveOneAndBlockOneByTheRowsButtons) {
  show(queued(3), EDStudentRosterTypeNewRequests);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-roster-requests"), QStringLiteral("teacher")));
  tap(rowAt(0)->approveButton());
  EXPECT_TRUE(roster->isChanging());
  EXPECT_FALSE(roster->tableView()->isUserInteractionEnabled()) << "no touches while waiting";
  waitForAnswer();
  ASSERT_EQ(rosterUpdates().size(), 1);
  EXPECT_EQ(rosterUpdates()[0], QVariant(QVariantMap{{"changes", QVariantList{QVariantMap{{"id", "S01"}, {"state", "ENROLLED"}}}}}));
  EXPECT_EQ(fixtureState("S01"), "ENROLLED");
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->front()->zelvarId(), "S02");
  EXPECT_EQ(notices, QList<qsizetype>{1});
  EXPECT_TRUE(roster->tableView()->isUserInteractionEnabled());

  tap(rowAt(1)->blockButton());
  waitForAnswer();
  ASSERT_EQ(rosterUpdates().size(), 2);
  EXPECT_EQ(rosterUpdates()[1], QVariant(QVariantMap{{"changes", QVariantList{QVariantMap{{"id", "S03"}, {"state", "BLOCKED"}}}}}));
  EXPECT_EQ(fixtureState("S03"), "BLOCKED");
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front()->zelvarId(), "S02");
  EXPECT_EQ(notices, (QList<qsizetype>{1, 1}));
  EXPECT_TRUE(roster->rosterFooterView()->isHidden()) << "no bulk buttons for one request";
}

TEST_F(EDStudentRosterViewControllerTest, ApproveAllOnThirtyRequestsSendsOneUpdate) {
  show(queued(30), EDStudentRosterTypeNewRequests);
  EXPECT_FALSE(roster->rosterFooterView()->isHidden());
  // The footer follows the last row: scrolled to, as a teacher would.
  roster->tableView()->scrollRectToVisibleAnimated(roster->rosterFooterView()->UIView::frame(), false);
  window->layoutIfNeeded();
  tap(roster->rosterFooterView()->approveAllButton());
  ASSERT_TRUE(roster->progressView());
  EXPECT_EQ(roster->progressView()->checkingIdLabel()->text(), "Moving to Enrolled Students");
  EXPECT_FALSE(roster->rosterFooterView()->blockAllButton()->isEnabled());
  waitForAnswer();
  const auto updates = rosterUpdates();
  ASSERT_EQ(updates.size(), 1);
  const auto changes = updates[0].toMap().value("changes").toList();
  ASSERT_EQ(changes.size(), 30);
  for (const auto &change : changes) EXPECT_EQ(change.toMap().value("state"), "ENROLLED");
  EXPECT_EQ(fixtureState("S30"), "ENROLLED");
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(notices, QList<qsizetype>{30});
  EXPECT_FALSE(roster->progressView());
  EXPECT_FALSE(roster->messageView()->isHidden());
  EXPECT_TRUE(roster->messageView()->text().startsWith("There are no pending requests."));
  EXPECT_TRUE(roster->tableView()->isScrollEnabled());
  EXPECT_TRUE(roster->rosterFooterView()->blockAllButton()->isEnabled());
  // A request again in the same list: the header, hidden with the last ones, shows again.
  auto again = std::make_shared<LMRStudent>();
  again->setZelvarId(QStringLiteral("N1"));
  again->setLastName(QStringLiteral("Newman"));
  again->setEnrollmentState(QStringLiteral("QUEUED"));
  list->push_back(again);
  roster->reloadRoster();
  roster->tableView()->setContentOffset(CGPointZero);
  window->layoutIfNeeded();
  ASSERT_TRUE(roster->headerView());
  EXPECT_FALSE(roster->headerView()->isHidden());
  EXPECT_TRUE(roster->headerView()->superview());
}

TEST_F(EDStudentRosterViewControllerTest, ARefusedChangeKeepsTheListAndGivesItBack) {
  struct Case {
    const char *name;
    bool bulk;
  };
  for (const Case &c : {Case{"one", false}, Case{"all", true}}) {
    SCOPED_TRACE(c.name);
    show(queued(3), EDStudentRosterTypeNewRequests);
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/students")),
                     teacherFault(TeacherErrorScenario::ServerError));
    tap(c.bulk ? UIViewPtr(roster->rosterFooterView()->blockAllButton()) : UIViewPtr(rowAt(0)->blockButton()));
    waitForAnswer();
    EXPECT_EQ(rosterUpdates().size(), 1);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(fixtureState("S01"), "QUEUED");
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(roster->progressView());
    EXPECT_FALSE(rowAt(0)->progressView());
    EXPECT_TRUE(roster->tableView()->isUserInteractionEnabled());
    EXPECT_TRUE(roster->tableView()->isScrollEnabled());
    EXPECT_TRUE(roster->rosterFooterView()->blockAllButton()->isEnabled());
    // One alert, unless the transport showed one already.
    EXPECT_TRUE(_UIAlertWindow::top());
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    server->clearFaults();
  }
}

TEST_F(EDStudentRosterViewControllerTest, ApproveAllStopsAtFiftyAtAnUnaffiliatedInstitution) {
  const struct {
    int queued;
    bool affiliated, enabled;
  } cases[] = {{49, false, true}, {50, false, false}, {50, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.queued);
    show(queued(c.queued), EDStudentRosterTypeNewRequests, c.affiliated);
    const auto &approveAll = roster->rosterFooterView()->approveAllButton();
    EXPECT_EQ(approveAll->isEnabled(), c.enabled);
    EXPECT_FLOAT_EQ(approveAll->layer()->opacity(), c.enabled ? 1.0f : 0.4f);
    EXPECT_TRUE(roster->rosterFooterView()->blockAllButton()->isEnabled()) << "Block All follows no rule";
  }
  // Back to 49 once one of the 50 is blocked.
  show(queued(50), EDStudentRosterTypeNewRequests);
  tap(rowAt(0)->blockButton());
  waitForAnswer();
  EXPECT_TRUE(roster->rosterFooterView()->approveAllButton()->isEnabled());
}

TEST_F(EDStudentRosterViewControllerTest, EmptyListsSayWhyAndShowNoHeaderOrFooter) {
  const struct {
    unsigned int type;
    const char *text;
  } cases[] = {{EDStudentRosterTypeNewRequests, "There are no pending requests."},
               {EDStudentRosterTypeEnrolled, "There are no enrolled students."},
               {EDStudentRosterTypeBlocked, "There are no blocked students."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    show({}, c.type);
    EXPECT_TRUE(roster->isEmptyList());
    EXPECT_EQ(roster->heightForHeaderInSection(roster->tableView(), 0), 0);
    EXPECT_TRUE(roster->rosterFooterView()->isHidden());
    EXPECT_FALSE(roster->messageView()->isHidden());
    EXPECT_TRUE(roster->messageView()->text().startsWith(QString::fromUtf8(c.text)));
  }
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-roster-empty-blocked"), QStringLiteral("teacher")));
}

TEST_F(EDStudentRosterViewControllerTest, UnblockFromTheProfileSendsWithdrawn) {
  show({EDStudentRosterTest_student(7, "BLOCKED"), EDStudentRosterTest_student(8, "BLOCKED")}, EDStudentRosterTypeBlocked);
  tap(rowAt(0)->infoButton());
  advance(1);
  ASSERT_TRUE(roster->popover());
  EXPECT_TRUE(roster->popover()->isPopoverVisible());
  EXPECT_EQ(roster->profileView()->email(), "s07@lumora.test");
  EXPECT_EQ(roster->profileView()->actionButtonTitle(), "Unblock");
  EXPECT_EQ(roster->popover()->popoverContentSize(), CGSizeMake(320, 215));
  tap(roster->profileView()->actionButton());
  EXPECT_FALSE(roster->popover()->isPopoverVisible());
  waitForAnswer();
  ASSERT_EQ(rosterUpdates().size(), 1);
  EXPECT_EQ(rosterUpdates()[0], QVariant(QVariantMap{{"changes", QVariantList{QVariantMap{{"id", "S07"}, {"state", "WITHDRAWN"}}}}}));
  EXPECT_EQ(fixtureState("S07"), "WITHDRAWN");
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front()->zelvarId(), "S08");
}
