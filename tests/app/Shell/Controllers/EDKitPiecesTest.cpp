#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "FakeStoreAccounts.h"
#include "TestImages.h"
#include "QuartzCore/CACompositor.h"
#include "Shell/Controllers/EDDeletePopoverController.h"
#include "Shell/Controllers/KSAccountStore+SPI_KSAccountStore.h"
#include "Shell/Controllers/LMRViewUtils.h"
#include "Shell/Controllers/NSNumber+RomanNumerals.h"
#include "Shell/Controllers/NSParagraphStyle+SPI_NSParagraphStyle.h"
#include "Shell/Controllers/UIActionSheet+TeacherAdditions.h"
#include "Shell/Controllers/UIImage+SPI_UIImage.h"
#include "Shell/Controllers/UIImagePickerController+SPI_UIImagePickerController.h"
#include "Shell/Controllers/UIWebView+SPI_UIWebView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"
#include "UIKit/_UIAlertWindow.h"

#include <array>

using namespace lumora::test;

namespace {

class Taps : public UIResponder {
public:
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    actions.append(action);
    return true;
  }
  QStringList actions;
};

class EDKitPiecesTest : public TouchWindowTest {
protected:
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "a sheet was left up";
    TouchWindowTest::TearDown();
  }
  // A device and a key window with a root controller filling it.
  void showMain(const char *device) {
    useDevice(QString::fromLatin1(device));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  UIViewControllerPtr root;
};

} // namespace

// The one red button covers the whole 270 x 45 content and sends its action when tapped.
TEST_F(EDKitPiecesTest, DeletePopoverSendsItsActionFromOneFullSizeButton) {
  showMain("tablet");
  const auto target = std::make_shared<Taps>();
  const auto popover =
      std::make_shared<EDDeletePopoverController>(target, QStringLiteral("deletePage:"), QStringLiteral("Delete Page"));
  const UIViewPtr content = popover->deleteViewController()->view();
  EXPECT_EQ(popover->contentViewController(), popover->deleteViewController());
  EXPECT_EQ(popover->popoverContentSize(), CGSizeMake(270, 45));
  EXPECT_EQ(popover->deleteViewController()->preferredContentSize(), CGSizeMake(270, 45));
  EXPECT_EQ(popover->deleteButton()->frame(), CGRectMake(0, 0, 270, 45));
  EXPECT_EQ(content->subviews().back(), popover->deleteButton());
  EXPECT_EQ(popover->deleteButton()->titleForState(UIControlStateNormal), QStringLiteral("Delete Page"));
  CGFloat r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(popover->deleteButton()->titleColorForState(UIControlStateNormal)->getRed(&r, &g, &b, &a));
  EXPECT_EQ((std::array<CGFloat, 4>{r, g, b, a}), (std::array<CGFloat, 4>{1, 0, 0, 1})) << "red";

  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(300, 300, 40, 40), root->view(),
                                                                        UIPopoverArrowDirectionAny, false);
  advance(1);
  EXPECT_EQ(content->bounds(), popover->deleteButton()->frame());
  UIEventGenerator(window).tapView(popover->deleteButton());
  EXPECT_EQ(target->actions, QStringList{QStringLiteral("deletePage:")});
  popover->dismissPopoverAnimated(false);
}

class DeletePopoverGolden : public EDKitPiecesTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(DeletePopoverGolden, OverAPlainScreen) {
  showMain(GetParam());
  root->view()->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
  const auto popover = std::make_shared<EDDeletePopoverController>(nullptr, QStringLiteral("deletePage:"),
                                                                   QStringLiteral("Delete Page"));
  const CGRect anchor = CGRectMake(40, 60, 40, 30);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, root->view(), UIPopoverArrowDirectionUp,
                                                                        false);
  advance(1);
  window->layoutIfNeeded();
  const CGFloat scale = UIDeviceProfile::current().scale;
  const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
                           .copy(QRect(0, 0, int(340 * scale), int(180 * scale)));
  EXPECT_TRUE(
      matchesGolden(image, QStringLiteral("delete-popover-") + GetParam(), QStringLiteral("shell/controllers")));
  popover->dismissPopoverAnimated(false);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeletePopoverGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

struct SheetCase {
  const char *what;
  QStringList others;
  QStringList titles; // every button, by index
  NSInteger destructive, cancel;
};

// The cancel and destructive buttons come first, the other titles after them in order; a tap on
// any button runs the block with the sheet and that index.
TEST_F(EDKitPiecesTest, ActionSheetBlockHearsEveryButton) {
  showMain("phone");
  const SheetCase cases[] = {
      {"no other titles", {}, {"Delete", "Cancel"}, 0, 1},
      {"two others", {"Copy", "Move"}, {"Delete", "Cancel", "Copy", "Move"}, 0, 1},
  };
  for (const SheetCase &c : cases) {
    for (NSInteger i = 0; i < c.titles.size(); ++i) {
      std::vector<std::pair<UIActionSheet *, NSInteger>> heard;
      const UIActionSheetPtr sheet = ED::actionSheetWithSelectedIndexHandler(
          QStringLiteral("Page"),
          [&](const UIActionSheetPtr &s, NSInteger index) { heard.emplace_back(s.get(), index); },
          QStringLiteral("Cancel"), QStringLiteral("Delete"), c.others);
      ASSERT_EQ(sheet->numberOfButtons(), c.titles.size()) << c.what;
      for (NSInteger b = 0; b < c.titles.size(); ++b)
        EXPECT_EQ(sheet->buttonTitleAtIndex(b), c.titles[b]) << c.what;
      EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructive);
      EXPECT_EQ(sheet->cancelButtonIndex(), c.cancel);
      sheet->showInView(root->view());
      advance(1);
      UIEventGenerator(_UIAlertWindow::current()).tapView(sheet->buttonAtIndex(i));
      advance(1);
      EXPECT_EQ(heard, (std::vector<std::pair<UIActionSheet *, NSInteger>>{{sheet.get(), i}})) << c.what << " " << i;
    }
  }

  // Without a block a tap only takes the sheet away.
  const auto silent = ED::actionSheetWithSelectedIndexHandler(QStringLiteral("Page"), nullptr, QStringLiteral("Cancel"),
                                                              QString(), {QStringLiteral("Copy")});
  silent->showInView(root->view());
  advance(1);
  UIEventGenerator(_UIAlertWindow::current()).tapView(silent->buttonAtIndex(1));
  advance(1);
  EXPECT_FALSE(silent->isVisible());
}

TEST_F(EDKitPiecesTest, ActionSheetWithAListAddsItsTitlesInOrder) {
  struct Recorder : UIActionSheetDelegate {
    void clickedButtonAtIndex(const UIActionSheetPtr &, NSInteger i) override { clicked.push_back(i); }
    std::vector<NSInteger> clicked;
  };
  showMain("phone");
  const auto delegate = std::make_shared<Recorder>();
  const auto sheet = ED::actionSheetWithOtherButtons(QStringLiteral("Page"), delegate, QStringLiteral("Cancel"),
                                                     QString(), {QStringLiteral("Rename"), QStringLiteral("Move")});
  EXPECT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), QStringLiteral("Cancel"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(2), QStringLiteral("Move"));
  EXPECT_EQ(sheet->delegate(), delegate);
  sheet->showInView(root->view());
  advance(1);
  UIEventGenerator(_UIAlertWindow::current()).tapView(sheet->buttonAtIndex(2));
  advance(1);
  EXPECT_EQ(delegate->clicked, std::vector<NSInteger>{2});
}

// Each direct subview starts 0.9 darker than the one before; its own subviews darken from there.
TEST_F(EDKitPiecesTest, ColorViewsDarkensEachSubviewInTurn) {
  const auto top = std::make_shared<UIView>();
  std::vector<UIViewPtr> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(std::make_shared<UIView>());
    top->addSubview(children.back());
  }
  const auto grandchild = std::make_shared<UIView>();
  children[1]->addSubview(grandchild);
  const auto components = [](const UIViewPtr &v) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    EXPECT_TRUE(v->backgroundColor()->getRed(&r, &g, &b, &a));
    return std::array<CGFloat, 4>{r, g, b, a};
  };
  struct Start {
    const char *what;
    UIColorPtr color;
    std::array<CGFloat, 4> rgba;
  };
  for (const Start &s : {Start{"colour", UIColor::colorWithRed(1, 0.5, 0.2, 0.8), {1, 0.5, 0.2, 0.8}},
                         Start{"grey", UIColor::colorWithWhite(0.6, 1), {0.6, 0.6, 0.6, 1}}}) {
    LMRViewUtils::colorViewsStartingColor(top, s.color);
    EXPECT_EQ(top->backgroundColor(), s.color) << s.what;
    const double factors[] = {0.9, 0.81, 0.729};
    for (int i = 0; i < 3; ++i) {
      const auto c = components(children[size_t(i)]);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c[size_t(k)], s.rgba[size_t(k)] * factors[i], 1e-9) << s.what << " child " << i;
      EXPECT_NEAR(c[3], s.rgba[3], 1e-9) << "alpha stays";
    }
    EXPECT_NEAR(components(grandchild)[0], s.rgba[0] * 0.81 * 0.9, 1e-9) << s.what;
  }
}

// The shims reach what the platform has and answer nil where it has nothing.
TEST_F(EDKitPiecesTest, PrivateMemberShims) {
  NSMutableParagraphStyle style;
  EXPECT_TRUE(ED::spi_textLists(style).empty());
  ED::spi_setTextLists(style, {NSTextList(), NSTextList()});
  EXPECT_EQ(ED::spi_textLists(style).size(), 2u);
  ED::spi_setTextLists(style, {});
  EXPECT_TRUE(ED::spi_textLists(style).empty()) << "a style can lose its lists";

  FakeStoreAccounts accounts;
  ED::spi_reloadAccounts(accounts);
  EXPECT_EQ(accounts.reloadCount(), 1);

  const auto image = std::make_shared<UIImage>(CGImageRef(), 2, UIImageOrientationUp);
  EXPECT_EQ(ED::spi_applicationIconImageForFormatPrecomposed(image, 2, true), image);
  EXPECT_EQ(ED::spi_applicationIconImageForFormatPrecomposedScale(image, 0, false, 2), image);
  EXPECT_EQ(ED::spi_kitImageNamed(QStringLiteral("UIButtonBarArrowLeft")), nullptr);
  EXPECT_EQ(ED::spi_initWithSourceImageDataCropRect(nullptr, QByteArray("x"), CGRectMake(0, 0, 1, 1)), nullptr);
  ED::spi_setProperties(nullptr, {{QStringLiteral("k"), 1}});
  EXPECT_TRUE(ED::spi_properties(nullptr).isEmpty());
  const auto picker = std::make_shared<UIImagePickerController>();
  EXPECT_EQ(ED::spi_initWithSourceImageDataCropRect(picker, QByteArray("no picture"), CGRectMake(0, 0, 1, 1)), nullptr);
  ASSERT_EQ(ED::spi_initWithSourceImageDataCropRect(picker, solidPNG(40, 30, Qt::red), CGRectMake(5, 0, 30, 30)), picker);
  EXPECT_EQ(picker->sourceImage()->size(), CGSizeMake(40, 30));
  EXPECT_EQ(picker->sourceCropRect(), CGRectMake(5, 0, 30, 30));
  ED::spi_setProperties(picker, {{QStringLiteral("k"), 1}});
  EXPECT_EQ(ED::spi_properties(picker).value(QStringLiteral("k")).toInt(), 1);
  const auto webView = std::make_shared<UIWebView>();
  ED::spi_hideAccessoryBar(*webView);
  EXPECT_FALSE(ED::spi_isBrowserFirstResponder(*webView));
}

// The standard subtractive numeral with no upper limit; nothing for zero and below.
TEST_F(EDKitPiecesTest, RomanNumeralsOfNumbers) {
  const std::pair<QVariant, const char *> cases[] = {
      {2014, "MMXIV"},
      {4000, "MMMM"},
      {0, ""},
      {-5, ""},
      {9, "IX"},
      {14, "XIV"},
      {1, "I"},
      {109, "CIX"},
      {110, "CX"},
      {3999, "MMMCMXCIX"},
      {3.7, "III"},
      {-3.7, ""},
      {qlonglong(49), "XLIX"},
      {true, "I"},
  };
  for (const auto &[number, numeral] : cases)
    EXPECT_EQ(ED::romanNumeral(number), QString::fromLatin1(numeral)) << number.toString().toStdString();
}
