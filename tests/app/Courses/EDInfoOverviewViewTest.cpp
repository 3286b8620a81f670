// The overview page's view: the metadata lines' wording and colour, one column on phones and two
// on tablets, the explicit flag pushing the description down, and its pictures.

#include "../Shell/Views/ShellViewsPictures.h"
#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Courses/EDInfoOverviewView.h"
#include "Foundation/NSLocale.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/QVGeometry.h"
#include "Device/QVDevice.h"

using namespace lumora::test;

namespace {

NSDate EDInfoOverviewViewTest_day(int dayOffset) { return NSDate(kVirtualStart + dayOffset * 86400.0); }

EDInfoOverviewViewPtr EDInfoOverviewViewTest_filled(const CGRect &frame, bool explicitContent) {
  auto view = EDInfoOverviewView::make(frame);
  view->headerView()->setCourseTitle("Fenland Ecology");
  view->headerView()->setCourseShortName("ECO210");
  view->headerView()->setInstitutionName("Lumora Institute");
  view->setSessionStartDateEndDate(EDInfoOverviewViewTest_day(1), EDInfoOverviewViewTest_day(90));
  view->setInstructorName("Edith Marrow");
  view->setDepartmentName("Department of Fen Studies");
  view->setCreateDate(EDInfoOverviewViewTest_day(-30));
  view->setUpdateDate(EDInfoOverviewViewTest_day(-2));
  view->setCourseExplicitness(explicitContent);
  auto description = std::make_shared<NSMutableAttributedString>(
      "A course on the birds, plants and waters of the northern fens, with weekly field notes and readings. "
      "See https://example.org/fens for the reading list.",
      QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))}});
  view->setCourseDescription(description);
  view->layoutIfNeeded();
  return view;
}

class EDInfoOverviewViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
  }
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
    LumoraTest::TearDown();
  }
  void device(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
  }
};

TEST_F(EDInfoOverviewViewTest, MetadataLinesAndTheirColouredValues) {
  auto view = EDInfoOverviewView::make(CGRectMake(0, 0, 320, 480));
  const struct {
    NSInteger weeks;
    const char *line;
  } paces[] = {{1, "Self-paced: 1 week"}, {3, "Self-paced: 3 weeks"}, {0, ""}, {-2, ""}};
  for (const auto &p : paces) {
    view->setSelfPaceDuration(p.weeks);
    EXPECT_EQ(view->sessionLabel()->text(), p.line) << p.weeks;
  }
  view->setSessionStartDateEndDate(std::nullopt, EDInfoOverviewViewTest_day(3));
  EXPECT_TRUE(view->sessionLabel()->text().isEmpty());
  view->setSessionStartDateEndDate(EDInfoOverviewViewTest_day(0), EDInfoOverviewViewTest_day(3));
  EXPECT_EQ(view->sessionLabel()->text(), "Session: Mar 2, 2014 – Mar 5, 2014");

  // The value is grey (white 0.4); a value that also occurs earlier colours that first occurrence.
  const auto line = EDInfoOverviewView::metadataLine("Department_Name_Format", "Depart");
  const auto colourAt = [&](NSUInteger i) {
    const auto c = line->attributeAtIndex(NSForegroundColorAttributeName, i).value<UIColorPtr>();
    return c ? c->toQColor() : QColor();
  };
  EXPECT_EQ(line->string(), "Department: Depart");
  EXPECT_EQ(colourAt(0), QColor::fromRgbF(0.4, 0.4, 0.4));
  EXPECT_FALSE(colourAt(line->length() - 1).isValid());
  EXPECT_FALSE(EDInfoOverviewView::metadataLine("Department_Name_Format", QString()));
  view->setInstructorName(QString());
  EXPECT_TRUE(view->instructorLabel()->text().isEmpty());

  view->setCourseDescription(std::make_shared<NSAttributedString>(QString()));
  EXPECT_TRUE(view->descriptionTextView()->text().isEmpty());
}

// Phones: one column in the order session, instructor, department, created, updated. Tablets: the
// dates in a right column beside the others. An explicit course shows the flag under the dates and
// the description moves below it when it reaches further down.
TEST_F(EDInfoOverviewViewTest, ColumnsByDeviceAndTheExplicitFlag) {
  device("phone");
  auto phone = EDInfoOverviewViewTest_filled(CGRectMake(0, 0, 320, 480), false);
  const UILabelPtr order[] = {phone->sessionLabel(), phone->instructorLabel(), phone->departmentLabel(),
                              phone->createDateLabel(), phone->updateDateLabel()};
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(order[i]->frame().origin.x, 15);
    EXPECT_EQ(order[i]->frame().origin.y, CGRectGetMaxY(order[i - 1]->frame())) << i;
  }
  EXPECT_TRUE(phone->explicitImageView()->isHidden());
  EXPECT_EQ(phone->descriptionTextView()->UIView::frame().origin.y, std::floor(15 + CGRectGetMaxY(order[4]->frame())));
  EXPECT_EQ(phone->descriptionTextView()->UIView::frame().size.width, 290);

  device("tablet");
  auto tablet = EDInfoOverviewViewTest_filled(CGRectMake(0, 0, 700, 800), false);
  EXPECT_EQ(tablet->createDateLabel()->frame().origin.x, 350);
  EXPECT_EQ(tablet->createDateLabel()->frame().origin.y, tablet->sessionLabel()->frame().origin.y);
  EXPECT_EQ(tablet->updateDateLabel()->frame().origin.y, CGRectGetMaxY(tablet->createDateLabel()->frame()));
  const CGFloat plainTop = tablet->descriptionTextView()->UIView::frame().origin.y;
  EXPECT_EQ(plainTop, std::floor(20 + CGRectGetMaxY(tablet->departmentLabel()->frame())));

  // Without a department and instructor the left column is short: the flag reaches further.
  tablet->setInstructorName(QString());
  tablet->setDepartmentName(QString());
  tablet->setCourseExplicitness(true);
  tablet->layoutIfNeeded();
  EXPECT_FALSE(tablet->explicitImageView()->isHidden());
  EXPECT_EQ(tablet->explicitLabel()->frame().origin.x, 362);
  EXPECT_EQ(tablet->explicitLabel()->frame().origin.y, CGRectGetMaxY(tablet->updateDateLabel()->frame()));
  EXPECT_EQ(tablet->explicitImageView()->frame().origin.y, tablet->explicitLabel()->frame().origin.y + 7);
  EXPECT_EQ(tablet->descriptionTextView()->UIView::frame().origin.y,
            std::floor(20 + CGRectGetMaxY(tablet->explicitLabel()->frame())));
  EXPECT_EQ(tablet->scrollView()->contentSize().height, CGRectGetMaxY(tablet->descriptionTextView()->UIView::frame()) + 30);
}

class EDInfoOverviewViewGoldenTest : public shell_views_test::DeviceGoldenTest {
protected:
  void SetUp() override {
    DeviceGoldenTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
  }
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
    DeviceGoldenTest::TearDown();
  }
};

TEST_P(EDInfoOverviewViewGoldenTest, OverviewWithExplicitFlag) {
  auto view = EDInfoOverviewViewTest_filled(isPad() ? CGRectMake(0, 0, 700, 360) : CGRectMake(0, 0, 320, 420), true);
  EXPECT_TRUE(matchesGolden(shell_views_test::composed(*view, 1), QStringLiteral("overview-") + GetParam(),
                            QStringLiteral("course-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDInfoOverviewViewGoldenTest, ::testing::Values("phone", "tablet"));

} // namespace
