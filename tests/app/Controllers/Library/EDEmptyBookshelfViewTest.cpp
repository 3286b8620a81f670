// The empty bookshelf: footers by device and teacher features, the catalogue button, the fade when
// the first course arrives, and its pictures.

#include "../../Shell/Views/ShellViewsPictures.h"
#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "Controllers/Library/EDEmptyBookshelfView.h"
#include "Device/QVDevice.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDUtil.h"
#include "UIKit/PlatformInput.h"
#include "Views/QVGeometry.h"

using namespace lumora::test;

namespace {

class CatalogOpener : public EDEmptyBookshelfViewDelegte {
public:
  int taps = 0;
  void viewCatalogButtonTapped(const UIButtonPtr &) override { ++taps; }
};

void EDEmptyBookshelfViewTest_disableTeacherFeatures(bool disable) {
  NSUserDefaults::standardUserDefaults()->setObject(QVariantMap{{kEDDisableTeacherFeaturesKey, disable}},
                                                    kEDManagedConfigurationKey);
}

class EDEmptyBookshelfViewTest : public TouchWindowTest {
protected:
  void TearDown() override {
    NSUserDefaults::resetStandardUserDefaults();
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
    TouchWindowTest::TearDown();
  }
  void device(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
  }
};

// Tablets show both footers at the bottom (the teacher one only with teacher features); phones
// place them by the same rule, the teacher one hidden; the student footer always sits 12 points
// above the teacher footer's place.
TEST_F(EDEmptyBookshelfViewTest, FootersByDeviceAndTeacherFeatures) {
  const struct {
    const char *device;
    bool disabled;
    CGSize size;
    bool teacherShown;
  } cases[] = {
      {"tablet", false, {768, 900}, true},
      {"tablet", true, {768, 900}, false},
      {"phone", false, {320, 460}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.disabled ? " disabled" : ""));
    device(c.device);
    EDEmptyBookshelfViewTest_disableTeacherFeatures(c.disabled);
    ASSERT_EQ(EDUtil::teacherFeaturesSupported(), c.teacherShown);
    auto view = EDEmptyBookshelfView::make({{0, 0}, c.size});
    view->layoutIfNeeded();
    const CGRect teacher = view->teacherFooterLabel()->frame(), student = view->studentFooterLabel()->frame();
    EXPECT_EQ(view->teacherFooterLabel()->isHidden(), !c.teacherShown);
    EXPECT_EQ(CGRectGetMaxY(teacher), c.size.height - 40);
    EXPECT_EQ(CGRectGetMaxY(student), teacher.origin.y - 12);
    EXPECT_EQ(student.size.width, c.size.width);
    // The prefix is bold, the rest regular.
    const auto text = view->studentFooterLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->string().startsWith("Students:"));
    const auto bold = text->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
    const auto regular = text->attributeAtIndex(NSFontAttributeName, text->length() - 1).value<UIFontPtr>();
    EXPECT_NE(bold->fontName(), regular->fontName());
    // The block of picture, title and button is centred, 15 points up.
    const CGRect block = view->containerView()->frame();
    EXPECT_NEAR(CGRectGetMidY(block), c.size.height / 2 - 15, 1);
    EXPECT_LE(view->emptyTitleLabel()->frame().size.width,
              QVDeviceIsPadIdiom() ? c.size.width - 50 : EDEmptyBookshelfView::titleMaxWidth());
  }
}

TEST_F(EDEmptyBookshelfViewTest, PrefixMissingFromTheTextLeavesItRegular) {
  // A format without the prefix's place.
  const auto text = EDEmptyBookshelfView::footerText("EmptyLibraryStudentMessageBody", "EmptyLibraryStudentMessagePrefix",
                                                     "EmptyLibraryStudentMessageBody");
  EXPECT_FALSE(text->string().contains("Students:"));
  NSRange run;
  text->attributesAtIndex(0, &run);
  EXPECT_EQ(run.length, text->length());
}

// "View Catalog" tells the delegate once per tap; the view fades out over 0.25 s before it leaves.
TEST_F(EDEmptyBookshelfViewTest, ViewCatalogAndTheFadeWhenACourseArrives) {
  auto view = EDEmptyBookshelfView::make(window->bounds());
  auto opener = std::make_shared<CatalogOpener>();
  view->setDelegate(opener);
  window->addSubview(view);
  view->layoutIfNeeded();
  const CGRect button = view->viewCatalogButton()->convertRectToView(view->viewCatalogButton()->bounds(), window);
  const CGPoint at{CGRectGetMidX(button), CGRectGetMidY(button)};
  platform::sendTouches(window, {{1, UITouchPhaseBegan, at}});
  platform::sendTouches(window, {{1, UITouchPhaseEnded, at}});
  processEvents();
  EXPECT_EQ(opener->taps, 1);
  EXPECT_EQ(view->viewCatalogButton()->currentTitle(), "View Catalog");

  view->removeFromSuperviewAnimatedWithDuration(0.25);
  advance(0.125);
  EXPECT_EQ(view->superview(), window);
  const float halfway = view->layer()->presentationLayer()->opacity();
  EXPECT_GT(halfway, 0.2f);
  EXPECT_LT(halfway, 0.8f);
  advance(0.2);
  processEvents();
  EXPECT_EQ(view->superview(), nullptr);
}

class EDEmptyBookshelfViewGoldenTest : public shell_views_test::DeviceGoldenTest {
protected:
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
    DeviceGoldenTest::TearDown();
  }
};

TEST_P(EDEmptyBookshelfViewGoldenTest, EmptyShelf) {
  QV::testing::resetDeviceAnswers();
  QV::testing::resetGeometryScales();
  auto view = EDEmptyBookshelfView::make(isPad() ? CGRectMake(0, 0, 768, 960) : CGRectMake(0, 0, 320, 460));
  EXPECT_TRUE(matchesGolden(shell_views_test::composed(*view, 1), QStringLiteral("empty-shelf-") + GetParam(),
                            QStringLiteral("course-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDEmptyBookshelfViewGoldenTest, ::testing::Values("phone", "tablet"));

} // namespace
