#include "Shell/Controls/EDBackBarButtonItem.h"
#include "Shell/Controls/EDBorderedButton.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Controls/EDNetworkBarButtonItem.h"
#include "Shell/Controls/EDSimpleButton.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Controls/EDToolbarButton.h"
#include "Shell/Controls/UIButton+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CACompositor.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/_UIAlertWindow.h"
#include "Views/QVToolbar.h"

using namespace lumora::test;

namespace {

struct Actions : UIActionTarget {
  QStringList received;
  QString accepts = QStringLiteral("save:");
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &,
                                       const std::shared_ptr<UIEvent> &) override {
    if (action != accepts) return false;
    received << action;
    return true;
  }
};

UIViewPtr EDButtonsTest_findAlert(const UIViewPtr &view) {
  if (std::dynamic_pointer_cast<UIAlertView>(view)) return view;
  for (const auto &sub : view->subviews())
    if (auto found = EDButtonsTest_findAlert(sub)) return found;
  return nullptr;
}

bool sameColour(const UIColorPtr &a, const UIColorPtr &b) {
  CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
  return a && b && a->getRed(&r1, &g1, &b1, &a1) && b->getRed(&r2, &g2, &b2, &a2) && std::abs(r1 - r2) < 0.002 &&
         std::abs(g1 - g2) < 0.002 && std::abs(b1 - b2) < 0.002 && std::abs(a1 - a2) < 0.002;
}

} // namespace

class EDButtonsTest : public TouchWindowTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    use(GetParam());
    platform::setNetworkStatus(1);
  }
  void TearDown() override {
    platform::setNetworkStatus(1);
    QV::testing::resetDeviceAnswers();
    TouchWindowTest::TearDown();
  }
  void use(const char *device, UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait) {
    UIDeviceProfile profile = *UIDeviceProfile::builtInProfileNamed(QString::fromLatin1(device));
    profile.statusBarOrientation = orientation;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  bool pad() const { return QString::fromLatin1(GetParam()) == "tablet"; }
  std::shared_ptr<EDCellButton> row(const QString &title, unsigned int type = EDCellButtonTypePlain) {
    auto button = EDCellButton::buttonWithTitle(title, type);
    button->setFrame(CGRectMake(0, 0, 320, 44));
    window->addSubview(button);
    return button;
  }

  std::shared_ptr<Actions> actions = std::make_shared<Actions>();
};

TEST_P(EDButtonsTest, CellButtonTapsTickOnlyCheckRowsAndNeverUntick) {
  const auto check = row(QStringLiteral("Graded"), EDCellButtonTypeCheck);
  const auto plain = row(QStringLiteral("Course type"));
  plain->setFrame(CGRectMake(0, 50, 320, 44));
  check->layoutIfNeeded();
  EXPECT_TRUE(check->checkMark()->isHidden());
  UIEventGenerator input(window);
  for (int tap = 0; tap < 2; ++tap) {
    input.tapView(check);
    check->layoutIfNeeded();
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(check->checkMark()->isHidden());
  }
  // The title follows the check mark by the left margin.
  EXPECT_DOUBLE_EQ(check->titleLabel()->frame().origin.x, CGRectGetMaxX(check->checkMark()->frame()) + 12);
  input.tapView(plain);
  EXPECT_FALSE(plain->isChecked());
  EXPECT_EQ(EDCellButton::buttonWithFrame(CGRectMake(5, 5, 100, 100))->frame(), CGRectZero);
}

TEST_P(EDButtonsTest, CellButtonRightTextFallsBackToItsPlaceholder) {
  const auto button = row(QStringLiteral("Start"));
  // Kept as the forms have it: the right text is red until a colour is given.
  EXPECT_TRUE(sameColour(button->rightTitleTextColor(), UIColor::redColor()));
  const UIColorPtr placeholderColour = UIColor::lightGrayColor(), textColour = UIColor::darkGrayColor();
  button->setRightPlaceholderTextColor(placeholderColour);
  button->setRightPlaceholderText(QStringLiteral("None"));
  button->setRightTitleTextColor(textColour);
  struct Step {
    QString text;
    QString shown;
    UIColorPtr colour;
  } steps[] = {
      {QString(), "None", placeholderColour}, {"12 March", "12 March", textColour}, {"", "None", placeholderColour}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.text.toStdString());
    button->setRightTitleText(step.text);
    EXPECT_EQ(button->rightLabel()->text(), step.shown);
    EXPECT_EQ(button->rightLabel()->textColor(), step.colour);
  }
}

TEST_P(EDButtonsTest, CellButtonLaysOutHairlinesTitleChevronAndRightText) {
  const CGFloat px = 1.0 / UIDeviceProfile::current().scale;
  const auto button = row(QStringLiteral("Course type"));
  button->setBorderInsets(UIEdgeInsetsMake(0, 15, 0, 5));
  button->setIsShowCarrot(true);
  button->setRightTitleText(QStringLiteral("Semester"));
  button->layoutIfNeeded();
  EXPECT_EQ(button->topBorder()->frame(), CGRectMake(15, 0, 300, px));
  EXPECT_EQ(button->bottomBorder()->frame(), CGRectMake(15, 44 - px, 300, px));
  // The title turns black at the first layout (the forms rely on it).
  EXPECT_EQ(button->titleColorForState(UIControlStateNormal), button->titleColor());
  EXPECT_DOUBLE_EQ(button->titleLabel()->frame().origin.x, 12);
  EXPECT_DOUBLE_EQ(button->titleLabel()->frame().size.width, 141 - 12 - 2);
  const CGRect chevron = button->carrot()->frame();
  EXPECT_FALSE(button->carrot()->isHidden());
  EXPECT_DOUBLE_EQ(CGRectGetMaxX(chevron), 320 - 10);
  const CGRect label = button->rightLabel()->frame();
  EXPECT_DOUBLE_EQ(CGRectGetMaxX(label), CGRectGetMinX(chevron) - 5);

  // Left-aligned: the label at the title width and the chevron after it.
  button->setIsLabelLeftAligned(true);
  button->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(button->rightLabel()->frame().origin.x, 141);
  EXPECT_DOUBLE_EQ(button->carrot()->frame().origin.x, CGRectGetMaxX(button->rightLabel()->frame()) + 5);
  // A label whose text is aligned left starts at 141, whatever the title width.
  button->setIsLabelLeftAligned(false);
  button->setTitleLabelWidth(100);
  button->rightLabel()->setTextAlignment(NSTextAlignmentLeft);
  button->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(button->rightLabel()->frame().origin.x, 141);

  // Hidden hairlines and a custom view in place of text and chevron.
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 51, 31));
  button->setIsTopBorderHidden(true);
  button->setCustomRightView(custom);
  button->layoutIfNeeded();
  EXPECT_TRUE(button->topBorder()->isHidden());
  EXPECT_EQ(custom->superview(), button);
  EXPECT_EQ(custom->frame(), CGRectIntegral(CGRectMake(320 - 51 - 10, 6.5, 51, 31)));
  button->setCustomRightView(nullptr);
  EXPECT_EQ(custom->superview(), nullptr);
}

// Counts its layouts.
class EDButtonsTest_CountedRow : public EDCellButton {
public:
  EDButtonsTest_CountedRow() : EDCellButton(EDCellButtonTypePlain) {}
  static std::shared_ptr<EDButtonsTest_CountedRow> make() {
    auto row = std::make_shared<EDButtonsTest_CountedRow>();
    row->commonInit(QStringLiteral("Language"));
    return row;
  }
  void layoutSubviews() override {
    ++layouts;
    EDCellButton::layoutSubviews();
  }
  int layouts = 0;
};

// A drill-in row takes its title colour within its first layout: once laid out it is settled, with
// the colour on its title, and asks for no second pass.
TEST_P(EDButtonsTest, CellButtonSettlesInOneLayout) {
  auto counted = EDButtonsTest_CountedRow::make();
  counted->setFrame(CGRectMake(0, 0, 320, 44));
  counted->setIsShowCarrot(true);
  counted->setRightTitleText(QStringLiteral("English"));
  window->addSubview(counted);
  window->layoutIfNeeded();
  EXPECT_EQ(counted->layouts, 1);
  EXPECT_TRUE(sameColour(counted->titleLabel()->textColor(), counted->titleColor()));
  window->layoutIfNeeded();
  EXPECT_EQ(counted->layouts, 1) << "nothing left to lay out";
}

TEST_P(EDButtonsTest, BareCellButtonKeepsTheBaseTitlePlacement) {
  const auto bare = row(QStringLiteral("Instructor"));
  auto base = std::make_shared<UIButton>(UIButtonTypeCustom, CGRectMake(0, 0, 320, 44));
  base->setTitleForState(QStringLiteral("Instructor"), UIControlStateNormal);
  base->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  window->addSubview(base);
  bare->layoutIfNeeded();
  base->layoutIfNeeded();
  EXPECT_EQ(bare->titleLabel()->frame(), base->titleLabel()->frame());
  // Not laid out by the row: the title keeps the key colour.
  EXPECT_EQ(bare->titleColorForState(UIControlStateNormal), EDThemeNotebook::sharedTheme()->keyColor());
}

TEST_P(EDButtonsTest, NetworkItemActsOnlineAndReportsOffline) {
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  window->addSubview(toolbar);
  window->makeKeyAndVisible();
  NSLocalizedStringSetMainTableForTesting({});
  struct Case {
    const char *name;
    int status;
    bool handler;
    QString accepts;
    QStringList actions;
    int handled;
    bool alert;
  } cases[] = {
      {"online", 1, false, "save:", {"save:"}, 0, false},
      {"online over cellular", 2, true, "save:", {"save:"}, 0, false},
      {"online, target without the action", 1, false, "other:", {}, 0, false},
      {"offline with a handler", 0, true, "save:", {}, 1, false},
      {"offline without one", 0, false, "save:", {}, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    platform::setNetworkStatus(c.status);
    actions->received.clear();
    actions->accepts = c.accepts;
    int handled = 0;
    const auto item = EDNetworkBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemSave, actions, "save:");
    EXPECT_EQ(item->defaultTarget(), actions);
    EXPECT_EQ(item->defaultSelector(), QStringLiteral("save:"));
    EXPECT_EQ(item->style(), UIBarButtonItemStyleDone);
    if (c.handler) item->setNetworkUnavailableHandler([&] { ++handled; });
    toolbar->setItems({item});
    toolbar->layoutIfNeeded();
    UIEventGenerator(window).tapView(item->view());
    EXPECT_EQ(actions->received, c.actions);
    EXPECT_EQ(handled, c.handled);
    const auto alertWindow = _UIAlertWindow::current();
    ASSERT_EQ(alertWindow != nullptr, c.alert);
    if (alertWindow) {
      const auto alert = std::dynamic_pointer_cast<UIAlertView>(EDButtonsTest_findAlert(alertWindow));
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title(), QStringLiteral("No Internet Connection"));
      EXPECT_FALSE(alert->message().isEmpty());
      EXPECT_NE(alert->message(), QStringLiteral("REACHABILITY_ERROR_BODY"));
      EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("OK"));
      EXPECT_EQ(alert->numberOfButtons(), 1);
      UIEventGenerator(alertWindow).tapView(alert->buttonViewAtIndex(0));
      advance(1);
      EXPECT_EQ(_UIAlertWindow::current(), nullptr);
    }
  }
}

TEST_P(EDButtonsTest, ToggleItemShowsTheTitleOfEachStateThatHasOne) {
  auto item = std::make_shared<EDToggleBarButtonItem>(QStringLiteral("Select"), UIBarButtonItemStyleBordered, actions,
                                                      QStringLiteral("toggle:"));
  item->setTitleForToggleState(QStringLiteral("Select"), 0);
  item->setTitleForToggleState(QStringLiteral("Cancel"), 1);
  item->setTitleForToggleState(QString(), 2);
  EXPECT_EQ(item->title(), QStringLiteral("Select"));
  const struct {
    unsigned int state;
    const char *title;
  } steps[] = {{1, "Cancel"}, {0, "Select"}, {1, "Cancel"}, {2, "Cancel"}, {7, "Cancel"}, {0, "Select"}};
  for (const auto &step : steps) {
    item->setToggleState(step.state);
    EXPECT_EQ(item->toggleState(), step.state);
    EXPECT_EQ(item->title(), QString::fromLatin1(step.title)) << step.state;
  }
  EXPECT_EQ(item->titlesForState().size(), 2);
}

TEST_P(EDButtonsTest, BorderedButtonRemakesItsHairlinesAtEachLayout) {
  auto button = EDBorderedButton::buttonWithFrame(CGRectMake(0, 0, 200, 44));
  window->addSubview(button);
  button->layoutIfNeeded();
  const CGFloat d = -1.0 / UIDeviceProfile::current().scale;
  const UIViewPtr top = button->topBorder();
  EXPECT_EQ(top->frame(), CGRectMake(0, d, 200, 1));
  EXPECT_EQ(button->bottomBorder()->frame(), CGRectMake(0, 44 + (pad() ? d : 0), 200, 1));
  button->setFrame(CGRectMake(0, 0, 250, 44));
  button->layoutIfNeeded();
  EXPECT_EQ(top->superview(), nullptr);
  EXPECT_EQ(button->topBorder()->frame().size.width, 250);
  EXPECT_EQ(button->topBorder()->superview(), button);
  EXPECT_TRUE(button->backgroundImageForState(UIControlStateHighlighted));
}

TEST_P(EDButtonsTest, ForwardChevronFollowsTheTitleAndInsetsWidenTheTapArea) {
  const auto button = ED::buttonWithForwardChevronAndTitle(QStringLiteral("Details"), UIFont::systemFontOfSize(15));
  EXPECT_EQ(button->buttonType(), UIButtonTypeSystem);
  const UIImagePtr chevron = button->imageForState(UIControlStateNormal);
  ASSERT_TRUE(chevron);
  EXPECT_EQ(chevron->renderingMode(), UIImageRenderingModeAlwaysOriginal);
  EXPECT_EQ(button->titleEdgeInsets(), UIEdgeInsetsMake(0, -chevron->size().width, 0, chevron->size().width + 7));
  EXPECT_GT(button->imageEdgeInsets().left, 7);

  auto plain = UIButton::buttonWithType(UIButtonTypeSystem);
  plain->setFrame(CGRectMake(10.5, 10, 30, 20));
  ED::adjustFrameWithUniformInset(plain, 8);
  EXPECT_EQ(plain->frame(), CGRectIntegral(CGRectMake(2.5, 2, 46, 36)));
  EXPECT_EQ(plain->contentEdgeInsets(), UIEdgeInsetsMake(8, 8, 8, 8));
}

TEST_P(EDButtonsTest, ToolbarButtonShrinksInTheMiniBar) {
  const auto t = EDThemeNotebook::sharedTheme();
  auto button = std::make_shared<EDToolbarButton>(UIButtonTypeCustom, CGRectMake(4, 7, 60, 30));
  button->QVToolbarUpdateForMiniBarState(true);
  EXPECT_EQ(button->frame(), CGRectMake(4, 7, 60, 23));
  EXPECT_EQ(button->state() & UIControlStateApplication, UIControlStateApplication);
  button->setHighlighted(true);
  EXPECT_EQ(button->state(), UIControlStateApplication | UIControlStateHighlighted);
  button->setHighlighted(false);
  button->QVToolbarUpdateForMiniBarState(false);
  EXPECT_EQ(button->frame(), CGRectMake(4, 7, 60, 30));
  EXPECT_EQ(button->state(), UIControlStateNormal);

  // On a phone in landscape the kit toolbar puts it in the mini state and its mini image shows.
  use(GetParam(), UIInterfaceOrientationLandscapeRight);
  auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, 480, 32));
  window->addSubview(toolbar);
  t->stylizeToolbarButton(button);
  toolbar->setLeftItems({std::make_shared<UIBarButtonItem>(button)});
  toolbar->layoutIfNeeded();
  // The bar tells the views it holds at its next layout (as after a rotation).
  toolbar->setNeedsLayout();
  toolbar->layoutIfNeeded();
  EXPECT_EQ(button->inMiniBar(), !pad());
  EXPECT_EQ(button->frame().size.height, pad() ? 30 : 23);
}

TEST_P(EDButtonsTest, SimpleButtonTemplatesItsImagesAndWashesWhenSelected) {
  const UIImagePtr glyph = UIImage::imageNamed(QStringLiteral("glyph_listview"));
  const UIImagePtr own = UIImage::imageNamed(QStringLiteral("glyph_calendarview"));
  auto button = std::make_shared<EDSimpleButton>(CGRectMake(0, 0, 40, 30));
  button->setImageForState(glyph, UIControlStateNormal);
  EXPECT_EQ(button->imageForState(UIControlStateNormal)->renderingMode(), UIImageRenderingModeAlwaysTemplate);
  ASSERT_TRUE(button->imageForState(UIControlStateHighlighted));
  EXPECT_NE(button->imageForState(UIControlStateHighlighted), button->imageForState(UIControlStateNormal));

  auto ownHighlight = std::make_shared<EDSimpleButton>(CGRectMake(0, 0, 40, 30));
  ownHighlight->setImageForState(own, UIControlStateHighlighted);
  ownHighlight->setImageForState(glyph, UIControlStateNormal);
  EXPECT_EQ(ownHighlight->imageForState(UIControlStateHighlighted), own);

  EXPECT_EQ(button->sizeThatFits(CGSizeMake(10, 20)), CGSizeMake(15, 25));
  EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 4);
  const UIColorPtr tint = button->tintedColor();
  EXPECT_TRUE(sameColour(button->selectedColor(), tint->colorWithAlphaComponent(0.12)));

  button->setSelected(true);
  EXPECT_TRUE(button->isSelected());
  EXPECT_EQ(button->state() & UIControlStateSelected, 0u);
  EXPECT_EQ(button->backgroundColor(), button->selectedColor());
  // Another tint washes in that tint.
  button->setTintColor(UIColor::redColor());
  EXPECT_TRUE(sameColour(button->backgroundColor(), UIColor::redColor()->colorWithAlphaComponent(0.12)));
  button->setSelected(false);
  // Back to the background it had before (none).
  EXPECT_FALSE(button->backgroundColor());
}

TEST_P(EDButtonsTest, BackItemGreysAndFadesWhileDisabled) {
  auto item = std::make_shared<EDBackBarButtonItem>(QStringLiteral("Courses"), actions, QStringLiteral("back:"));
  const UIButtonPtr button = item->backButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(item->customView()->subviews().front(), button);
  EXPECT_EQ(item->customView()->bounds().origin, CGPointMake(10, 0));
  EXPECT_FALSE(button->adjustsImageWhenDisabled());
  item->setEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_NEAR(button->alpha(), 0.45, 1e-6);
  EXPECT_TRUE(sameColour(button->tintColor(), UIColor::grayColor()));
  item->setEnabled(true);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_DOUBLE_EQ(button->alpha(), 1);
  EXPECT_EQ(button->tintColor(), EDThemeNotebook::sharedTheme()->keyColor());
}

TEST_P(EDButtonsTest, ButtonsGolden) {
  const CGFloat width = pad() ? 540 : 375;
  auto canvas = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 420));
  canvas->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  canvas->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  CGFloat y = 10;
  const auto place = [&](const UIViewPtr &view, CGFloat height) {
    view->setFrame(CGRectMake(0, y, width, height));
    canvas->addSubview(view);
    y += height + 8;
  };
  // Cell button variants.
  auto plain = EDCellButton::buttonWithTitle(QStringLiteral("Course type"));
  plain->setIsShowCarrot(true);
  plain->setRightTitleText(QStringLiteral("Semester"));
  place(plain, 44);
  auto placeholder = EDCellButton::buttonWithTitle(QStringLiteral("Start date"));
  placeholder->setRightPlaceholderTextColor(UIColor::lightGrayColor());
  placeholder->setRightPlaceholderText(QStringLiteral("None"));
  placeholder->setIsShowCarrot(true);
  placeholder->setIsLabelLeftAligned(true);
  place(placeholder, 44);
  auto check = EDCellButton::buttonWithTitle(QStringLiteral("Graded"), EDCellButtonTypeCheck);
  check->setIsChecked(true);
  check->setBorderInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  check->setRightTitleText(QStringLiteral("Yes"));
  place(check, 44);
  auto custom = EDCellButton::buttonWithTitle(QStringLiteral("Visible"));
  auto swatch = std::make_shared<UIView>(CGRectMake(0, 0, 51, 31));
  swatch->setBackgroundColor(EDThemeNotebook::sharedTheme()->orangeKeyColor());
  custom->setCustomRightView(swatch);
  custom->setIsBottomBorderHidden(true);
  place(custom, 44);
  // Bordered, toolbar and simple buttons.
  auto bordered = EDBorderedButton::buttonWithFrame();
  bordered->setTitleForState(QStringLiteral("Mark All as Read"), UIControlStateNormal);
  bordered->setBackgroundColor(UIColor::whiteColor());
  place(bordered, 44);
  auto pressedBordered = EDBorderedButton::buttonWithFrame();
  pressedBordered->setTitleForState(QStringLiteral("Mark All as Unread"), UIControlStateNormal);
  pressedBordered->setHighlighted(true);
  place(pressedBordered, 44);
  auto row = std::make_shared<UIView>();
  place(row, 40);
  // The idiom's own theme: the shared one keeps the idiom of whichever test made it first.
  const auto t = std::make_shared<EDThemeNotebook>();
  CGFloat x = 10;
  for (const bool mini : {false, true}) {
    auto toolbarButton = std::make_shared<EDToolbarButton>(UIButtonTypeCustom, CGRectMake(x, 5, 70, 30));
    toolbarButton->setTitleForState(mini ? QStringLiteral("Mini") : QStringLiteral("Sort"), UIControlStateNormal);
    t->stylizeToolbarButton(toolbarButton);
    toolbarButton->QVToolbarUpdateForMiniBarState(mini);
    row->addSubview(toolbarButton);
    x += 80;
  }
  auto chevron = ED::buttonWithForwardChevronAndTitle(QStringLiteral("Details"), UIFont::systemFontOfSize(15));
  chevron->setFrame({CGPointMake(x, 8), chevron->frame().size});
  row->addSubview(chevron);
  auto simpleRow = std::make_shared<UIView>();
  place(simpleRow, 40);
  x = 10;
  for (const char *name : {"glyph_listview", "glyph_calendarview"}) {
    auto simple = std::make_shared<EDSimpleButton>(CGRectMake(x, 4, 36, 28));
    simple->setImageForState(UIImage::imageNamed(QString::fromLatin1(name)), UIControlStateNormal);
    simple->setSelected(x == 10);
    simpleRow->addSubview(simple);
    x += 44;
  }
  canvas->layoutIfNeeded();
  advance(1); // the selection's wash
  canvas->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*canvas->layer(), canvas->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("buttons-") + GetParam(), QStringLiteral("shell/controls")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDButtonsTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
