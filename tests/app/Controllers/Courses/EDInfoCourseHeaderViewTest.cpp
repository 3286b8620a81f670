#include "LumoraTest.h"
#include "TestImages.h"

#include "Controllers/Courses/EDInfoCourseHeaderView.h"

#include "Device/QVDevice.h"

#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

using namespace lumora::test;

class EDInfoCourseHeaderViewTest : public LumoraTest {
protected:
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void switchTo(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
  }
};

// The text column starts after the cover and the gap, within the insets; a short text gives the
// cover's height plus the insets; a long title wraps to its line limit and the height follows.
TEST_F(EDInfoCourseHeaderViewTest, TheHeaderMeasuresAndPlacesItsColumn) {
  switchTo(QStringLiteral("phone-small"));
  auto header = EDInfoCourseHeaderView::make(CGRectMake(0, 0, 320, 100));
  header->setContentInsets({10, 15, 10, 15});
  header->setCourseTitle(QStringLiteral("Optics"));
  header->setCourseShortName(QStringLiteral("OPT101"));
  header->setInstitutionName(QStringLiteral("Lumora Institute"));
  EXPECT_EQ(header->sizeThatFits({320, 0}), CGSizeMake(320, 83 + 20));
  header->setFrame(CGRectMake(0, 0, 320, 103));
  header->layoutSubviews();
  EXPECT_EQ(header->courseCoverArtView()->frame(), CGRectMake(15, 10, 83, 83));
  EXPECT_EQ(header->courseTitleLabel()->frame().origin.x, 106);
  EXPECT_EQ(header->courseTitleLabel()->frame().size.width, 199);
  EXPECT_EQ(header->shortNameLabel()->frame().origin.y, CGRectGetMaxY(header->courseTitleLabel()->frame()) + 4);
  EXPECT_EQ(header->institutionLabel()->frame().origin.y, CGRectGetMaxY(header->shortNameLabel()->frame()) + 2);
  EXPECT_EQ(header->bottomSeparator()->frame().origin.x, 15);
  EXPECT_EQ(header->bottomSeparator()->frame().size.width, 305);
  EXPECT_EQ(CGRectGetMaxY(header->bottomSeparator()->frame()), 103);

  const QString longTitle = QStringLiteral("An Introduction to the Optics of Lenses, Mirrors, Prisms, Fibres and the Instruments "
                                           "Built from Them, with Laboratory Practice and Worked Problems");
  header->setCourseTitle(longTitle);
  // The title's own paragraph style sets its line height, not the label's font.
  const auto style = header->courseTitleLabel()
                         ->attributedText()
                         ->attributeAtIndex(NSParagraphStyleAttributeName, 0)
                         .value<NSParagraphStylePtr>();
  ASSERT_TRUE(style);
  const CGFloat line = style->maximumLineHeight();
  EXPECT_EQ(line, 22);
  const CGFloat four = header->sizeThatFits({320, 0}).height;
  header->setTitleMaxLineCount(2);
  const CGFloat two = header->sizeThatFits({320, 0}).height;
  EXPECT_GT(four, two);
  EXPECT_GT(four, 103);
  header->layoutSubviews();
  EXPECT_LE(header->courseTitleLabel()->frame().size.height, std::ceil(2 * line) + 1);
  header->setCourseTitle(QString());
  EXPECT_TRUE(header->courseTitleLabel()->text().isEmpty());
}

// The cover and gap per device, and a scale-1 pad redraws the picture at the cover's size.
TEST_F(EDInfoCourseHeaderViewTest, CoverSizesAndRedrawByScreen) {
  struct Case {
    const char *device;
    CGFloat cover, gap;
  };
  for (const Case &c : {Case{"tablet", 140, 15}, Case{"phone-large", 120, 10}, Case{"phone", 83, 8}}) {
    SCOPED_TRACE(c.device);
    switchTo(QString::fromLatin1(c.device));
    EXPECT_EQ(EDInfoCourseHeaderView::coverSize(), CGSizeMake(c.cover, c.cover));
    EXPECT_EQ(EDInfoCourseHeaderView::textGap(), c.gap);
  }
  const auto picture = UIImage::imageWithData(solidPNG(300, 200, Qt::blue));
  switchTo(QStringLiteral("tablet"));
  auto sharp = EDInfoCourseHeaderView::make(CGRectMake(0, 0, 600, 200));
  sharp->setCourseImage(picture);
  EXPECT_EQ(sharp->courseCoverArtView()->image(), picture);

  auto profile = *UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet"));
  profile.scale = 1;
  useProfile(profile);
  QV::testing::resetDeviceAnswers();
  auto plain = EDInfoCourseHeaderView::make(CGRectMake(0, 0, 600, 200));
  plain->setCourseImage(picture);
  ASSERT_TRUE(plain->courseCoverArtView()->image());
  EXPECT_NE(plain->courseCoverArtView()->image(), picture);
  EXPECT_EQ(plain->courseCoverArtView()->image()->size().width, 140);
  EXPECT_LE(plain->courseCoverArtView()->image()->size().height, 140);
}
