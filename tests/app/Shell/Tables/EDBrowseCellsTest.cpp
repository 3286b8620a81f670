#include "LumoraTest.h"

#include "Shell/Tables/EDBrowseTableViewCell.h"
#include "Shell/Tables/EDCellSimpleBubble.h"
#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Shell/Tables/EDGroupedSectionHeaderView.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "UIKit/UIScreen.h"

#include <cmath>

using namespace lumora::test;

namespace {

EDTableCellDataPtr data(const QString &title, const QString &count, const QVariantMap &metadata = {}) {
  return EDTableCellData::cellDataWithTitleDetailTextMetadata(title, count, metadata);
}

template <class Cell> std::shared_ptr<Cell> laidOut(const EDTableCellDataPtr &d, CGFloat width = 320) {
  auto cell = EDTableViewCell::make<Cell>(UITableViewCellStyleDefault, QString());
  cell->setFrame(CGRectMake(0, 0, width, 44));
  cell->setData(d);
  cell->layoutIfNeeded();
  return cell;
}

} // namespace

class EDBrowseCellsTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
};

// The icon row: the title starts at the left margin (default 15, or the metadata's), after the
// icon and 20 points when there is one; the count sits 10 from the right edge; the separator
// starts under the title; the theme's fonts and colours.
TEST_P(EDBrowseCellsTest, SimpleIconStartsTheTitleAfterMarginAndIcon) {
  struct Case {
    QVariantMap metadata;
    bool icon;
    CGFloat margin;
  };
  const Case cases[] = {{{}, false, 15},
                        {{{"leftMargin", 40}}, false, 40},
                        {{{"leftMargin", 40}, {"iconName", "chevron_back"}}, true, 40}};
  for (const Case &c : cases) {
    auto cell = laidOut<EDCellSimpleIcon>(data("Overview", "4", c.metadata));
    EXPECT_EQ(bool(cell->imageView()->image()), c.icon);
    EXPECT_EQ(cell->leftMargin(), c.margin);
    const CGFloat x = c.margin + (c.icon ? cell->imageView()->frame().size.width + 20 : 0);
    EXPECT_EQ(cell->titleLabel()->frame().origin.x, x);
    EXPECT_EQ(cell->titleLabel()->text(), "Overview");
    EXPECT_EQ(cell->countLabel()->text(), "4");
    const CGRect count = cell->countLabel()->frame();
    EXPECT_EQ(CGRectGetMaxX(count), 320 - 10);
    EXPECT_EQ(cell->titleLabel()->frame().size.width, count.origin.x - 20);
    EXPECT_EQ(cell->customSeparatorView()->frame().origin.x, x);
  }
  auto cell = laidOut<EDCellSimpleIcon>(data("Overview", "4"));
  const auto theme = EDThemeNotebook::sharedTheme();
  EXPECT_EQ(cell->titleLabel()->font()->pointSize(), theme->textLabelFont()->pointSize());
  EXPECT_TRUE(cell->countLabel()->textColor()->isEqual(theme->countLabelColor()));
  EXPECT_EQ(cell->imageView()->alpha(), 1);
  EXPECT_EQ(cell->imageView()->contentMode(), UIViewContentModeCenter);
}

// The sidebar row: a count at the right margin (10 on the pad, 5 on the phone) with the title up
// to 10 before it; without a count the title runs to the right margin; an icon moves the text and
// the separator after it.
TEST_P(EDBrowseCellsTest, BrowseCellTitleRunsToCountOrMargin) {
  const CGFloat right = QVDeviceIsPadIdiom() ? 10 : 5;
  auto counted = EDTableViewCell::make<EDBrowseTableViewCell>();
  EXPECT_EQ(counted->cellRightMargin(), right);
  counted->setFrame(CGRectMake(0, 0, 320, 44));
  counted->titleLabel()->setText(QStringLiteral("Recent Posts"));
  counted->countLabel()->setText(QStringLiteral("12"));
  counted->layoutIfNeeded();
  const CGRect count = counted->countLabel()->frame();
  EXPECT_EQ(CGRectGetMaxX(count), 320 - right);
  EXPECT_EQ(counted->titleLabel()->frame().origin.x, 15);
  EXPECT_EQ(counted->titleLabel()->frame().size.width, std::floor(count.origin.x - 10 - 15));

  counted->countLabel()->setText(QString());
  counted->iconImageView()->setImage(UIImage::imageNamed(QStringLiteral("chevron_back")));
  counted->setNeedsLayout();
  counted->layoutIfNeeded();
  ASSERT_TRUE(counted->iconImageView()->image());
  const CGFloat start = 15 + counted->iconImageView()->image()->size().width + 10;
  EXPECT_EQ(counted->titleLabel()->frame().origin.x, start);
  EXPECT_EQ(counted->titleLabel()->frame().size.width, std::floor(320 - right - start));
  EXPECT_EQ(counted->customSeparatorView()->frame().origin.x, start);
  EXPECT_EQ(counted->iconImageView()->frame().origin.x, 15);
}

// The bubble row hides the bubble for a zero, empty or non-numeric count.
TEST_P(EDBrowseCellsTest, BubbleHidesForZero) {
  struct Case {
    const char *count;
    bool hidden;
  };
  for (const Case &c : {Case{"0", true}, Case{"", true}, Case{"none", true}, Case{"3", false}, Case{"12 new", false}}) {
    auto cell = laidOut<EDCellSimpleBubble>(data("Announcements", QString::fromLatin1(c.count)));
    EXPECT_EQ(cell->countLabel()->isHidden(), c.hidden) << c.count;
    EXPECT_EQ(cell->titleLabel()->text(), "Announcements");
  }
  auto cell = laidOut<EDCellSimpleBubble>(data("Announcements", "12"));
  const CGRect bubble = cell->countLabel()->frame();
  EXPECT_EQ(bubble.size.width, cell->countLabel()->labelView()->bounds().size.width + 15);
  EXPECT_EQ(CGRectGetMaxX(bubble), 320 - 15);
  EXPECT_EQ(cell->titleLabel()->frame().size.width, bubble.origin.x - 10);
  EXPECT_EQ(cell->titleLabel()->frame().origin.x,
            QVDeviceIsPadIdiom() ? 15 : CGRectGetMaxX(cell->imageView()->frame()) + 15);
}

// The plain header cuts a long label to the room between xOffset and rightPadding and keeps a
// short one's fitted width; the dividers stay at the top and the bottom.
TEST_P(EDBrowseCellsTest, SectionHeaderCutsItsLabelToTheRoom) {
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, 200, 24));
  header->setXOffset(12);
  header->setRightPadding(8);
  struct Case {
    const char *text;
    bool cut;
  };
  for (const Case &c :
       {Case{"Week 3", false}, Case{"Introduction to the assignments of the third week of the term", true}}) {
    header->label()->setText(QString::fromLatin1(c.text));
    header->setNeedsLayout();
    header->layoutIfNeeded();
    const CGSize fitted = header->label()->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
    const CGRect frame = header->label()->frame();
    EXPECT_EQ(frame.origin.x, 12);
    EXPECT_EQ(frame.size.width, c.cut ? 200 - 12 - 8 : fitted.width) << c.text;
    EXPECT_EQ(frame.origin.y, std::round((24 - frame.size.height) * 0.5));
  }
  header->setFrame(CGRectMake(0, 0, 200, 30));
  header->layoutIfNeeded();
  const CGFloat pixel = 1 / UIScreen::mainScreen()->scale();
  EXPECT_EQ(header->topDivider()->frame(), CGRectMake(0, 0, 200, pixel));
  EXPECT_EQ(header->bottomDivider()->frame(), CGRectMake(0, 30 - pixel, 200, pixel));

  auto grouped = EDGroupedSectionHeaderView::make(CGRectMake(0, 0, 300, 44));
  grouped->label()->setText(QStringLiteral("Reason"));
  grouped->layoutIfNeeded();
  EXPECT_EQ(grouped->label()->frame().origin, CGPointMake(30, 15));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDBrowseCellsTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
