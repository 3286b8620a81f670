// The roster of the teacher scenario's course, signed in and fetched whole as a teacher opens it:
// its three lists with the students' pictures (one missing, one slow, some without), sorted by
// last name whatever the case, and the variants of 50 and 51 enrolled and of an affiliated
// institution that decide "Full" and Approve All.

#include "../TeacherScreensTest.h"
#include "AdminTabHost.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Teacher/LMRLiteCourse.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIImage.h"

using namespace lumora::test;

class EDStudentRosterScenarioTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    fetchServerConstants();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    tabs.reset();
    tab.reset();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    TeacherScreensTest::TearDown();
  }
  // The course as the teacher opens it from the list: fetched whole, then the Admin tab shown with
  // its roster in.
  void open(const QString &id, UIInterfaceOrientation orientation = UIInterfaceOrientationLandscapeLeft) {
    listCourses();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    LMRLiteCoursePtr lite;
    for (const auto &c : data->currentLiteCourses())
      if (c->id() == id) lite = c;
    ASSERT_TRUE(lite) << id.toStdString();
    ASSERT_TRUE(fetchFullCourseIntoSession(lite, [&](const std::function<bool()> &done) { return runUntil(done, 0); }));
    hostAdminTab(window, tabs, tab, std::make_shared<UIViewController>(), orientation);
    tab->reloadRoster();
    ASSERT_TRUE(runUntil([&] { return !tab->isLoadingRoster(); }, 0));
    settle();
  }
  // One of Rhea Vale's variants, handed to the signed-in teacher.
  void openVariant(const QString &id) {
    const auto record = teachers->course(id);
    ASSERT_TRUE(record);
    teachers->putCourse(teacher.store.dsid, *record);
    open(id);
  }
  void choose(NSInteger row) {
    tab->didSelectRowAtIndex(NSIndexPath::indexPathForRow(row, 0));
    settle();
  }
  EDAdminNavigationCellPtr pageRow(NSInteger r) {
    return std::dynamic_pointer_cast<EDAdminNavigationCell>(
        tab->leftVC()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
  }
  QStringList counts() {
    QStringList texts;
    for (NSInteger r = 1; r <= 3; ++r) texts << pageRow(r)->countLabel()->text();
    return texts;
  }
  const std::shared_ptr<EDStudentRosterViewController> &roster() { return tab->rightVC()->studentRosterViewController(); }
  // The row showing that student, scrolled into view.
  EDStudentRosterCellPtr rowOf(const QString &zelvarId) {
    const auto &list = *roster()->tableViewDataSource();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i]->zelvarId() != zelvarId) continue;
      const auto path = NSIndexPath::indexPathForRow(NSInteger(i), 0);
      roster()->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      settle();
      return std::dynamic_pointer_cast<EDStudentRosterCell>(roster()->tableView()->cellForRowAtIndexPath(path));
    }
    return nullptr;
  }
  // The placeholder a row shows before its picture, or the one a failed picture leaves.
  static bool isPlaceholder(const UIImagePtr &image, const char *name) {
    const auto placeholder = UIImage::imageNamed(QLatin1String(name));
    if (!image || !placeholder) return false;
    const QImage shown = image->CGImage()->qImage();
    return shown == placeholder->CGImage()->qImage() ||
           shown == LMRImageUtils::scaleWithDeviceScale(placeholder, CGSizeMake(28, 28))->CGImage()->qImage();
  }

  EDTeacherAdminViewControllerPtr tab;
  std::shared_ptr<UITabBarController> tabs;
};

TEST_F(EDStudentRosterScenarioTest, EachListShowsItsStudentsWithTheirPictures) {
  open(QStringLiteral("c1"));
  EXPECT_EQ(counts(), (QStringList{"3", "48", "2"}));
  EXPECT_FALSE(tab->leftVC()->isCourseFull());

  const struct {
    NSInteger row;
    const char *golden;
    std::size_t size;
  } lists[] = {{1, "admin-roster-scenario-requests", 3},
               {2, "admin-roster-scenario-enrolled", 48},
               {3, "admin-roster-scenario-blocked", 2}};
  for (const auto &l : lists) {
    SCOPED_TRACE(l.golden);
    choose(l.row);
    ASSERT_TRUE(roster()->tableViewDataSource());
    EXPECT_EQ(roster()->tableViewDataSource()->size(), l.size);
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QLatin1String(l.golden), QStringLiteral("teacher")));
  }

  // Enrolled, by last name whatever its case: "beam" among the Bs; a plain comparison past that
  // puts "Étendue" after the unaccented names.
  choose(2);
  QStringList names;
  for (const auto &s : *roster()->tableViewDataSource()) names << s->lastName();
  EXPECT_EQ(names.indexOf("beam"), names.indexOf("Abbe") + 1) << names.join(' ').toStdString();
  EXPECT_EQ(names.indexOf("Caustic"), names.indexOf("beam") + 2);
  EXPECT_EQ(names.indexOf(QStringLiteral("Étendue")), names.lastIndexOf("Xenon") + 1);
  EXPECT_TRUE(names.contains("Student")) << "the directory's student stays enrolled";

  // A picture that came, one that is missing, a slow one once it is in, and none at all.
  const struct {
    const char *id;
    const char *placeholder;
  } pictures[] = {{"4242", nullptr},                   // a2.png
                  {"7105", "placeholder_profile"},     // missing.png
                  {"7109", nullptr},                   // slow.png
                  {"7103", "placeholder_profile_sq"}}; // no picture
  for (const auto &p : pictures) {
    SCOPED_TRACE(p.id);
    const auto cell = rowOf(QLatin1String(p.id));
    ASSERT_TRUE(cell);
    const auto image = cell->avatar()->image();
    ASSERT_TRUE(image);
    if (p.placeholder) {
      EXPECT_TRUE(isPlaceholder(image, p.placeholder));
    } else {
      EXPECT_FALSE(isPlaceholder(image, "placeholder_profile_sq"));
      EXPECT_FALSE(isPlaceholder(image, "placeholder_profile"));
    }
  }
}

TEST_F(EDStudentRosterScenarioTest, OnlyExactlyFiftyEnrolledAtAnUnaffiliatedInstitutionIsFull) {
  const struct {
    const char *id;
    const char *enrolled;
    const char *word;
    bool full, approveAll;
  } cases[] = {{"R-50", "50", "Full", true, false},
               {"R-51", "51", "On", false, false},
               {"R-affiliated", "50", "On", false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    openVariant(QLatin1String(c.id));
    EXPECT_EQ(counts(), (QStringList{"3", QLatin1String(c.enrolled), "2"}));
    EXPECT_EQ(pageRow(0)->onOffLabel()->text(), c.word);
    EXPECT_EQ(tab->leftVC()->isCourseFull(), c.full);
    EXPECT_EQ(pageRow(0)->alertImageView()->isHidden(), !c.full);
    choose(1);
    EXPECT_EQ(roster()->isCourseFull(), c.full);
    // 50 or more enrolled and waiting: Approve All only where the institution is affiliated.
    const auto &approveAll = roster()->rosterFooterView()->approveAllButton();
    EXPECT_EQ(approveAll->isEnabled(), c.approveAll);
    EXPECT_FLOAT_EQ(approveAll->layer()->opacity(), c.approveAll ? 1.0f : 0.4f);
    if (c.full) {
      EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-roster-scenario-full"), QStringLiteral("teacher")));
    }
  }
}
