// The bookshelf's course cell: binder name, unread badge, sashes, the loading spinner and its
// observation, and pictures of the cells as the shelf shows them.

#include "../../Shell/Views/ShellViewsPictures.h"
#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Library/EDCourseShelfCell.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocale.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDProgressTracker.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "Views/QVGeometry.h"

#include <QColor>

#include <thread>

using namespace lumora::test;

namespace {

using Values = EDCourseShelfCell::Values;

Values course(const QString &id, unsigned unread = 0, bool light = false) {
  Values v;
  v.courseID = id;
  v.longName = QStringLiteral("Course ") + id;
  v.subscribed = true;
  v.unviewedPostsCount = unread;
  v.isBinderLight = light;
  return v;
}

class EDCourseShelfCellTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    device("tablet");
  }
  void TearDown() override {
    for (const QString &id : recorded) EDProgressTracker::defaultProgressTracker()->setDomain("course", id, 1);
    processEvents();
    NSLocale::setCurrentLocale(nullptr);
    resetAnswers();
    LumoraTest::TearDown();
  }
  void device(const char *name) {
    useDevice(QString::fromLatin1(name));
    resetAnswers();
  }
  static void resetAnswers() {
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
  }
  void progress(const QString &id, float value) {
    recorded << id;
    EDProgressTracker::defaultProgressTracker()->setDomain("course", id, value);
    processEvents();
  }
  static UIImagePtr cover(const UIColorPtr &colour, bool legacy = false) {
    UIGraphicsBeginImageContextWithOptions({60, 60}, true, 1);
    colour->setFill();
    UIRectFill(CGRectMake(0, 0, 60, 60));
    UIImagePtr art = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return EDCourseCoverGenerator::createCoverWithImage(art, 0, legacy, nullptr);
  }
  static EDCourseShelfCellPtr cell(const Values &values, bool legacy = false) {
    auto cell = EDCourseShelfCell::make(CGRect{{0, 0}, {145, 180}});
    cell->imageView()->setImage(cover(values.isBinderLight ? UIColor::colorWithRed(0.93, 0.9, 0.8, 1)
                                                           : UIColor::colorWithRed(0.15, 0.25, 0.45, 1),
                                      legacy));
    cell->setData(values);
    cell->layoutIfNeeded();
    return cell;
  }
  static QString badgeOf(const EDCourseShelfCellPtr &cell) {
    const auto badge = cell->badgeView();
    return badge->isHidden() ? QString() : cell->badgeLabel()->text();
  }
  QStringList recorded;
};

// Which courses show a badge and its text: subscribed with unread posts, never legacy, teacher or
// while editing.
TEST_F(EDCourseShelfCellTest, BadgeShowsUnreadPostsOfSubscribedStudentCourses) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
  struct Case {
    const char *what;
    unsigned unread;
    bool subscribed, legacy, teacher, editing;
    QString badge;
  } cases[] = {
      {"none unread", 0, true, false, false, false, {}},
      {"one", 1, true, false, false, false, "1"},
      {"grouped", 1234, true, false, false, false, "1,234"},
      {"unsubscribed", 5, false, false, false, false, {}},
      {"legacy", 5, true, true, false, false, {}},
      {"teacher", 5, true, false, true, false, {}},
      {"editing", 5, true, false, false, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Values v = course("c1", c.unread);
    v.subscribed = c.subscribed;
    v.legacy = c.legacy;
    auto shelfCell = cell(v);
    shelfCell->setTeacherCourse(c.teacher);
    shelfCell->setEditing(c.editing);
    shelfCell->setNeedsLayout();
    shelfCell->layoutIfNeeded();
    EXPECT_EQ(badgeOf(shelfCell), c.badge);
    // Leaving teacher mode shows the badge again when there is one.
    if (c.teacher) {
      shelfCell->setTeacherCourse(false);
      EXPECT_EQ(badgeOf(shelfCell), "5");
    }
  }
  // The badge text is the locale's number text; views live on the main thread, whose formatter
  // keeps the locale it started with, so German grouping is checked on a fresh thread.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
  QString german;
  std::thread([&] { german = QVLocalizedStringFromNumber(QVariant::fromValue(1234u)); }).join();
  EXPECT_EQ(german, "1.234");
}

// The badge is at least 22 points wide, its right edge stands k points beyond the cover (12 on
// tablets, 10 on phones) and 8 points above it, so longer counts grow leftwards.
TEST_F(EDCourseShelfCellTest, BadgeGrowsLeftwardsFromAFixedRightEdge) {
  for (const char *name : {"tablet", "phone"}) {
    SCOPED_TRACE(name);
    device(name);
    const CGFloat right = EDCourseShelfCell::coverSize().width + (QVDeviceIsPadIdiom() ? 12 : 10);
    CGFloat lastWidth = 0;
    for (unsigned unread : {7u, 42u, 1234u, 123456u}) {
      auto shelfCell = cell(course("c1", unread));
      const CGRect badge = shelfCell->badgeView()->frame();
      EXPECT_GE(badge.size.width, 22);
      EXPECT_NEAR(CGRectGetMaxX(badge), right, 0.5);
      EXPECT_EQ(badge.origin.y, -8);
      EXPECT_GE(badge.size.width, lastWidth);
      lastWidth = badge.size.width;
    }
    EXPECT_GT(lastWidth, 22);
  }
}

// Pending takes precedence over blocked; neither leaves no veil.
TEST_F(EDCourseShelfCellTest, PendingSashOverBlocked) {
  Values both = course("c1");
  both.pendingApproval = true;
  both.courseBlocked = true;
  auto shelfCell = cell(both);
  EXPECT_FALSE(shelfCell->pendingSash()->isHidden());
  EXPECT_EQ(shelfCell->pendingLabel()->text(), "Awaiting Approval");
  EXPECT_TRUE(shelfCell->blockedSash()->isHidden());
  EXPECT_FALSE(shelfCell->dimOverlay()->isHidden());
  // The sash lies across the middle of the cell.
  const CGRect sash = shelfCell->pendingSash()->frame();
  EXPECT_NEAR(CGRectGetMidY(sash), 90, 0.5);
  EXPECT_EQ(sash.size.width, 136);

  Values blocked = course("c2");
  blocked.courseBlocked = true;
  shelfCell->setData(blocked);
  shelfCell->layoutIfNeeded();
  EXPECT_TRUE(shelfCell->pendingSash()->isHidden());
  EXPECT_FALSE(shelfCell->blockedSash()->isHidden());
  EXPECT_EQ(shelfCell->blockedSash()->frame().size.height, 34);

  shelfCell->setData(course("c3"));
  shelfCell->layoutIfNeeded();
  EXPECT_TRUE(shelfCell->dimOverlay()->isHidden());
  EXPECT_TRUE(shelfCell->blockedSash()->isHidden());
  EXPECT_TRUE(shelfCell->pendingSash()->isHidden());
}

// The spinner stands while the course's progress is below 1 and goes at exactly 1; the cell
// observes only its own course, and a reused cell moves its observation.
TEST_F(EDCourseShelfCellTest, SpinnerFollowsTheObservedCourseOnly) {
  auto shelfCell = cell(course("c1"));
  EXPECT_EQ(shelfCell->loadActivityHostView(), nullptr); // nothing recorded: loaded
  EXPECT_EQ(shelfCell->observedKeyPath(), "subjects.course_c1");

  for (float p : {0.0f, 0.99f}) {
    progress("c1", p);
    ASSERT_NE(shelfCell->loadActivityHostView(), nullptr) << p;
    EXPECT_EQ(shelfCell->loadActivityHostView()->superview(), shelfCell->imageView());
    EXPECT_NEAR(shelfCell->loadActivityHostView()->alpha(), 0.7, 1e-6);
    EXPECT_TRUE(shelfCell->loadActivityView()->isAnimating());
  }
  const CGRect host = shelfCell->loadActivityHostView()->frame();
  EXPECT_EQ(host.size.width, 48);
  progress("c1", 1);
  EXPECT_EQ(shelfCell->loadActivityHostView(), nullptr);
  EXPECT_FALSE(shelfCell->loadActivityView()->isAnimating());

  // Showing the same course again keeps the one observation; reuse for c2 moves it.
  shelfCell->setData(course("c1", 3));
  EXPECT_EQ(shelfCell->observedKeyPath(), "subjects.course_c1");
  shelfCell->prepareForReuse();
  EXPECT_TRUE(shelfCell->observedKeyPath().isEmpty());
  EXPECT_TRUE(shelfCell->courseID().isNull());
  shelfCell->setData(course("c2"));
  EXPECT_EQ(shelfCell->observedKeyPath(), "subjects.course_c2");
  progress("c1", 0.5);
  EXPECT_EQ(shelfCell->loadActivityHostView(), nullptr);
  progress("c2", 0.5);
  EXPECT_NE(shelfCell->loadActivityHostView(), nullptr);

  // A stale announcement of another course is ignored.
  progress("c2", 1);
  shelfCell->observeValueForKeyPath("subjects.course_c1");
  EXPECT_EQ(shelfCell->loadActivityHostView(), nullptr);
}

// The name on the binder: dark grey on light binders, white on dark ones, two lines cut in the
// middle; the snapshot takes in the standing-out badge and has no shadow.
TEST_F(EDCourseShelfCellTest, BinderNameColourAndSnapshotInsets) {
  auto light = cell(course("c1", 0, true));
  QColor colour = light->binderSubtitle()->textColor()->toQColor();
  EXPECT_EQ(colour, QColor::fromRgba(0xFF333333));
  auto dark = cell(course("c2", 0, false));
  EXPECT_EQ(dark->binderSubtitle()->textColor()->toQColor(), QColor(Qt::white));
  EXPECT_EQ(dark->binderSubtitle()->numberOfLines(), 2);
  EXPECT_EQ(dark->binderSubtitle()->lineBreakMode(), NSLineBreakByTruncatingMiddle);
  EXPECT_EQ(dark->binderSubtitle()->superview(), dark->imageView());

  EXPECT_GT(dark->layer()->shadowOpacity(), 0.1f);
  dark->prepareForSnapshot();
  EXPECT_EQ(dark->layer()->shadowOpacity(), 0.0f);
  EXPECT_EQ(dark->layer()->mask(), nullptr);
  dark->cleanupAfterSnapshot();
  EXPECT_NE(dark->layer()->mask(), nullptr);
  const UIEdgeInsets plain = dark->QVGridViewCell::snapshotEdgeInsets();
  EXPECT_EQ(dark->snapshotEdgeInsets().top, plain.top - 15);
  EXPECT_EQ(dark->contentRectForBounds(dark->bounds()).size.width, 145);
}

class EDCourseShelfCellGoldenTest : public shell_views_test::DeviceGoldenTest {
protected:
  void TearDown() override {
    for (const QString &id : {QStringLiteral("g-load")})
      EDProgressTracker::defaultProgressTracker()->setDomain("course", id, 1);
    processEvents();
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
    DeviceGoldenTest::TearDown();
  }
};

// A row of cells as the shelf shows them: light binder with a long name and a badge, dark binder
// with a four-digit badge, pending, blocked, loading, and selected while editing.
TEST_P(EDCourseShelfCellGoldenTest, ShelfCells) {
  QV::testing::resetDeviceAnswers();
  QV::testing::resetGeometryScales();
  const CGSize content = EDCourseShelfCell::coverSize();
  const CGFloat step = content.width + 30;
  auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 6 * step + 20, content.height + 50));
  sheet->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
  struct Cell {
    Values values;
    bool editingSelected = false;
  };
  Values longName = course("g-long", 3, true);
  longName.longName = "Introduction to the Comparative Anatomy of Northern Freshwater Fishes";
  Values pending = course("g-pending");
  pending.pendingApproval = true;
  Values blocked = course("g-blocked");
  blocked.courseBlocked = true;
  EDProgressTracker::defaultProgressTracker()->setDomain("course", "g-load", 0.3);
  processEvents();
  const Cell cells[] = {{longName}, {course("g-dark", 1234)}, {pending}, {blocked}, {course("g-load")},
                        {course("g-edit", 2), true}};
  for (int i = 0; i < 6; ++i) {
    auto shelfCell = EDCourseShelfCell::make(CGRect{{0, 0}, content});
    UIGraphicsBeginImageContextWithOptions({60, 60}, true, 1);
    (cells[i].values.isBinderLight ? UIColor::colorWithRed(0.93, 0.9, 0.8, 1)
                                   : UIColor::colorWithRed(0.15, 0.25, 0.45, 1))
        ->setFill();
    UIRectFill(CGRectMake(0, 0, 60, 60));
    UIImagePtr art = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    shelfCell->imageView()->setImage(EDCourseCoverGenerator::createCoverWithImage(art, 0, false, nullptr));
    shelfCell->setData(cells[i].values);
    if (cells[i].editingSelected) {
      shelfCell->setEditing(true);
      shelfCell->setSelected(true);
    }
    shelfCell->setFrame(CGRect{{10 + i * step, 30}, content});
    sheet->addSubview(shelfCell);
  }
  EXPECT_TRUE(matchesGolden(shell_views_test::composed(*sheet), QStringLiteral("shelf-cells-") + GetParam(),
                            QStringLiteral("course-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDCourseShelfCellGoldenTest, ::testing::Values("phone", "tablet"));

} // namespace
