#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Shell/Tables/EDBrowseTableViewCell.h"
#include "Shell/Tables/EDCellSimpleBubble.h"
#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Shell/Tables/EDDetailCell.h"
#include "Shell/Tables/EDGroupedSectionHeaderView.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTextFieldCell.h"
#include "Shell/Tables/EDTextViewCell.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class PlayingCell : public EDTableViewCell {
public:
  using EDTableViewCell::EDTableViewCell;
  bool isPlaying() const override { return true; }
};

} // namespace

class EDTableCellsGoldenTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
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
  void place(const UIViewPtr &view, CGFloat height) {
    view->setFrame(CGRectMake(0, y, width, height));
    window->addSubview(view);
    y += height + 6;
  }
  CGFloat width = 0, y = 6;
  UIWindowPtr window;
};

// Base cells (plain, selected, playing, with a separator margin), the plain and grouped section
// headers, the form rows and the three browse rows on one sheet.
TEST_P(EDTableCellsGoldenTest, CellsSheetGolden) {
  const bool pad = QString::fromLatin1(GetParam()) == QStringLiteral("tablet");
  width = pad ? 540 : 375;
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 760));
  window->setBackgroundColor(UIColor::whiteColor());

  auto plain = EDTableViewCell::make(UITableViewCellStyleValue1, QString());
  plain->setData(EDTableCellData::cellDataWithTitleDetailTextMetadata("Course overview", "3 pages", {}));
  place(plain, 44);
  auto selected = EDTableViewCell::make(UITableViewCellStyleValue1, QString());
  selected->setData(EDTableCellData::cellDataWithTitleDetailTextMetadata("Selected row", "7", {}));
  selected->setCustomSeparatorLeftMargin(15);
  selected->setSelected(true);
  place(selected, 44);
  auto playing = EDTableViewCell::make<PlayingCell>(UITableViewCellStyleValue1, QString());
  playing->setData(EDTableCellData::cellDataWithTitleDetailTextMetadata("      Lecture 4 (audio)", "52:10", {}));
  playing->layoutIfNeeded();
  playing->contentView()->addSubview(playing->nowPlayingIcon());
  playing->nowPlayingIcon()->setHidden(false);
  place(playing, 44);

  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, width, 24));
  header->setXOffset(15);
  header->label()->setText(QStringLiteral("Week of 3 March"));
  place(header, 24);
  auto grouped = EDGroupedSectionHeaderView::make(CGRectMake(0, 0, width, 44));
  grouped->label()->setText(QStringLiteral("Reason"));
  place(grouped, 44);

  auto detail = EDTitleCell::make<EDDetailCell>();
  detail->titleLabel()->setText(QStringLiteral("Reason"));
  detail->setPlaceholderText(QStringLiteral("Choose"));
  place(detail, 44);
  auto chosen = EDTitleCell::make<EDDetailCell>();
  chosen->titleLabel()->setText(QStringLiteral("Reason"));
  chosen->setText(QStringLiteral("Offensive content"));
  place(chosen, 44);
  auto field = EDTitleCell::make<EDTextFieldCell>();
  field->titleLabel()->setText(QStringLiteral("E-mail"));
  field->setPlaceholderText(QStringLiteral("you@example.test"));
  place(field, 44);
  auto text = EDTitleCell::make<EDTextViewCell>();
  text->titleLabel()->setText(QStringLiteral("Comments"));
  text->setPlaceholderText(QStringLiteral("Tell us more"));
  place(text, 120);
  auto typed = EDTitleCell::make<EDTextViewCell>();
  typed->titleLabel()->setText(QStringLiteral("Comments"));
  typed->setText(QStringLiteral("The second video has no sound after minute three."));
  place(typed, 80);

  auto icon = EDTableViewCell::make<EDCellSimpleIcon>(UITableViewCellStyleDefault, QString());
  icon->setData(
      EDTableCellData::cellDataWithTitleDetailTextMetadata("Documents", "12", {{"iconName", "chevron_back"}}));
  place(icon, 44);
  auto browse = EDTableViewCell::make<EDBrowseTableViewCell>();
  browse->titleLabel()->setText(QStringLiteral("Recent Posts"));
  browse->countLabel()->setText(QStringLiteral("5"));
  place(browse, 44);
  auto bubble = EDTableViewCell::make<EDCellSimpleBubble>(UITableViewCellStyleDefault, QString());
  bubble->setData(EDTableCellData::cellDataWithTitleDetailTextMetadata("Announcements", "3", {}));
  place(bubble, 44);

  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("table-cells-") + GetParam(), QStringLiteral("shell/tables")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDTableCellsGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
