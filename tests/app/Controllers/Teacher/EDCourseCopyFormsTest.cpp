// Duplicating a course and accepting an offered copy or transfer, against the fixture's teacher
// pod: the name-and-type form in both modes, the instructor choice, the bodies the pod receives,
// and refusals that keep the form open or alert once.

#include "TeacherScreensTest.h"
#include "TeacherTaps.h"

#include "Controllers/Teacher/EDChooseInstructorViewController.h"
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

// A duplicate is a course of its own for the students: it enters the directory with a code other
// than the original's, and a student who enrols by it gets the copy, under the copy's name.
TEST_F(EDCourseCopyFormsTest, ADuplicateReachesAStudentByItsOwnCode) {
  const auto course = listedCourse(QStringLiteral("c1"));
  ASSERT_TRUE(course);
  std::vector<NSUInteger> reasons;
  const auto form = std::dynamic_pointer_cast<EDCourseNameAndTypeChooserViewController>(
      EDCourseNameAndTypeChooserViewController::makeWithLiteCourse(course, [&](NSUInteger r) { reasons.push_back(r); }));
  ASSERT_TRUE(form);
  present(form);
  typeName(form, QStringLiteral("Optics, again"));
  form->doneTapped();
  ASSERT_TRUE(runUntil([&] { return !reasons.empty(); }, 0.1));
  settle();
  const auto [id, code] = taughtCourseNamed(QStringLiteral("Optics, again"));
  ASSERT_FALSE(id.isEmpty());
  EXPECT_NE(id, QStringLiteral("c1"));
  ASSERT_FALSE(code.isEmpty());
  EXPECT_NE(code, teachers->course(QStringLiteral("c1"))->value(QStringLiteral("enrollmentCode")).toString());
  const auto copy = enrolAsAStudent(code, id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->longName(), "Optics, again");
  EXPECT_EQ(copy->shortName(), course->shortName());
}

// Accepting a copy: the name and type go into the offered course, the instructor step follows;
// the offering teacher is kept unless the other row is tapped, and the pod gets the choice.
TEST_F(EDCourseCopyFormsTest, AcceptingACopyWritesTheChoicesAndTheInstructor) {
  const auto alert = teacherAlert(QStringLiteral("a0"));
  ASSERT_TRUE(alert);
  auto offeredBy = std::make_shared<LMRAlertOfferedBy>();
  offeredBy->setFirstName(QStringLiteral("Mara"));
  offeredBy->setLastName(QStringLiteral("Quill"));
  offeredBy->setSalutation(QStringLiteral("Dr"));
  offeredBy->setUserFriendlyFullName(QStringLiteral("Dr Mara Quill"));
  alert->data()->setOfferedBy(offeredBy);
  const auto form = std::dynamic_pointer_cast<EDCourseNameAndTypeChooserViewController>(
      EDCourseNameAndTypeChooserViewController::makeWithAlert(alert));
  ASSERT_TRUE(form);
  const auto navigation = present(form);
  EXPECT_EQ(form->navigationItem()->title(), "Name and Course Type");
  EXPECT_EQ(form->acceptCourseView()->courseNameTextField()->rightTextField()->text(), "Marine Biology");
  typeName(form, QStringLiteral("Marine Biology II"));
  form->acceptCourseView()->courseNameTextField()->rightTextField()->setText(QStringLiteral("Marine Biology II"));
  form->courseTypePickerVC()->setSelfPaceWithDuration(8);
  form->nextTapped();
  settle();
  const auto course = alert->data()->course();
  EXPECT_EQ(course->longName(), "Marine Biology II");
  EXPECT_EQ(course->duration().toInt(), 8);
  EXPECT_EQ(course->inSession().toBool(), false);

  const auto instructor = std::dynamic_pointer_cast<EDChooseInstructorViewController>(navigation->topViewController());
  ASSERT_TRUE(instructor);
  EXPECT_TRUE(instructor->isInstructorOriginalCourseInstructor());
  EXPECT_EQ(course->ownerFullName(), "Dr Mara Quill");
  const auto rows = instructor->chooseInstructorView();
  EXPECT_TRUE(rows->firstTeacherButton()->isChecked());
  EXPECT_FALSE(rows->secondTeacherButton()->isChecked());
  const auto me = LMRQXSession::sharedInstance()->teacherSessionData()->teacher();
  EXPECT_EQ(rows->secondTeacherButton()->teacherNameLabel()->text(), me->friendlyName());

  tapView(rows->secondTeacherButton());
  EXPECT_FALSE(rows->firstTeacherButton()->isChecked());
  EXPECT_TRUE(rows->secondTeacherButton()->isChecked());
  EXPECT_FALSE(instructor->isInstructorOriginalCourseInstructor());
  EXPECT_EQ(course->ownerLastName(), me->lastName());
  // Tapping the checked row keeps it checked.
  tapView(rows->secondTeacherButton());
  EXPECT_TRUE(rows->secondTeacherButton()->isChecked());

  const std::size_t before = podRequests();
  instructor->doneTapped();
  ASSERT_TRUE(runUntil([&] { return sentBody("POST", QStringLiteral("/alerts/a0/accept"), before).has_value(); }, 0.1));
  const auto body = *sentBody("POST", QStringLiteral("/alerts/a0/accept"), before);
  EXPECT_TRUE(body.value("teacher").isNull());
  EXPECT_EQ(body.value("course").toMap().value("longName"), "Marine Biology II");
  EXPECT_EQ(body.value("course").toMap().value("duration").toInt(), 8);
  ASSERT_TRUE(runUntil([&] { return !teacherAlert(QStringLiteral("a0")); }, 0.1));

  // The accepted copy is open to students by its code, under the name the teacher gave it.
  const auto [id, code] = taughtCourseNamed(QStringLiteral("Marine Biology II"));
  ASSERT_FALSE(code.isEmpty());
  const auto student = enrolAsAStudent(code, id);
  ASSERT_TRUE(student);
  EXPECT_EQ(student->longName(), "Marine Biology II");
}

// A transfer opens the instructor choice alone: Cancel on the left, and Done without a tap keeps
// the offering teacher; a teacher without a picture address still has a row.
TEST_F(EDCourseCopyFormsTest, ATransferChoosesTheInstructorAlone) {
  const auto alert = teacherAlert(QStringLiteral("a2"));
  ASSERT_TRUE(alert);
  auto offeredBy = std::make_shared<LMRAlertOfferedBy>();
  offeredBy->setUserFriendlyFullName(QString::fromUtf8("佐藤 健二"));
  offeredBy->setLastName(QString::fromUtf8("佐藤"));
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(QStringLiteral("Kyoto Arts"));
  offeredBy->setInstitution(institution);
  alert->data()->setOfferedBy(offeredBy);
  const auto instructor =
      std::dynamic_pointer_cast<EDChooseInstructorViewController>(EDChooseInstructorViewController::makeWithAlert(alert));
  present(instructor);
  EXPECT_EQ(instructor->navigationItem()->leftBarButtonItem()->title(), "Cancel");
  const auto rows = instructor->chooseInstructorView();
  ASSERT_TRUE(rows->firstTeacherButton());
  EXPECT_EQ(rows->firstTeacherButton()->institutionNameLabel()->text(), "Kyoto Arts");
  EXPECT_TRUE(rows->firstTeacherButton()->teacherImageView()->image());
  EXPECT_TRUE(rows->descriptionLabel()->text().contains(alert->data()->course()->longName()));

  const std::size_t before = podRequests();
  instructor->doneTapped();
  ASSERT_TRUE(runUntil([&] { return sentBody("POST", QStringLiteral("/alerts/a2/accept"), before).has_value(); }, 0.1));
  const auto body = *sentBody("POST", QStringLiteral("/alerts/a2/accept"), before);
  EXPECT_EQ(body.value("teacher").toMap().value("lastName").toString(), QString::fromUtf8("佐藤"));
  EXPECT_EQ(body.value("course").toMap().value("ownerLastName").toString(), QString::fromUtf8("佐藤"));
}

// A refused acceptance alerts after the sheet has gone: the course limit of 12 for the quota
// code, the plain message otherwise; the offer stays in the inbox.
TEST_F(EDCourseCopyFormsTest, ARefusedAcceptanceAlertsAndKeepsTheOffer) {
  const struct {
    QByteArray body;
    QString message;
  } cases[] = {
      {R"({"errorType":"QuotaException","errorCode":"TCHR_COURSE_QUOTA_EXCEEDED","errorCodes":["TCHR_COURSE_QUOTA_EXCEEDED"]})",
       QStringLiteral("You cannot accept this course because you have reached your 12 course limit.")},
      {QByteArray(), QStringLiteral("Unable to submit request, please try again later.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    const auto alert = teacherAlert(QStringLiteral("a2"));
    ASSERT_TRUE(alert);
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST",
                     QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/alerts/a2/accept"),
                     FixtureFault::withStatus(500, c.body).once());
    const auto instructor =
        std::dynamic_pointer_cast<EDChooseInstructorViewController>(EDChooseInstructorViewController::makeWithAlert(alert));
    const auto navigation = present(instructor);
    instructor->doneTapped();
    ASSERT_TRUE(runUntil([&] { return instructor->shownAlert() != nullptr; }, 0.1));
    settle();
    EXPECT_FALSE(navigation->presentingViewController());
    const auto shown = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    ASSERT_EQ(shown, instructor->shownAlert());
    EXPECT_EQ(shown->message(), c.message);
    shown->dismissWithClickedButtonIndexAnimated(shown->cancelButtonIndex(), false);
    processEvents();
    EXPECT_TRUE(teacherAlert(QStringLiteral("a2")));
  }
}
