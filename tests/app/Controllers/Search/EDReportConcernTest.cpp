// The concern form over the library scenario: a student picks a reason and types an address by
// touches and keys, Send posts the report over TLS to the course's host, and the result page says
// how it went (sent, refused, nothing sent). Pictures of the form and of each result page.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../Notebook/NotebookScenarioTest.h"

#include "Controllers/Search/EDReportConcernViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreBagController.h"
#include "Shell/Tables/EDDetailCell.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

using namespace lumora::test;

class EDReportConcernTest : public NotebookScenarioTest, public ::testing::WithParamInterface<const char *> {
protected:
  void TearDown() override {
    form.reset();
    container.reset();
    NotebookScenarioTest::TearDown();
  }

  // The form for a course, presented as its opener would, once the activation has read the bag.
  void present(const char *device, const std::shared_ptr<EDEnhancedCourse> &course) {
    const auto bag = EDStoreBagController::sharedInstance();
    bag->loadAllValuesToCache();
    ASSERT_TRUE(runUntil([&] {
      return bag->cachedValueForKey(QStringLiteral("ostrane-student-report-concern-template")).isValid();
    }));
    const auto root = showRoot(device);
    form = std::make_shared<EDReportConcernViewController>(course);
    container = std::make_shared<EDReportConcernNavigationController>(form);
    root->presentViewControllerAnimatedCompletion(container, false);
    settle();
  }
  void presentForC1(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {}));
    const auto course = std::dynamic_pointer_cast<EDEnhancedCourse>(library->fetchCourseForID(QStringLiteral("c1")));
    ASSERT_TRUE(course);
    ASSERT_NO_FATAL_FAILURE(present(device, course));
  }
  void settle() {
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  UITableViewCellPtr row(const std::shared_ptr<UITableViewController> &table, NSInteger index) {
    return table->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0));
  }
  void tapRow(const std::shared_ptr<UITableViewController> &table, NSInteger index) {
    const auto cell = row(table, index);
    ASSERT_TRUE(cell);
    UIEventGenerator(window).tapView(cell);
    settle();
  }
  // The reason chosen from the pushed list, the address typed into its row.
  void fillIn(int concern, const QString &address) {
    tapRow(form, 0);
    const auto reasons = std::dynamic_pointer_cast<EDSelectConcernViewController>(container->topViewController());
    ASSERT_TRUE(reasons);
    ASSERT_NO_FATAL_FAILURE(tapRow(reasons, concern - 1));
    ASSERT_EQ(container->topViewController(), form);
    ASSERT_NO_FATAL_FAILURE(tapRow(form, 1));
    UIEventGenerator(window).typeText(address);
    settle();
  }
  std::shared_ptr<EDReportConcernFinishViewController> resultPage() const {
    return std::dynamic_pointer_cast<EDReportConcernFinishViewController>(container->topViewController());
  }
  bool sendAndWaitForResult() {
    form->sendBarItem()->sendAction();
    return runUntil([&] {
      processEvents();
      return resultPage() != nullptr;
    });
  }
  std::vector<StudentRequestRecord> reports() const { return studentRequests(*server, StudentRoute::ReportConcern); }

  std::shared_ptr<EDReportConcernViewController> form;
  std::shared_ptr<EDReportConcernNavigationController> container;
};

// Send waits for both a reason and an address; reason 4 goes with its quoted title, no comments as
// an empty text, and the host only picks the URL. A sent report leaves only the result page.
TEST_P(EDReportConcernTest, SentReportReplacesTheForm) {
  ASSERT_NO_FATAL_FAILURE(presentForC1(GetParam()));
  EXPECT_FALSE(form->sendBarItem()->isEnabled());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("form-%1").arg(GetParam()), QStringLiteral("concern")));

  ASSERT_NO_FATAL_FAILURE(tapRow(form, 0));
  const auto reasons = std::dynamic_pointer_cast<EDSelectConcernViewController>(container->topViewController());
  ASSERT_TRUE(reasons);
  EXPECT_EQ(reasons->tableView()->numberOfRowsInSection(0), 9);
  ASSERT_NO_FATAL_FAILURE(tapRow(reasons, 3));
  ASSERT_EQ(container->topViewController(), form);
  const auto reasonRow = std::dynamic_pointer_cast<EDDetailCell>(row(form, 0));
  ASSERT_TRUE(reasonRow);
  EXPECT_EQ(reasonRow->detailLabel()->text(), "Not marked \"Explicit\" & contains explicit material");
  EXPECT_FALSE(form->sendBarItem()->isEnabled()) << "no address yet";

  ASSERT_NO_FATAL_FAILURE(tapRow(form, 1));
  UIEventGenerator(window).typeText(QStringLiteral("x"));
  settle();
  EXPECT_TRUE(form->sendBarItem()->isEnabled()) << "any address will do";

  form->sendBarItem()->sendAction();
  EXPECT_TRUE(form->isSending());
  EXPECT_FALSE(form->sendBarItem()->isEnabled());
  ASSERT_TRUE(runUntil([&] {
    processEvents();
    return resultPage() != nullptr;
  }));
  EXPECT_EQ(resultPage()->status(), 0);
  EXPECT_EQ(container->viewControllers().size(), 1u) << "the form cannot be reached again";
  EXPECT_EQ(resultPage()->navigationItem()->leftBarButtonItem(), resultPage()->closeBarItem());

  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  const QVariantMap body = NSJSONSerialization::JSONObjectWithData(sent[0].request.body).toMap();
  EXPECT_EQ(body, (QVariantMap{{"courseId", "c1"},
                               {"emailAddress", "x"},
                               {"concernTypeId", 4},
                               {"concernType", "Not marked \"Explicit\" & contains explicit material"},
                               {"comments", ""}}));
  settle();
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("sent-%1").arg(GetParam()), QStringLiteral("concern")));

  resultPage()->closeBarItem()->sendAction();
  EXPECT_TRUE(runUntil([&] {
    processEvents();
    return !EDRootViewController::sharedInstance()->presentedViewController();
  }));
}

// A refused report and one that cannot be built each push their page over the form, which keeps
// what was typed; Back leads to it with Send on again.
TEST_P(EDReportConcernTest, FailedReportsKeepTheForm) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary(GetParam(), {}));
  failStudentRoute(*server, StudentRoute::ReportConcern, FixtureFault::withStatus(500));
  const auto course = std::dynamic_pointer_cast<EDEnhancedCourse>(library->fetchCourseForID(QStringLiteral("c1")));
  ASSERT_TRUE(course);
  ASSERT_NO_FATAL_FAILURE(present(GetParam(), course));
  ASSERT_NO_FATAL_FAILURE(fillIn(2, QStringLiteral("me@school.test")));
  ASSERT_TRUE(sendAndWaitForResult());
  EXPECT_EQ(resultPage()->status(), -2);
  EXPECT_FALSE(resultPage()->navigationItem()->leftBarButtonItem()) << "Back, not Close";
  EXPECT_EQ(container->viewControllers().size(), 2u);
  EXPECT_EQ(reports().size(), 1u);
  settle();
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("refused-%1").arg(GetParam()), QStringLiteral("concern")));
  container->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(form->email(), "me@school.test");
  EXPECT_TRUE(form->sendBarItem()->isEnabled());

  // A course without a course URL has no host: no request, nothing sent, the page of no connection.
  const auto unlisted = std::dynamic_pointer_cast<EDEnhancedCourse>(library->fetchCourseForID(QStringLiteral("c2")));
  ASSERT_TRUE(unlisted);
  unlisted->setCourseURL(QString());
  container->dismissViewControllerAnimatedCompletion(false);
  settle();
  ASSERT_NO_FATAL_FAILURE(present(GetParam(), unlisted));
  ASSERT_NO_FATAL_FAILURE(fillIn(9, QStringLiteral("me@school.test")));
  form->sendBarItem()->sendAction();
  settle();
  ASSERT_TRUE(resultPage());
  EXPECT_EQ(resultPage()->status(), -1);
  EXPECT_EQ(EDReportConcernFinishViewController::titleForStatus(-1),
            NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_TITLE")));
  EXPECT_FALSE(form->isSending());
  EXPECT_EQ(reports().size(), 1u) << "nothing more was sent";
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("unsent-%1").arg(GetParam()), QStringLiteral("concern")));
}

// The header follows the width, and only when it changed by a thousandth of a point or more.
TEST_P(EDReportConcernTest, HeaderRelaysOnlyForAWidthChange) {
  ASSERT_NO_FATAL_FAILURE(presentForC1(GetParam()));
  const CGFloat inset = QVDeviceIsPhoneIdiom() ? 12 : 30;
  const CGRect bottom = form->titleBottomLabel()->frame();
  EXPECT_EQ(form->titleTopLabel()->frame().origin, CGPointMake(inset, 20));
  EXPECT_EQ(bottom.origin.x, inset);
  EXPECT_EQ(form->titleView()->frame().size.height, CGRectGetMaxY(bottom) + 15);
  const CGFloat width = form->view()->bounds().size.width;

  form->titleBottomLabel()->setFrame(CGRectZero);
  CGRect frame = form->view()->frame();
  frame.size.width = width + 0.0005;
  form->view()->setFrame(frame);
  form->viewWillLayoutSubviews();
  EXPECT_EQ(form->titleBottomLabel()->frame(), CGRectZero) << "a change under 0.001 points";

  frame.size.width = width - 100;
  form->view()->setFrame(frame);
  form->viewWillLayoutSubviews();
  EXPECT_EQ(form->titleBottomLabel()->frame().origin, bottom.origin);
  EXPECT_LE(form->titleBottomLabel()->frame().size.width, width - 100 - 2 * inset);
  EXPECT_EQ(form->titleView()->frame().size.width, width - 100);
}

INSTANTIATE_TEST_SUITE_P(Devices, EDReportConcernTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
