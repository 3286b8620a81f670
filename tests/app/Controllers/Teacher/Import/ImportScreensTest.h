#pragma once
// The import screens' tests share: the teacher scenario with its material routes, the scenario's
// course opened in the session as the course container leaves it, a form sheet presented over a
// plain root on the tablet, and a record of the material notifications in the order posted.

#include "../TeacherScreensTest.h"

#include "../../../../../tools/lumora-fixtures/TeacherMaterialFixtureRoutes.h"

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRRSSFeed.h"

#include "Foundation/NSError.h"

namespace lumora::test {

class ImportScreensTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    addTeacherMaterialRoutes(*server, materials, teachers);
    bool listed = false;
    LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { listed = true; });
    ASSERT_TRUE(runUntil([&] { return listed; }, 0));
    const auto center = NSNotificationCenter::defaultCenter();
    for (const QString &name : {kLMRDidAddMaterialNotification, kEDDidSelectMaterialNotification,
                                kEDMaterialAlreadyExistsNotification, kEDDidErrorOutNotification,
                                kEDEditMetadataDidUpdateMaterialNotification, kEDRSSFeedDidUpdateNotification})
      center->addObserver(this, [this](const NSNotification &n) { posted.append(describe(n)); }, name);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    processEvents();
    TeacherScreensTest::TearDown();
  }

  // "name(what)": the material's name, the feed's URL, the error's code, or nil.
  static QString describe(const NSNotification &n) {
    QString what = QStringLiteral("nil");
    if (const auto m = n.object().sharedAs<LMRMaterial>())
      what = m->name();
    else if (const auto f = n.object().sharedAs<LMRRSSFeed>())
      what = f->url();
    else if (const auto e = n.object().sharedAs<NSError>())
      what = QString::number(e->code());
    return n.name() + u'(' + what + u')';
  }

  // The scenario's course fetched in full and made the open one.
  void openCourse(const QString &id = QStringLiteral("c1")) {
    LMRLiteCoursePtr lite;
    for (const auto &c : LMRQXSession::currentFilteredLiteCourses())
      if (c->id() == id) lite = c;
    ASSERT_TRUE(lite);
    bool fetched = false;
    LMRCourseService().fetchFullCourseFromLiteCourse(lite, [&](const LMRCoursePtr &course, const NSErrorPtr &) {
      LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
      fetched = true;
    });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    ASSERT_TRUE(LMRQXSession::currentCourse());
    processEvents();
  }
  QStringList serverCourseMaterialNames(const QString &id = QStringLiteral("c1")) const {
    QStringList names;
    for (const auto &m : teachers->course(id)->value(QStringLiteral("materials")).toList())
      names.append(m.toMap().value(QStringLiteral("name")).toString());
    return names;
  }

  // A form sheet over a plain root, as the add-material menu presents its flows.
  std::shared_ptr<EDModalNavigationViewController> present(const UIViewControllerPtr &first) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto navigation = std::make_shared<EDModalNavigationViewController>(first);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(navigation, false);
    settle();
    return navigation;
  }
  bool dismissed() {
    return runUntil([&] { return !root->presentedViewController(); }, 0.1);
  }
  // The alert on top, closed with the button of that index.
  bool closeAlert(NSInteger index, QString *title = nullptr, QString *message = nullptr) {
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    if (!alert) return false;
    if (title) *title = alert->title();
    if (message) *message = alert->message();
    alert->dismissWithClickedButtonIndexAnimated(index, false);
    processEvents();
    return true;
  }
  bool alertShown() const { return bool(std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())); }

  // A delegate that counts its messages.
  struct Delegate : EDTeacherAddMaterialDelegate {
    QStringList *log = nullptr;
    void didDismissViewController() override { log->append(QStringLiteral("dismissed")); }
  };
  std::shared_ptr<Delegate> delegateLogging() {
    auto d = std::make_shared<Delegate>();
    d->log = &posted;
    return d;
  }

  std::shared_ptr<TeacherMaterialFixture> materials = std::make_shared<TeacherMaterialFixture>();
  UIViewControllerPtr root;
  QStringList posted;
};

} // namespace lumora::test
