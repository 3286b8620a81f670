// The teacher's Info tab over course C1 of the fixture's teacher pod, hosted in a tab bar on a
// tablet: the page list and its view-mode pages, Edit, Done, Cancel, adding and deleting custom
// pages through the fixture, the outline's navigation URL, and the student's next sync.

#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"

#include "Controllers/Courses/EDInfoCustomViewController.h"
#include "Controllers/Courses/EDInfoInstructorViewController.h"
#include "Controllers/Courses/EDInfoOverviewViewController.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/Info/EDInfoCustomEditViewController.h"
#include "Controllers/Teacher/Info/EDInfoInstructorEditViewController.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"
#include "Controllers/Teacher/Info/EDInfoOverviewEditViewController.h"
#include "Controllers/Teacher/Info/EDTeacherInfoViewController.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDWebPage.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Controllers/EDDeletePopoverController.h"
#include "Shell/Controls/EDNetworkBarButtonItem.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPage.h"

#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CACompositor.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include "TestImages.h"

#include <QImage>
#include <QJsonDocument>

using namespace lumora::test;

namespace {

QVariantMap EDTeacherInfoTest_page(const char *id, const char *type, const char *title, const char *body,
                                   const char *created) {
  return {{"externalId", QLatin1String(id)}, {"pageType", QLatin1String(type)}, {"type", QLatin1String(type)},
          {"title", QLatin1String(title)},
          {"body", QLatin1String(body)},     {"course", "C1"},                  {"createDate", QLatin1String(created)}};
}

// The overview, then two custom pages stored newest first.
QVariantList EDTeacherInfoTest_pages() {
  return {EDTeacherInfoTest_page("PG-O", "desc", "Overview", "<div><b>Cells</b> and tissues</div>",
                                 "2026-01-01T10:00:00.000 +0000"),
          EDTeacherInfoTest_page("PG-2", "custom", "Grading", "<div>Two essays</div>", "2026-03-01T10:00:00.000 +0000"),
          EDTeacherInfoTest_page("PG-1", "custom", "Reading list", "<div>Chapters 1 to 3</div>",
                                 "2026-02-01T10:00:00.000 +0000")};
}

class EDTeacherInfoViewControllerTest : public TeacherCourseWithStudentCopyTest {
protected:
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    platform::setNetworkStatus(1);
    if (observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    // The instructor's picture is asked of the shared loader: its downloads end with the test.
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    waitForOtherThreads();
    processEvents();
    LMRImageUtils::setSharedInstance(nullptr);
    platform::resetTouches();
    TeacherCourseWithStudentCopyTest::TearDown();
  }

  // C1 with these pages fetched into the session, the Info tab showing it in a tab bar.
  void open(const QVariantList &pages, UIInterfaceOrientation orientation = UIInterfaceOrientationLandscapeLeft) {
    teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["pages"] = pages; });
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
    server->clearRequests();
    useDevice(QStringLiteral("tablet"));
    platform::resetTouches();
    tab = EDTeacherInfoViewController::initForTeacher();
    tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({tab, std::make_shared<UIViewController>()});
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(orientation, false);
    // The workspace passes on each update of the session's course, as the container does.
    observing = true;
    const std::weak_ptr<EDTeacherInfoViewController> weak = tab;
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification &) {
          if (const auto t = weak.lock()) t->currentCourseDidUpdate();
        },
        LMRCurrentCourseUpdatedNotificationKey);
    settle();
    gen = UIEventGenerator(window);
  }
  void settle() {
    window->layoutIfNeeded();
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  QStringList rowTexts() {
    QStringList texts;
    for (const auto &page : tab->leftVC()->tableViewDataSource())
      texts << EDTeacherInfoPageViewController::rowTextForPage(page);
    return texts;
  }
  void tapRow(NSInteger row) {
    const auto table = tab->leftVC()->tableView();
    table->layoutIfNeeded();
    const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    ASSERT_TRUE(cell) << row;
    gen.tapView(cell);
    settle();
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    window->layoutIfNeeded();
    ASSERT_TRUE(item->isEnabled());
    const CGRect frame = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(frame));
    gen.tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    settle();
  }
  bool shown(const UIViewControllerPtr &screen) { return tab->rightVC()->viewControllerCurrentlyViewed() == screen; }
  // Runs until the tab has left edit mode or an alert shows, then lets the refetch land.
  void waitForTheSave() {
    ASSERT_TRUE(runUntil([&] { return !tab->isEditingPage() || _UIAlertWindow::top(); }, 0));
    waitForOtherThreads();
    processEvents();
    settle();
  }
  void typeTitle(const QString &title) {
    const auto field = tab->infoCustomEditViewController()->pageTitleTextField()->rightTextField();
    gen.tapView(field);
    settle();
    field->setText(QString());
    gen.typeText(title.isEmpty() ? QStringLiteral(" ") : title);
    if (title.isEmpty()) gen.backspace();
    settle();
  }
  QList<FixtureRequest> requestsTo(const QByteArray &method, const QString &path) {
    QList<FixtureRequest> found;
    for (const auto &r : podRequests())
      if (r.method == method && r.path == podPath(path)) found << r;
    return found;
  }
  UIAlertViewPtr alert() { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }
  void dismissAlert() {
    const auto a = alert();
    ASSERT_TRUE(a);
    a->dismissWithClickedButtonIndexAnimated(a->cancelButtonIndex(), false);
    processEvents();
    settle();
  }

  UIWindowPtr window;
  UITabBarControllerPtr tabs;
  EDTeacherInfoViewControllerPtr tab;
  UIEventGenerator gen{nullptr};
  bool observing = false;
};

} // namespace

// Overview first, the device's Instructor and Outline pages, then the stored pages oldest first;
// each row shows its page in view mode, and only the pages with an editor here offer Edit.
TEST_F(EDTeacherInfoViewControllerTest, PagesAreListedInOrderAndShownInViewMode) {
  open(EDTeacherInfoTest_pages());
  EXPECT_EQ(rowTexts(), (QStringList{"Overview", "Instructor", "Outline", "Reading list", "Grading"}));
  EXPECT_EQ(tab->title(), QStringLiteral("Info"));
  EXPECT_TRUE(shown(tab->infoOverviewViewController())) << "the first row is shown without a choice";
  EXPECT_EQ(tab->infoOverviewViewController()->page()->externalId(), "PG-O");

  const struct {
    NSInteger row;
    UIViewControllerPtr screen;
    bool editable;
  } cases[] = {
      {1, tab->infoInstructorViewController(), true},
      {2, tab->outlineInfoEditorViewController(), true},
      {3, tab->infoCustomViewController(), true},
      {4, tab->infoCustomViewController(), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    tapRow(c.row);
    EXPECT_TRUE(shown(c.screen));
    EXPECT_EQ(tab->leftVC()->currentSelection()->row(), c.row);
    const auto right = tab->navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.back(), tab->editBarButtonItem());
    EXPECT_EQ(tab->editBarButtonItem()->isEnabled(), c.editable);
  }
  EXPECT_EQ(tab->infoCustomViewController()->pageTitle(), "Grading");
  EXPECT_FALSE(tab->outlineInfoEditorViewController()->isEditing());

  // Without an overview the Instructor page comes first and is shown.
  open({EDTeacherInfoTest_page("PG-1", "custom", "Reading list", "<div>x</div>", "2026-02-01T10:00:00.000 +0000")});
  EXPECT_EQ(rowTexts(), (QStringList{"Instructor", "Outline", "Reading list"}));
  EXPECT_TRUE(shown(tab->infoInstructorViewController()));
}

// Add New Page...: an empty title keeps Done off; Cancel sends nothing and shows the page chosen
// before; Done creates "new-1" at the fixture and lists the server's page, selected.
TEST_F(EDTeacherInfoViewControllerTest, AddingAPageCreatesItAtTheServerOrCancelsWithoutARequest) {
  open(EDTeacherInfoTest_pages());
  tapRow(3);
  gen.tapView(tab->leftVC()->addPageView());
  settle();
  ASSERT_TRUE(tab->isAddingNewPage());
  EXPECT_TRUE(shown(tab->infoCustomEditViewController()));
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled()) << "no title yet";
  const auto left = tab->navigationItem()->leftBarButtonItems();
  EXPECT_EQ(std::count(left.begin(), left.end(), tab->deleteBarButtonItem()), 0) << "no Delete while adding";
  EXPECT_EQ(tab->navigationItem()->title(), QString()) << "no title while adding";
  for (const auto &item : tab->navigationItem()->rightBarButtonItems()) {
    if (item != tab->doneBarButtonItem()) {
      EXPECT_FALSE(item->isEnabled());
    }
  }

  typeTitle(QStringLiteral("   "));
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled()) << "spaces count as empty";
  tapItem(tab->cancelBarButtonItem());
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_TRUE(shown(tab->infoCustomViewController()));
  EXPECT_EQ(tab->infoCustomViewController()->pageTitle(), "Reading list");
  EXPECT_EQ(rowTexts().size(), 5);
  EXPECT_TRUE(podRequests().empty());

  gen.tapView(tab->leftVC()->addPageView());
  settle();
  typeTitle(QStringLiteral("Lab safety"));
  EXPECT_TRUE(tab->doneBarButtonItem()->isEnabled());
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  const auto posts = requestsTo("POST", QStringLiteral("/courses/C1/pages"));
  ASSERT_EQ(posts.size(), 1);
  const QVariantMap sent = NSJSONSerialization::JSONObjectWithData(posts[0].body).toMap();
  EXPECT_EQ(sent.value("externalId"), "new-1");
  EXPECT_EQ(sent.value("title"), "Lab safety");
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_EQ(rowTexts().back(), "Lab safety");
  EXPECT_EQ(tab->leftVC()->tableView()->indexPathForSelectedRow()->row(), 5);
  EXPECT_TRUE(shown(tab->infoCustomViewController()));
  EXPECT_NE(tab->currentPageViewed()->externalId(), "new-1") << "the server's page";
}

// Edit on a stored page sends a copy wrapped in <div>; a failed save keeps edit mode, the input
// and the session's page; the alert gives the error's reason and re-enables the bar.
TEST_F(EDTeacherInfoViewControllerTest, EditingAPageSendsItAndAFailedSaveKeepsTheInput) {
  open(EDTeacherInfoTest_pages());
  tapRow(4);
  tapItem(tab->editBarButtonItem());
  ASSERT_TRUE(tab->isEditingPage());
  EXPECT_TRUE(shown(tab->infoCustomEditViewController()));
  EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Page");
  EXPECT_EQ(tab->titleView(), tab->editNavigationTitle());
  const auto left = tab->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0]->width(), EDTeacherInfoViewController::kCancelSpaceLandscape);
  EXPECT_EQ(left[2], tab->deleteBarButtonItem());
  const auto editor = tab->infoCustomEditViewController();
  EXPECT_EQ(editor->pageTitleTextField()->rightTextField()->text(), "Grading");
  typeTitle(QStringLiteral("Marking"));

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/pages/PG-2")),
                   FixtureFault::withStatus(500).once());
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Lumora");
  EXPECT_FALSE(alert()->message().isEmpty());
  EXPECT_TRUE(tab->isEditingPage());
  EXPECT_EQ(tab->currentPageViewed()->title(), "Grading") << "the session's page is untouched";
  EXPECT_EQ(tab->currentPageViewed()->body(), "<div>Two essays</div>");
  dismissAlert();
  EXPECT_TRUE(tab->doneBarButtonItem()->isEnabled());
  EXPECT_TRUE(tab->cancelBarButtonItem()->isEnabled());
  EXPECT_EQ(editor->pageTitleTextField()->rightTextField()->text(), "Marking");

  server->clearRequests();
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  const auto puts = requestsTo("PUT", QStringLiteral("/courses/C1/pages/PG-2"));
  ASSERT_EQ(puts.size(), 1);
  const QVariantMap sent = NSJSONSerialization::JSONObjectWithData(puts[0].body).toMap();
  EXPECT_EQ(sent.value("title"), "Marking");
  EXPECT_TRUE(sent.value("body").toString().startsWith("<div>")) << sent.value("body").toString().toStdString();
  EXPECT_FALSE(sent.value("body").toString().startsWith("<div><div>"));
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_EQ(rowTexts()[4], "Marking");
  EXPECT_EQ(tab->infoCustomViewController()->pageTitle(), "Marking");
  EXPECT_FALSE(tab->hasEditNavigationTitle());
}

// Deleting a page shows the page that moved into its row, or the new last row; a delete whose
// refetch fails is still a success; a refused one shows its reason and lists the page again.
TEST_F(EDTeacherInfoViewControllerTest, DeletingAPageShowsTheRowThatTakesItsPlace) {
  QVariantList pages = EDTeacherInfoTest_pages();
  pages << EDTeacherInfoTest_page("PG-3", "custom", "Field trip", "<div>May</div>", "2026-04-01T10:00:00.000 +0000");
  open(pages);
  const auto deleteRow = [&](NSInteger row) {
    tapRow(row);
    tapItem(tab->editBarButtonItem());
    tapItem(tab->deleteBarButtonItem());
    ASSERT_TRUE(tab->deletePopover()->isPopoverVisible());
    EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled());
    EXPECT_FALSE(tab->cancelBarButtonItem()->isEnabled());
    gen.tapView(tab->deletePopover()->deleteButton());
    ASSERT_TRUE(runUntil([&] { return !tab->isEditingPage(); }, 0));
    waitForOtherThreads();
    processEvents();
    advance(EDTeacherInfoViewController::kReselectAfterDelete + 0.2);
    settle();
  };
  deleteRow(4); // "Grading", between "Reading list" and "Field trip"
  EXPECT_EQ(rowTexts(), (QStringList{"Overview", "Instructor", "Outline", "Reading list", "Field trip"}));
  EXPECT_EQ(tab->currentPageViewed()->title(), "Field trip");
  EXPECT_EQ(requestsTo("DELETE", QStringLiteral("/courses/C1/pages/PG-2")).size(), 1);

  deleteRow(4); // the last row
  EXPECT_EQ(rowTexts().back(), "Reading list");
  EXPECT_EQ(tab->currentPageViewed()->title(), "Reading list");
  EXPECT_FALSE(alert());

  // The delete is answered, the refetch fails: the page is gone, no alert.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/courses/C1")),
                   FixtureFault::withStatus(500).once());
  deleteRow(3);
  EXPECT_FALSE(alert());
  EXPECT_FALSE(tab->isEditingPage());

  open(pages);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath(QStringLiteral("/courses/C1/pages/PG-1")),
                   FixtureFault::withStatus(500).once());
  deleteRow(3);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")));
  EXPECT_FALSE(alert()->message().isEmpty());
  dismissAlert();
  EXPECT_EQ(rowTexts()[3], "Reading list") << "the server kept it";
}

// Offline, Done and Delete show the connection alert and send nothing; the edit stays.
TEST_F(EDTeacherInfoViewControllerTest, OfflineDoneShowsTheConnectionAlertAndSendsNothing) {
  open(EDTeacherInfoTest_pages());
  tapRow(3);
  tapItem(tab->editBarButtonItem());
  platform::setNetworkStatus(0);
  for (const UIBarButtonItemPtr &item : {UIBarButtonItemPtr(tab->doneBarButtonItem()), UIBarButtonItemPtr(tab->deleteBarButtonItem())}) {
    tapItem(item);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "No Internet Connection");
    dismissAlert();
    EXPECT_TRUE(tab->isEditingPage());
    EXPECT_FALSE(tab->deletePopover()->isPopoverVisible());
  }
  EXPECT_TRUE(podRequests().empty());
}

// The "edit-outline" URL opens the outline in edit mode with its row selected; Cancel ends the
// editing in place; the edit title's inset follows rotation (0 portrait, 228 landscape).
TEST_F(EDTeacherInfoViewControllerTest, TheEditOutlineURLOpensTheOutlineEditingAndRotationKeepsTheTitle) {
  open(EDTeacherInfoTest_pages(), UIInterfaceOrientationPortrait);
  tapRow(4);
  tab->setNavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(QStringLiteral("C1"), QStringLiteral("edit-outline")));
  settle();
  EXPECT_EQ(tab->leftVC()->tableView()->indexPathForSelectedRow()->row(), 2);
  EXPECT_TRUE(shown(tab->outlineInfoEditorViewController()));
  EXPECT_TRUE(tab->outlineInfoEditorViewController()->isEditing());
  EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Outline");
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, 0);
  EXPECT_EQ(tab->navigationItem()->rightBarButtonItems().front(), tab->outlineInfoEditorViewController()->doneButton())
      << "the outline's own items while it edits";
  EXPECT_EQ(tab->courseTitleString(), QString());

  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  EXPECT_EQ(tab->titleView(), tab->editNavigationTitle());
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, EDTeacherInfoViewController::kEditTitleInsetLandscape);
  EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Outline");
  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  settle();
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, 0);

  tapItem(tab->cancelBarButtonItem());
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_FALSE(tab->outlineInfoEditorViewController()->isEditing());
  EXPECT_TRUE(shown(tab->outlineInfoEditorViewController()));
  EXPECT_EQ(tab->navigationItem()->rightBarButtonItems().back(), tab->editBarButtonItem());
  EXPECT_TRUE(podRequests().empty());

  // Another infoID only reloads the list.
  tab->setNavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(QStringLiteral("C1"), QStringLiteral("other")));
  settle();
  EXPECT_FALSE(tab->isEditingPage());
}

// A page the teacher adds, one the teacher edits and the edited overview reach the student's
// next sync of the course.
TEST_F(EDTeacherInfoViewControllerTest, TheStudentsNextSyncReceivesThePages) {
  holdOnTheStudentSide();
  open(EDTeacherInfoTest_pages());
  gen.tapView(tab->leftVC()->addPageView());
  settle();
  typeTitle(QStringLiteral("Lab safety"));
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  tapRow(3);
  tapItem(tab->editBarButtonItem());
  typeTitle(QStringLiteral("Books"));
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  // The overview: a new course name and a longer description.
  tapRow(0);
  tapItem(tab->editBarButtonItem());
  const auto overview = tab->teacherInfoOverviewEditViewController();
  overview->courseNameTextfield()->rightTextField()->setText(QString());
  gen.typeText(QStringLiteral("Cell biology"));
  gen.tapView(overview->courseDescriptionTextView());
  settle();
  gen.typeText(QStringLiteral(" in depth"));
  settle();
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  ASSERT_FALSE(tab->isEditingPage());

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  const QStringList titles = studentValues<EDWebPage>([](const EDWebPage &p) { return p.title(); });
  EXPECT_TRUE(titles.contains("Lab safety")) << titles.join(", ").toStdString();
  EXPECT_TRUE(titles.contains("Books")) << titles.join(", ").toStdString();
  const QStringList bodies = studentValues<EDWebPage>([](const EDWebPage &p) { return p.body(); });
  EXPECT_TRUE(bodies.join("|").contains("in depth")) << bodies.join(" | ").toStdString();
  EXPECT_EQ(studentValues<EDEnhancedCourse>([](const EDEnhancedCourse &c) { return c.longName(); }, "courseID == %@"),
            QStringList{"Cell biology"});
}

// The overview editor: the course goes first, then the page wrapped in <div>; each failure keeps
// edit mode and the input and leaves the session's course and page alone; no change, no request.
TEST_F(EDTeacherInfoViewControllerTest, TheOverviewEditorSendsTheCourseThenThePage) {
  open(EDTeacherInfoTest_pages());
  const auto editor = tab->teacherInfoOverviewEditViewController();
  tapItem(tab->editBarButtonItem());
  ASSERT_TRUE(shown(editor));
  EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Overview");
  const auto name = editor->courseNameTextfield()->rightTextField();
  EXPECT_EQ(name->text(), "Biology");
  EXPECT_EQ(editor->courseDescriptionText().trimmed(), "Cells and tissues");

  // Nothing changed: back to view mode without a request.
  tapItem(tab->doneBarButtonItem());
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_TRUE(podRequests().empty());

  tapItem(tab->editBarButtonItem());
  ASSERT_TRUE(name->isFirstResponder());
  // With the keyboard up the description ends 53 points above it.
  ASSERT_GT(editor->keyboardRect().size.height, 0);
  EXPECT_EQ(editor->courseDescriptionTextView()->UIView::frame().size.height,
            editor->view()->bounds().size.height - editor->keyboardRect().size.height -
                EDInfoOverviewEditViewController::kKeyboardGap);
  name->setText(QString());
  gen.typeText(QStringLiteral(" "));
  gen.backspace();
  settle();
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled()) << "a blank name";
  gen.typeText(QStringLiteral("Cell biology"));
  settle();
  EXPECT_TRUE(tab->doneBarButtonItem()->isEnabled());

  const auto session = LMRQXSession::currentCourse();
  const struct {
    const char *path;
    qsizetype pagesSent;
  } failures[] = {{"/courses/C1", 0}, {"/courses/C1/pages/PG-O", 1}};
  for (const auto &[path, pagesSent] : failures) {
    SCOPED_TRACE(path);
    server->clearRequests();
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QLatin1String(path)),
                     FixtureFault::withStatus(500).once());
    tapItem(tab->doneBarButtonItem());
    waitForTheSave();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Lumora");
    dismissAlert();
    EXPECT_TRUE(tab->isEditingPage()) << "a failed save is never a success";
    EXPECT_TRUE(shown(editor));
    EXPECT_EQ(name->text(), "Cell biology");
    EXPECT_EQ(LMRQXSession::currentCourse()->overviewPage()->body(), "<div><b>Cells</b> and tissues</div>");
    EXPECT_EQ(requestsTo("PUT", QStringLiteral("/courses/C1/pages/PG-O")).size(), pagesSent) << "the page goes after the course";
  }
  EXPECT_EQ(session->longName(), "Biology") << "the session's course took no edit";

  // A picked cover goes once, as "CourseImage.jpg".
  QImage pixels(600, 600, QImage::Format_ARGB32);
  pixels.fill(QColor(200, 40, 40));
  editor->didUpdatePhoto(nullptr, UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1));
  server->clearRequests();
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  EXPECT_FALSE(alert());
  EXPECT_FALSE(tab->isEditingPage());
  const auto courses = requestsTo("PUT", QStringLiteral("/courses/C1"));
  ASSERT_EQ(courses.size(), 1);
  const QVariantMap sentCourse = NSJSONSerialization::JSONObjectWithData(courses[0].body).toMap();
  EXPECT_EQ(sentCourse.value("longName"), "Cell biology");
  EXPECT_EQ(sentCourse.value("originalFilename"), "CourseImage.jpg");
  EXPECT_FALSE(sentCourse.value("coverArtRef").toString().isEmpty());
  const auto pages = requestsTo("PUT", QStringLiteral("/courses/C1/pages/PG-O"));
  ASSERT_EQ(pages.size(), 1);
  const QString body = NSJSONSerialization::JSONObjectWithData(pages[0].body).toMap().value("body").toString();
  EXPECT_TRUE(body.startsWith("<div>") && body.contains("Cells")) << body.toStdString();
  EXPECT_EQ(LMRQXSession::currentCourse()->longName(), "Cell biology") << "the refetched course";
  EXPECT_TRUE(shown(tab->infoOverviewViewController()));
  EXPECT_EQ(tab->courseTitleString(), "Biology: Cell biology");
}

// Without a description Done stays off, also after a new institution; nothing is sent.
TEST_F(EDTeacherInfoViewControllerTest, TheOverviewNeedsADescriptionAlsoAfterAnInstitutionChange) {
  open(EDTeacherInfoTest_pages());
  const auto editor = tab->teacherInfoOverviewEditViewController();
  tapItem(tab->editBarButtonItem());
  editor->setCourseDescription(QString());
  editor->textViewDidChange(editor->courseDescriptionTextView());
  EXPECT_TRUE(editor->courseDescription().isNull());
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled());
  auto other = std::make_shared<LMRInstitution>();
  other->setName(QStringLiteral("Another College"));
  editor->institutionPickerViewController()->setSelectedInstitution(other);
  editor->didSaveInstitutionPicker();
  settle();
  EXPECT_TRUE(editor->pageIsDirty());
  EXPECT_EQ(editor->institutionButton()->rightTitleText(), "Another College");
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled()) << "the institution alone does not make it valid";
  editor->save();
  settle();
  EXPECT_TRUE(podRequests().empty());
  EXPECT_TRUE(tab->isEditingPage());
}

// The list with the overview and a custom page in view mode, the overview editor with the
// keyboard up, and the custom page editor.
TEST_F(EDTeacherInfoViewControllerTest, Goldens) {
  open(EDTeacherInfoTest_pages());
  const auto picture = [&] {
    settle();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  };
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("info-tab-overview-page"), QStringLiteral("teacher")));
  tapItem(tab->editBarButtonItem());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("info-tab-overview-editor-keyboard"), QStringLiteral("teacher")));
  tapItem(tab->cancelBarButtonItem());
  tapRow(3);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("info-tab-custom-page"), QStringLiteral("teacher")));
  tapItem(tab->editBarButtonItem());
  tab->view()->endEditing(true);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("info-tab-custom-editor"), QStringLiteral("teacher")));
}

namespace {
QVariantMap EDTeacherInfoTest_owner() {
  return {{"externalId", "CT-owner"},
          {"role", "owner"},
          {"firstName", "Ada"},
          {"lastName", "Lumen"},
          {"title", "Teacher"},
          {"email", ""},
          {"description", "<div>Light and <b>lenses</b></div>"},
          {"imageUrl", "https://cdn1.lumora-cdn.test/media/teacher/ada.jpg"}};
}
} // namespace

// The instructor page edits the course owner in the form's course mode: Done with nothing changed
// sends nothing; a change sends a copy of the owner (a stored nil and an empty field alike), the
// e-mail only while students may write, a new picture as "profile-pic.jpg"; a refused save keeps
// editing and the input; each edit starts from the refetched owner.
TEST_F(EDTeacherInfoViewControllerTest, InstructorPageEditsTheCourseOwner) {
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["courseTeachers"] = QVariantList{EDTeacherInfoTest_owner()}; });
  open(EDTeacherInfoTest_pages());
  tapRow(1);
  tapItem(tab->editBarButtonItem());
  const auto editor = tab->instructorInfoEditViewController();
  ASSERT_TRUE(shown(editor));
  EXPECT_EQ(tab->editNavigationTitle()->text(), QStringLiteral("Edit Instructor"));
  auto form = editor->editInstructorProfileView();
  EXPECT_EQ(form->mode(), 4);
  EXPECT_EQ(form->firstName(), QStringLiteral("Ada"));
  EXPECT_EQ(form->prefix(), QString());
  EXPECT_FALSE(form->allowStudentsToEmail());
  EXPECT_EQ(form->bioTextView()->text(), QStringLiteral("Light and lenses"));
  EXPECT_TRUE(tab->doneBarButtonItem()->isEnabled());
  EXPECT_TRUE(matchesGolden(
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale),
      QStringLiteral("info-tab-instructor-editor"), QStringLiteral("teacher")));

  tapItem(tab->doneBarButtonItem());
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_TRUE(podRequests().empty()) << "nothing changed, nothing sent";
  EXPECT_FALSE(editor->hasForm());

  // E-mail on with an address and a new job title; a 500 first.
  const QString put = podPath(QStringLiteral("/courses/C1/courseTeacher/CT-owner"));
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", put, FixtureFault::withStatus(500).once());
  tapItem(tab->editBarButtonItem());
  form = editor->editInstructorProfileView();
  form->setAllowStudentsToEmail(true);
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled()) << "permission without an address";
  form->setEmail(QStringLiteral("ada@lumora.test"));
  form->setTitle(QStringLiteral("Head of Physics"));
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  ASSERT_TRUE(alert());
  dismissAlert();
  EXPECT_TRUE(tab->isEditingPage());
  EXPECT_EQ(editor->editInstructorProfileView(), form);
  EXPECT_EQ(form->title(), QStringLiteral("Head of Physics"));
  EXPECT_EQ(LMRQXSession::currentCourse()->courseOwner()->title(), QStringLiteral("Teacher")) << "a copy was sent";
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  EXPECT_FALSE(tab->isEditingPage());
  auto sent = requestsTo("PUT", QStringLiteral("/courses/C1/courseTeacher/CT-owner"));
  ASSERT_EQ(sent.size(), 2);
  auto body = QJsonDocument::fromJson(sent.back().body).toVariant().toMap();
  EXPECT_EQ(body.value("title"), QStringLiteral("Head of Physics"));
  EXPECT_EQ(body.value("email"), QStringLiteral("ada@lumora.test"));
  EXPECT_EQ(body.value("imageUrl"), QStringLiteral("https://cdn1.lumora-cdn.test/media/teacher/ada.jpg"));
  EXPECT_FALSE(body.contains("originalFilename"));
  EXPECT_EQ(LMRQXSession::currentCourse()->courseOwner()->title(), QStringLiteral("Head of Physics"));

  // From the refetched owner: permission off and a new picture.
  tapItem(tab->editBarButtonItem());
  form = editor->editInstructorProfileView();
  EXPECT_EQ(form->title(), QStringLiteral("Head of Physics"));
  EXPECT_TRUE(form->allowStudentsToEmail());
  form->setAllowStudentsToEmail(false);
  form->didUpdatePhoto(nullptr, columnsImage(30, 30));
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  sent = requestsTo("PUT", QStringLiteral("/courses/C1/courseTeacher/CT-owner"));
  ASSERT_EQ(sent.size(), 3);
  body = QJsonDocument::fromJson(sent.back().body).toVariant().toMap();
  EXPECT_EQ(body.value("email"), QStringLiteral(""));
  EXPECT_EQ(body.value("originalFilename"), QStringLiteral("profile-pic.jpg"));
  EXPECT_TRUE(QByteArray::fromBase64(body.value("imageURL").toByteArray()).startsWith("\xff\xd8"));
  EXPECT_TRUE(body.value("imageUrl").isNull());
  EXPECT_TRUE(body.value("imageRef").isNull());
}

// Without an owner the form stays empty, Done stays off and nothing is sent; Cancel leaves.
TEST_F(EDTeacherInfoViewControllerTest, InstructorPageWithoutAnOwnerSendsNothing) {
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["courseTeachers"] = QVariantList{}; });
  open(EDTeacherInfoTest_pages());
  tapRow(1);
  tapItem(tab->editBarButtonItem());
  const auto editor = tab->instructorInfoEditViewController();
  ASSERT_TRUE(shown(editor));
  EXPECT_EQ(editor->editInstructorProfileView()->firstName(), QString());
  EXPECT_FALSE(tab->doneBarButtonItem()->isEnabled());
  editor->save();
  settle();
  EXPECT_TRUE(podRequests().empty());
  tapItem(tab->cancelBarButtonItem());
  EXPECT_FALSE(tab->isEditingPage());
  EXPECT_FALSE(editor->hasForm());
}

// The saved instructor reaches the student: the next sync of the directory's copy names the owner
// as the teacher left it.
TEST_F(EDTeacherInfoViewControllerTest, TheStudentsNextSyncReceivesTheInstructor) {
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["courseTeachers"] = QVariantList{EDTeacherInfoTest_owner()}; });
  holdOnTheStudentSide();
  open(EDTeacherInfoTest_pages());
  tapRow(1);
  tapItem(tab->editBarButtonItem());
  const auto form = tab->instructorInfoEditViewController()->editInstructorProfileView();
  form->setLastName(QStringLiteral("Lumen-Hart"));
  tapItem(tab->doneBarButtonItem());
  waitForTheSave();
  ASSERT_FALSE(tab->isEditingPage());

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  const QStringList names = studentValues<EDInstructor>([](const EDInstructor &i) { return i.lastName(); }, nullptr);
  EXPECT_TRUE(names.contains("Lumen-Hart")) << names.join(", ").toStdString();
}
