// Duplicating a course against the fixture's teacher pod: the name-and-type form, the body the
// pod receives, and a refused duplicate that keeps the form open.

#include "TeacherScreensTest.h"
#include "TeacherTaps.h"

#include "Controllers/Teacher/EDCourseNameAndTypeChooserViewController.h"
#include "Teacher/LMRAlert.h"
#include "Teacher/LMRAlertData.h"
#include "Teacher/LMRAlertOfferedBy.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/_UIAlertWindow.h"

#include <QJsonDocument>

using namespace lumora::test;

class EDCourseCopyFormsTest : public TeacherScreensTest {
protected:
  void TearDown() override {
    // A dismissal still running would hold up the next test's presentation.
    settle();
    if (presenter && presenter->presentedViewController()) presenter->dismissViewControllerAnimatedCompletion(false, {});
    settle();
    if (window) window->setRootViewController(nullptr);
    presenter.reset();
    TeacherScreensTest::TearDown();
  }

  std::shared_ptr<LMRLiteCourse> listedCourse(const QString &id) {
    bool fetched = false;
    LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { fetched = true; });
    EXPECT_TRUE(runUntil([&] { return fetched; }, 0));
    for (const auto &course : LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourses())
      if (course->id() == id) return course;
    return nullptr;
  }
  std::shared_ptr<LMRAlert> teacherAlert(const QString &id) {
    for (const auto &alert : LMRQXSession::sharedInstance()->teacherSessionData()->teacher()->alerts())
      if (alert->alertId() == id) return alert;
    return nullptr;
  }
  // The form as the root of a form sheet over a plain screen, on a landscape tablet.
  std::shared_ptr<UINavigationController> present(const UIViewControllerPtr &form) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    presenter = std::make_shared<UIViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    settle();
    auto navigation = std::make_shared<UINavigationController>(form);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    presenter->presentViewControllerAnimatedCompletion(navigation, false);
    settle();
    return navigation;
  }
  std::optional<QVariantMap> sentBody(const char *method, const QString &pathEnd, std::size_t from) {
    const auto all = server->requestsTo(QLatin1String(FixtureHost::kTeacherPod));
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].method == method && all[i].path.endsWith(pathEnd))
        return QJsonDocument::fromJson(all[i].body).toVariant().toMap();
    return std::nullopt;
  }
  std::size_t podRequests() { return server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)).size(); }
  void typeName(const std::shared_ptr<EDCourseNameAndTypeChooserViewController> &form, const QString &text) {
    const auto field = form->acceptCourseView()->courseNameTextField()->rightTextField();
    form->shouldChangeCharactersInRangeReplacementString(field, NSRange{0, NSUInteger(field->text().size())}, text);
    field->setText(text);
  }
  void tapView(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double seconds) { advance(seconds); });
    processEvents();
  }

  UIViewControllerPtr presenter;
};

// "%@ copy", the suggested dates of an in-session course, Done following the name; Done sends the
// copy's name, the original and its dates, and only a created copy ends the form with reason 1.
TEST_F(EDCourseCopyFormsTest, DuplicateSendsTheNamedCopyAndEndsOnlyWhenCreated) {
  const auto course = listedCourse(QStringLiteral("c1"));
  ASSERT_TRUE(course);
  ASSERT_TRUE(course->inSession().toBool());
  std::vector<NSUInteger> reasons;
  const auto form = std::dynamic_pointer_cast<EDCourseNameAndTypeChooserViewController>(
      EDCourseNameAndTypeChooserViewController::makeWithLiteCourse(course, [&](NSUInteger r) { reasons.push_back(r); }));
  ASSERT_TRUE(form);
  present(form);
  const auto field = form->acceptCourseView()->courseNameTextField()->rightTextField();
  EXPECT_EQ(field->text(), course->longName() + QStringLiteral(" copy"));
  EXPECT_EQ(form->navigationItem()->title(), "Duplicate Course");
  EXPECT_TRUE(form->rightItem()->isEnabled());
  EXPECT_TRUE(form->courseTypePickerVC()->isInSession());
  EXPECT_EQ(form->courseTypePickerVC()->startDate(), course->suggestedStartDateForCourseCopy());
  EXPECT_EQ(form->courseTypePickerVC()->endDate(), course->suggestedEndDateForCourseCopy());
  typeName(form, QString());
  EXPECT_FALSE(form->rightItem()->isEnabled());
  typeName(form, QStringLiteral("Optics, again"));
  EXPECT_TRUE(form->rightItem()->isEnabled());

  // Refused: the form stays, unlocked, with one alert and no reason given.
  const QString courses = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", courses, FixtureFault::withStatus(500));
  form->doneTapped();
  EXPECT_FALSE(form->rightItem()->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !form->isDuplicating(); }, 0.1));
  settle();
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(presenter->presentedViewController());
  EXPECT_TRUE(form->rightItem()->isEnabled());
  ASSERT_TRUE(form->shownAlert());
  form->shownAlert()->dismissWithClickedButtonIndexAnimated(0, false);
  server->clearFaults();

  const std::size_t before = podRequests();
  form->doneTapped();
  ASSERT_TRUE(runUntil([&] { return !reasons.empty(); }, 0.1));
  EXPECT_EQ(reasons, std::vector<NSUInteger>{1});
  const auto body = sentBody("POST", QStringLiteral("/courses"), before);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("longName"), "Optics, again");
  EXPECT_EQ(body->value("originalCourseId"), "c1");
  EXPECT_EQ(body->value("inSession").toBool(), true);
  EXPECT_TRUE(body->contains("startDate"));
  EXPECT_FALSE(body->value("duration").isValid() && !body->value("duration").isNull());
  const auto listed = LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourses();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                          [](const auto &c) { return c->longName() == QLatin1String("Optics, again"); }));
}
