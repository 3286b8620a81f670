// The Materials tab's filter rows: the info button only on the feed row while online, kept 8
// points left of the count whatever its width; the selection image only while selected; the
// info tap told to the delegate.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Materials/EDFilterTableCell.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"

using namespace lumora::test;

namespace {

class EDFilterTableCellTest_Taps : public EDFilterTableCellDelegate {
public:
  void didTapInfoButtonFromCell(const UIButtonPtr &, const std::shared_ptr<EDFilterTableCell> &cell) override {
    cells.push_back(cell);
  }
  std::vector<std::shared_ptr<EDFilterTableCell>> cells;
};

class EDFilterTableCellTest : public TouchWindowTest {
protected:
  std::shared_ptr<EDFilterTableCell> row(const QString &title, const QString &count, bool rss, bool offline,
                                         CGFloat y = 0) {
    auto cell = std::make_shared<EDFilterTableCell>(UITableViewCellStyleDefault, EDFilterTableCell::kReuseIdentifier);
    cell->setFrame(CGRectMake(0, y, 320, 44));
    cell->setIsRSS(rss);
    cell->setIsOffline(offline);
    cell->title()->setText(title);
    cell->countLabel()->setText(count);
    cell->iconImageView()->setImage(UIImage::imageWithData(solidPNG(24, 24, Qt::black)));
    cell->selectionImageView()->setImage(UIImage::imageWithData(solidPNG(44, 44, QColor(230, 230, 230))));
    window->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  LaunchedScreens screens;
};

} // namespace

TEST_F(EDFilterTableCellTest, InfoButtonOnlyOnTheFeedRowWhileOnline) {
  const struct {
    const char *name;
    bool rss, offline, info;
  } cases[] = {
      {"a kind", false, false, false}, {"a kind, offline", false, true, false},
      {"feeds", true, false, true},    {"feeds, offline", true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto cell = row(QStringLiteral("Books"), QStringLiteral("7"), c.rss, c.offline);
    EXPECT_EQ(!cell->infoButton()->isHidden(), c.info);
    EXPECT_EQ(cell->iconImageView()->frame(), CGRectMake(10, 0, 44, 44));
    EXPECT_EQ(cell->title()->frame().origin, CGPointMake(64, 11));
    EXPECT_EQ(CGRectGetMaxX(cell->countLabel()->frame()), 310);
    EXPECT_TRUE(cell->selectionImageView()->isHidden());
    EXPECT_EQ(cell->selectionImageView()->frame().origin.x, 320 - 44);
  }

  // The button follows a wider count, 8 points away; a reused feed row as a kind row hides it.
  for (const char *count : {"7", "128"}) {
    const auto cell = row(QStringLiteral("Feed Materials"), QString::fromLatin1(count), true, false);
    EXPECT_LE(cell->countLabel()->frame().origin.x - CGRectGetMaxX(cell->infoButton()->frame()), 8);
    EXPECT_GT(cell->countLabel()->frame().origin.x - CGRectGetMaxX(cell->infoButton()->frame()), 7);
    cell->setIsRSS(false);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->infoButton()->isHidden());
  }

  const auto selected = row(QStringLiteral("Videos"), QStringLiteral("3"), false, false);
  selected->setSelected(true);
  selected->setNeedsLayout();
  selected->layoutIfNeeded();
  EXPECT_FALSE(selected->selectionImageView()->isHidden());
}

TEST_F(EDFilterTableCellTest, InfoTapGoesToTheDelegate) {
  window->makeKeyAndVisible();
  const auto cell = row(QStringLiteral("Feed Materials"), QStringLiteral("2"), true, false);
  UIEventGenerator(window).tapView(cell->infoButton());
  auto taps = std::make_shared<EDFilterTableCellTest_Taps>();
  cell->setDelegate(taps);
  UIEventGenerator(window).tapView(cell->infoButton());
  ASSERT_EQ(taps->cells.size(), 1u);
  EXPECT_EQ(taps->cells[0], cell);

  row(QStringLiteral("Books"), QStringLiteral("12"), false, false, 44);
  const auto chosen = row(QStringLiteral("Videos"), QStringLiteral("128"), false, false, 88);
  chosen->setSelected(true);
  chosen->setNeedsLayout();
  chosen->layoutIfNeeded();
  row(QStringLiteral("Feed Materials"), QStringLiteral("5"), true, true, 132);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("filter-rows"), QStringLiteral("teacher")));
}
