#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Controls/EDToolbarButton.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Controllers/Player/EDNowPlayingButton.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRTeacher.h"

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "FixtureServer.h"
#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UISegmentedControl.h"
#include "Views/QVToolbar.h"
#include "Views/QVTouchInsetsButton.h"

#include <QBuffer>

using namespace lumora::test;

namespace {

struct Actions : UIActionTarget {
  QStringList received;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &,
                                       const std::shared_ptr<UIEvent> &) override {
    received << action;
    return true;
  }
};

bool sameColour(const UIColorPtr &color, CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) {
  CGFloat cr = -1, cg = -1, cb = -1, ca = -1;
  if (!color || !color->getRed(&cr, &cg, &cb, &ca)) return false;
  const auto near = [](CGFloat x, CGFloat y) { return std::abs(x - y) < 0.002; };
  return near(cr, r) && near(cg, g) && near(cb, b) && near(ca, a);
}
bool hexColour(const UIColorPtr &color, std::uint32_t rgb) {
  return sameColour(color, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}
bool greyColour(const UIColorPtr &color, CGFloat level, CGFloat alpha = 1) {
  return sameColour(color, level, level, level, alpha);
}
bool hasCaps(const UIImagePtr &image, NSInteger left, NSInteger top) {
  return image && image->leftCapWidth() == left && image->topCapHeight() == top;
}

// A teacher button double: records the pictures it is given.
class AvatarDouble : public EDTeacherAvatarButton {
public:
  AvatarDouble(NSUInteger count, QString name) : EDTeacherAvatarButton(CGRectZero), count(count), name(name) {}
  void setTeacherAvatarImage(const UIImagePtr &image) override { avatars.push_back(image); }
  CGSize sizeThatFits(const CGSize &) const override { return CGSizeMake(120, 30); }
  NSUInteger count;
  QString name;
  std::vector<UIImagePtr> avatars;
};

class NowPlayingDouble : public EDNowPlayingButton {
public:
  explicit NowPlayingDouble(const CGRect &frame) : EDNowPlayingButton(frame) {}
};

} // namespace

class EDThemeNotebookTest : public TouchWindowTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    use(GetParam());
  }
  void TearDown() override {
    EDNowPlayingButton::setMaker(nullptr);
    EDTeacherAvatarButton::setMaker(nullptr);
    LMRQXSession::sharedInstance()->setTeacherSessionData(std::make_shared<LMRTeacherSessionData>());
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
  // The theme of the current idiom (the shared one keeps the idiom it was made in).
  EDThemeNotebookPtr theme() const { return std::make_shared<EDThemeNotebook>(); }

  std::shared_ptr<Actions> actions = std::make_shared<Actions>();
};

TEST_P(EDThemeNotebookTest, ValuesFollowTheTablesOfTheIdiom) {
  const auto t = theme();
  EXPECT_TRUE(t->isTheme<EDThemeNotebook>());
  EXPECT_TRUE(hexColour(t->keyColor(), 0x007AFC));
  EXPECT_TRUE(hexColour(t->selectionColor(), 0x146FE1));
  EXPECT_EQ(t->textLabelFont()->pointSize(), 17);
  EXPECT_EQ(t->countLabelFont()->pointSize(), 17);
  EXPECT_TRUE(greyColour(t->textLabelColor(), 0));
  EXPECT_TRUE(greyColour(t->countLabelColor(), 127 / 255.0));
  EXPECT_TRUE(greyColour(t->cellSelectionColor(), 0, 0.15));
  EXPECT_TRUE(greyColour(t->cellSeparatorColor(), 200 / 255.0));
  EXPECT_EQ(t->collectionSummaryFont()->pointSize(), 14);
  EXPECT_TRUE(greyColour(t->collectionSummaryColor(), 0));
  EXPECT_EQ(t->postAssignmentTitleFont()->pointSize(), pad() ? 14 : 13);
  EXPECT_TRUE(greyColour(t->postAssignmentTitleColor(), 0.48));
  EXPECT_TRUE(hexColour(t->topBorderColor(), 0xC8C8C8));
  EXPECT_TRUE(hexColour(t->assignmentMaterialBackgroundColor(), 0xE9E9E9));
  EXPECT_TRUE(hexColour(t->assignmentMaterialDrilldownBackgroundColor(), 0xF0F0F0));
  EXPECT_TRUE(sameColour(t->midGreyTextColor(), 0.5, 0.533, 0.584));
  EXPECT_TRUE(hexColour(t->dashboardCourseSeperatorColor(), 0xDDDDDD));
  EXPECT_TRUE(hexColour(t->dashboardCourseButtonBackgroundColor(), 0xFFFFFF));
  EXPECT_TRUE(hexColour(t->teacherFormBackgroundColor(), 0xEEEEEE));
  EXPECT_TRUE(hexColour(t->teacherDividerLineColor(), 0xC8C8C8));
  EXPECT_TRUE(hexColour(t->dashboardHeaderBackgroundColor(), 0xF8F8F8));
  ASSERT_TRUE(t->courseShortDateFormatter());
  EXPECT_EQ(t->courseShortDateFormatter()->dateStyle(), NSDateFormatterMediumStyle);
  EXPECT_EQ(t->courseShortDateFormatter()->timeStyle(), NSDateFormatterNoStyle);
  EXPECT_TRUE(hexColour(t->orangeKeyColor(), 0xFF6600));
  EXPECT_EQ(t->barButtonFont()->pointSize(), 14);
  EXPECT_TRUE(hexColour(t->cellButtonBorderColor(), 0xC8C8C8));

  // The base values styleToolbar sets.
  EXPECT_EQ(t->toolbarButtonTitleFont()->pointSize(), 12);
  EXPECT_EQ(t->toolbarButtonTitleFont()->fontName(), UIFont::boldSystemFontOfSize(12)->fontName());
  EXPECT_TRUE(hexColour(t->toolbarButtonTitleColor(), 0x606060));
  EXPECT_TRUE(greyColour(t->toolbarButtonTitleColorDisabled(), 1, 0.75));
  EXPECT_EQ(t->toolbarButtonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_TRUE(hasCaps(t->toolbarButtonBackground(), 5, 5));
  EXPECT_TRUE(hasCaps(t->toolbarButtonBackgroundPressed(), 5, 5));
  EXPECT_EQ(t->toolbarButtonBackgroundDisabled(), t->toolbarButtonBackground());
  if (pad()) {
    EXPECT_FALSE(t->toolbarButtonBackgroundMini());
    EXPECT_FALSE(t->toolbarButtonBackgroundPressedMini());
    EXPECT_FALSE(t->toolbarButtonBackgroundDisabledMini());
  } else {
    EXPECT_TRUE(hasCaps(t->toolbarButtonBackgroundMini(), 5, 5));
    EXPECT_TRUE(hasCaps(t->toolbarButtonBackgroundPressedMini(), 5, 5));
    EXPECT_EQ(t->toolbarButtonBackgroundDisabledMini(), t->toolbarButtonBackgroundMini());
    EXPECT_NE(t->toolbarButtonBackgroundMini()->CGImage(), t->toolbarButtonBackground()->CGImage());
  }
  EXPECT_EQ(t->buttonTitleFont()->pointSize(), 12);
  EXPECT_EQ(t->buttonTitleFont()->fontName(), UIFont::boldSystemFontOfSize(12)->fontName());
  EXPECT_TRUE(sameColour(t->buttonTitleColor(), 120 / 255.0, 120 / 255.0, 116 / 255.0));
  EXPECT_TRUE(hasCaps(t->buttonBackground(), 5, 5));
  EXPECT_TRUE(hasCaps(t->buttonBackgroundPressed(), 5, 5));
  EXPECT_TRUE(greyColour(t->segmentedControlTextColor(), 120 / 255.0));
  EXPECT_TRUE(greyColour(t->segmentedControlTextShadowColor(), 120 / 255.0));
  EXPECT_EQ(t->segmentedControlTextShadowOffset(), CGSizeMake(0, 0));
  EXPECT_EQ(t->segmentedControlFont()->pointSize(), pad() ? 12 : 11);
  EXPECT_EQ(t->segmentedControlFont()->fontName(), UIFont::boldSystemFontOfSize(12)->fontName());
  EXPECT_TRUE(hasCaps(t->segmentedControlBackground(), 4, 4));
  EXPECT_TRUE(hasCaps(t->segmentedControlBackgroundPressed(), 4, 4));
  ASSERT_TRUE(t->segmentedControlDivider());
  EXPECT_EQ(t->segmentedControlDivider()->capInsets(), UIEdgeInsetsZero);
  // Base defaults stay.
  EXPECT_TRUE(greyColour(t->contentTextColor(), 0));
  EXPECT_EQ(t->headerTextFontName(), QStringLiteral("HelveticaNeue-Bold"));
}

TEST_P(EDThemeNotebookTest, SharedThemeIsOneInstanceAndLinesAndTextStylesAreNew) {
  const auto shared = EDThemeNotebook::sharedTheme();
  EXPECT_EQ(shared, EDThemeNotebook::sharedTheme());

  const auto t = theme();
  const CGFloat pixel = 1.0 / UIDeviceProfile::current().scale;
  const auto line = t->singlePixelHorizontalLineWithWidth(200);
  EXPECT_EQ(line->frame(), CGRectMake(0, pixel, 200, pixel));
  EXPECT_NE(line, t->singlePixelHorizontalLineWithWidth(200));

  const auto style = t->textViewParagraphStyle();
  EXPECT_DOUBLE_EQ(style->lineHeightMultiple(), 1.2);
  EXPECT_DOUBLE_EQ(style->lineSpacing(), 1.2);
  EXPECT_EQ(style->lineBreakMode(), NSLineBreakByWordWrapping);
  const QVariantMap attributes = t->textViewAttributes();
  EXPECT_EQ(attributes.value(NSFontAttributeName).value<UIFontPtr>()->pointSize(), 16);
  EXPECT_TRUE(hexColour(attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>(), 0x666666));

  const auto glyph = t->imageWithKeyColorWithImageName(QStringLiteral("glyph_cog"));
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->renderingMode(), UIImageRenderingModeAlwaysTemplate);
  EXPECT_FALSE(t->imageWithKeyColorWithImageName(QStringLiteral("no such image")));
}

TEST_P(EDThemeNotebookTest, StylingOverridesAddTheTitleFontAndTheEditingShadow) {
  const auto t = theme();
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  t->stylizeButton(button);
  EXPECT_EQ(button->titleLabel()->font()->pointSize(), 12);
  EXPECT_TRUE(hasCaps(button->backgroundImageForState(UIControlStateNormal), 5, 5));

  auto editing = UIButton::buttonWithType(UIButtonTypeCustom);
  t->stylizeToolbarButtonEditing(editing);
  EXPECT_EQ(editing->titleLabel()->shadowOffset(), CGSizeMake(0, 1));
  EXPECT_EQ(editing->backgroundImageForState(UIControlStateNormal), t->toolbarButtonBackground());
  EXPECT_EQ(editing->backgroundImageForState(QVThemeMiniControlState), t->toolbarButtonBackgroundMini());
  t->stylizeToolbarButtonEditing(nullptr);
}

TEST_P(EDThemeNotebookTest, ItemsHaveTheirStylesTagsAndLabelsAndActOnlyWithATarget) {
  const auto t = theme();
  EDNowPlayingButton::setMaker([](const CGRect &frame) { return std::make_shared<NowPlayingDouble>(frame); });
  EDTeacherAvatarButton::setMaker([](const CGRect &, NSUInteger count, const QString &name) {
    return std::make_shared<AvatarDouble>(count, name);
  });
  const QString act = QStringLiteral("act:");
  struct Case {
    const char *name;
    std::function<UIBarButtonItemPtr(const UIActionTargetPtr &)> make;
    UIBarButtonItemStyle style;
    NSInteger tag;
    QString accessibilityLabel; // of the custom view's button (a titled one says its title)
  };
  const Case cases[] = {
      {"toolbar",
       [&](auto tg) { return t->toolbarButtonItemWithTitle("Sort", tg, act); },
       UIBarButtonItemStyleBordered,
       0,
       {}},
      {"done",
       [&](auto tg) { return t->doneButtonItemWithTitle("Done", tg, act); },
       UIBarButtonItemStyleBordered,
       0,
       {}},
      {"next", [&](auto tg) { return t->nextButtonItemWithTitle("Next", tg, act); }, UIBarButtonItemStyleDone, 0, {}},
      {"remove",
       [&](auto tg) { return t->removeButtonItemWithTitle("Remove", tg, act); },
       UIBarButtonItemStyleBordered,
       0,
       {}},
      {"back", [&](auto tg) { return t->backButtonItemWithTitle("Courses", tg, act); }, UIBarButtonItemStylePlain, 0,
       "Courses"},
      {"settings", [&](auto tg) { return t->settingsButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 0,
       "Settings"},
      {"search", [&](auto tg) { return t->searchButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 0,
       "Search"},
      {"add", [&](auto tg) { return t->addButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 0, {}},
      {"share", [&](auto tg) { return t->shareButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 87, "Share"},
      {"trash", [&](auto tg) { return t->trashButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 86, {}},
      {"compose", [&](auto tg) { return t->composeButtonItemWithTarget(tg, act); }, UIBarButtonItemStylePlain, 0, {}},
      {"now playing",
       [&](auto tg) { return t->nowPlayingButtonItemWithTarget(tg, act); },
       UIBarButtonItemStylePlain,
       0,
       {}},
      {"teacher",
       [&](auto tg) { return t->teacherBarButtonWithTitle("Ada Byron", tg, act); },
       UIBarButtonItemStylePlain,
       0,
       {}},
  };
  auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, 320, 44));
  window->addSubview(toolbar);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool withTarget : {true, false}) {
      SCOPED_TRACE(withTarget ? "with target" : "nil target");
      actions->received.clear();
      const UIBarButtonItemPtr item = c.make(withTarget ? UIActionTargetPtr(actions) : nullptr);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->style(), c.style);
      EXPECT_EQ(item->tag(), c.tag);
      UIButtonPtr button = std::dynamic_pointer_cast<UIButton>(item->customView());
      if (!button && item->customView() && !item->customView()->subviews().empty())
        button = std::dynamic_pointer_cast<UIButton>(item->customView()->subviews().front());
      if (button) {
        EXPECT_EQ(button->accessibilityLabel(), c.accessibilityLabel);
        EXPECT_EQ(button->allTargets().empty(), !withTarget);
      } else {
        EXPECT_EQ(item->action().isEmpty(), !withTarget);
      }
      toolbar->setItems({item});
      toolbar->layoutIfNeeded();
      UIEventGenerator(window).tapView(button ? UIViewPtr(button) : item->view());
      EXPECT_EQ(actions->received, withTarget ? QStringList{act} : QStringList{});
    }
  }
}

TEST_P(EDThemeNotebookTest, ButtonFactoriesAndTheUpDownSwitcher) {
  const auto t = theme();
  const auto back = t->backButtonWithTitle(QStringLiteral("Courses"), actions, QStringLiteral("back:"));
  EXPECT_EQ(back->buttonType(), UIButtonTypeCustom);
  EXPECT_EQ(back->imageForState(UIControlStateNormal)->renderingMode(), UIImageRenderingModeAlwaysTemplate);
  EXPECT_TRUE(hexColour(back->titleColorForState(UIControlStateSelected), 0x007AFC));
  EXPECT_EQ(back->titleEdgeInsets(), UIEdgeInsetsMake(1, 3, -1, -3));
  EXPECT_EQ(back->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentLeft);
  EXPECT_EQ(back->frame().size, back->sizeThatFits(CGSizeZero));

  const auto item = t->backButtonItemWithTitle(QStringLiteral("Courses"), actions, QStringLiteral("back:"));
  const auto container = item->customView();
  ASSERT_TRUE(container);
  const UIViewPtr button = container->subviews().front();
  EXPECT_EQ(container->frame().size, button->bounds().size);
  EXPECT_EQ(container->bounds().origin, CGPointMake(10, 0));

  const auto search = t->backButtonForSearchWithTitle(QStringLiteral("Back"), actions, QStringLiteral("back:"));
  EXPECT_EQ(search->buttonType(), UIButtonTypeSystem);
  EXPECT_EQ(search->imageForState(UIControlStateNormal)->renderingMode(), UIImageRenderingModeAlwaysOriginal);
  EXPECT_EQ(search->titleLabel()->font()->pointSize(), 17);
  EXPECT_EQ(search->titleEdgeInsets(), UIEdgeInsetsMake(0, 3, 0, 0));

  const auto like = t->toolbarlikeButtonForSearchWithTitle(QStringLiteral("Go"), actions, QStringLiteral("go:"));
  EXPECT_GE(like->frame().size.width, 60);
  EXPECT_GE(like->frame().size.height, 29);
  EXPECT_TRUE(hasCaps(like->backgroundImageForState(UIControlStateNormal), 4, 0));
  EXPECT_TRUE(hasCaps(like->backgroundImageForState(UIControlStateHighlighted), 4, 0));
  EXPECT_TRUE(hexColour(like->titleColorForState(UIControlStateNormal), 0x606060));

  const auto key = t->keyColorButton();
  EXPECT_EQ(key->buttonType(), UIButtonTypeSystem);
  EXPECT_TRUE(hexColour(key->titleColorForState(UIControlStateNormal), 0x007AFC));
  EXPECT_TRUE(greyColour(key->titleColorForState(UIControlStateHighlighted), 0.5));
  EXPECT_TRUE(greyColour(key->titleColorForState(UIControlStateSelected), 0.5));

  // The switcher: previous on the up button, next on the down one, the container as wide as both.
  ED::setAccessibilityStringLookup([](const QString &key) { return QStringLiteral("<%1>").arg(key); });
  const auto switcher = t->upDownSwitcherItemWithTarget(actions, QStringLiteral("previous:"), QStringLiteral("next:"));
  ED::setAccessibilityStringLookup(nullptr);
  const auto box = switcher->customView();
  ASSERT_EQ(box->subviews().size(), 2u);
  const auto up = std::dynamic_pointer_cast<UIButton>(box->subviews()[0]);
  const auto down = std::dynamic_pointer_cast<UIButton>(box->subviews()[1]);
  const CGSize upImage = up->imageForState(UIControlStateNormal)->size();
  EXPECT_EQ(up->frame(), CGRectMake(0, 0, upImage.width + 15, upImage.height + 26));
  EXPECT_EQ(down->frame().origin, CGPointMake(CGRectGetMaxX(up->frame()) + 2, 0));
  EXPECT_EQ(box->frame(), CGRectMake(0, 0, CGRectGetMaxX(down->frame()), 44));
  EXPECT_EQ(up->accessibilityLabel(), QStringLiteral("<previous.item>"));
  EXPECT_EQ(down->accessibilityLabel(), QStringLiteral("<next.item>"));
  window->addSubview(box);
  UIEventGenerator input(window);
  input.tapView(down);
  input.tapView(up);
  EXPECT_EQ(actions->received, (QStringList{"next:", "previous:"}));

  // Glyph buttons: the fitted frame grown by the inset, the share button's wider touch area.
  const auto cog = std::dynamic_pointer_cast<UIButton>(t->settingsButtonItemWithTarget(actions, "s:")->customView());
  EXPECT_EQ(cog->imageEdgeInsets(), UIEdgeInsetsMake(2, 0, 0, 0));
  EXPECT_DOUBLE_EQ(cog->frame().size.height, cog->imageForState(UIControlStateNormal)->size().height + 2);
  const auto share =
      std::dynamic_pointer_cast<QVTouchInsetsButton>(t->shareButtonItemWithTarget(actions, "s:")->customView());
  ASSERT_TRUE(share);
  EXPECT_EQ(share->touchInsets(), UIEdgeInsetsMake(-8, -8, -8, -8));
  EXPECT_EQ(share->imageEdgeInsets(), UIEdgeInsetsMake(-2, 0, 2, 0));
  const auto trash = std::dynamic_pointer_cast<UIButton>(t->trashButtonItemWithTarget(actions, "t:")->customView());
  EXPECT_EQ(trash->imageEdgeInsets(), UIEdgeInsetsMake(-1, 0, 0, 0));
}

TEST_P(EDThemeNotebookTest, PostsAssignmentsControlActsOnlyWithTargetAndAction) {
  const auto t = theme();
  struct Case {
    const char *name;
    bool target;
    QString action;
    bool attached;
  } cases[] = {{"both", true, "switched:", true},
               {"nil target", false, "switched:", false},
               {"nil action", true, QString(), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    actions->received.clear();
    const auto control =
        t->postsAssignmentsSegmentedControlWithTarget(c.target ? UIActionTargetPtr(actions) : nullptr, c.action);
    EXPECT_EQ(control->frame(), CGRectMake(0, 0, 243, 30));
    EXPECT_EQ(control->titleForSegmentAtIndex(0), QStringLiteral("Posts"));
    EXPECT_EQ(control->titleForSegmentAtIndex(1), QStringLiteral("Assignments"));
    EXPECT_EQ(control->contentOffsetForSegmentAtIndex(0), CGSizeMake(0, 1));
    EXPECT_EQ(control->contentOffsetForSegmentAtIndex(1), CGSizeMake(0, 1));
    EXPECT_EQ(control->allControlEvents(), c.attached ? UIControlEventValueChanged : 0u);
    window->addSubview(control);
    UIEventGenerator(window).tap(CGPointMake(200, 15));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(actions->received.size(), c.attached ? 1 : 0);
    control->removeFromSuperview();
  }
}

TEST_P(EDThemeNotebookTest, ItemsOfLaterClassesAnswerNilUntilTheirMakerIsSet) {
  const auto t = theme();
  EXPECT_FALSE(t->nowPlayingButtonItemWithTarget(actions, "play:"));
  // The avatar button is built here: without a maker the item holds the application's own.
  const auto teacher = t->teacherBarButtonWithTitle("Ada", actions, "teacher:");
  ASSERT_TRUE(teacher);
  const auto avatar = std::dynamic_pointer_cast<EDTeacherAvatarButton>(teacher->customView());
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->name(), QStringLiteral("Ada"));
  EXPECT_EQ(avatar->frame().size.height, EDTeacherAvatarButton::kAvatarSize);
  EXPECT_GT(avatar->frame().size.width, EDTeacherAvatarButton::kAvatarSize);
  EXPECT_EQ(EDAccessibilityLocalizedString(QStringLiteral("next.item")), QStringLiteral("Next"));

  EDNowPlayingButton::setMaker([](const CGRect &frame) { return std::make_shared<NowPlayingDouble>(frame); });
  const auto playing = t->nowPlayingButtonItemWithTarget(actions, "play:");
  ASSERT_TRUE(playing);
  EXPECT_EQ(playing->customView()->frame(), CGRectMake(0, 0, 70, 30));
}

namespace {
QByteArray EDThemeNotebookTest_png(int size, const QColor &colour) { return solidPNG(size, size, colour); }
} // namespace

TEST_P(EDThemeNotebookTest, TeacherAvatarComesInlineAtOnceOrLaterFromTheServerWhileTheButtonLives) {
  FixtureServer server;
  server.useForURLLoading();
  server.route(
      QStringLiteral("cdn1.lumora-cdn.test"), "GET", QStringLiteral("/media/teacher.png"),
      HTTPScriptedResponse::text(200, EDThemeNotebookTest_png(56, Qt::red)).withHeader("Content-Type", "image/png"));
  LMRImageUtils::setSharedInstance(nullptr);
  std::vector<std::weak_ptr<AvatarDouble>> made;
  EDTeacherAvatarButton::setMaker([&](const CGRect &, NSUInteger count, const QString &name) {
    auto button = std::make_shared<AvatarDouble>(count, name);
    made.push_back(button);
    return button;
  });
  const auto teach = [&](const QString &imageURL) {
    auto teacher = std::make_shared<LMRTeacher>();
    teacher->setImageURL(imageURL);
    auto data = std::make_shared<LMRTeacherSessionData>();
    data->setTeacher(teacher);
    LMRQXSession::sharedInstance()->setTeacherSessionData(data);
  };
  const auto t = theme();

  // Inline: the picture at once.
  QByteArray inlinePNG = EDThemeNotebookTest_png(28, Qt::green).toBase64();
  teach(QString::fromLatin1(inlinePNG));
  auto item = t->teacherBarButtonWithTitle(QStringLiteral("Ada Byron"), actions, "teacher:");
  ASSERT_TRUE(item);
  auto button = std::dynamic_pointer_cast<AvatarDouble>(item->customView());
  EXPECT_EQ(button->name, QStringLiteral("Ada Byron"));
  EXPECT_EQ(button->frame().size, CGSizeMake(120, 30));
  ASSERT_EQ(button->avatars.size(), 1u);
  EXPECT_TRUE(button->avatars[0]);

  // From the server: none at first, the picture once the download ends.
  teach(QStringLiteral("https://cdn1.lumora-cdn.test/media/teacher.png"));
  item = t->teacherBarButtonWithTitle(QStringLiteral("Ada Byron"), actions, "teacher:");
  button = std::dynamic_pointer_cast<AvatarDouble>(item->customView());
  EXPECT_TRUE(button->avatars.empty());
  EXPECT_TRUE(runUntil([&] { return !button->avatars.empty(); }, 0));
  ASSERT_TRUE(button->avatars[0]);
  EXPECT_LE(button->avatars[0]->size().width, EDThemeNotebook::kTeacherAvatarSize);

  // A button gone before its picture arrives gets nothing, and nothing breaks.
  LMRImageUtils::setSharedInstance(nullptr);
  item = t->teacherBarButtonWithTitle(QStringLiteral("Ada Byron"), actions, "teacher:");
  const std::weak_ptr<AvatarDouble> gone = made.back();
  item.reset();
  button.reset();
  EXPECT_TRUE(gone.expired());
  LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
  processEvents();
  LMRImageUtils::setSharedInstance(nullptr);
}

TEST_P(EDThemeNotebookTest, ThemedBarsGolden) {
  // The player's own button.
  EDNowPlayingButton::setMaker(&EDNowPlayingButton::create);
  ED::setAccessibilityStringLookup([](const QString &key) { return key; });
  const auto shot = [&](bool mini) {
    const CGFloat width = pad() ? 768 : (mini ? 667 : 375);
    const CGFloat barHeight = mini ? 32 : 44;
    auto frameWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, width, barHeight * 3 + 60));
    frameWindow->setBackgroundColor(UIColor::whiteColor());
    frameWindow->setTintColor(theme()->keyColor());
    const auto t = theme();

    auto nav = std::make_shared<UINavigationBar>(CGRectMake(0, 0, width, barHeight));
    auto navItem = std::make_shared<UINavigationItem>(QStringLiteral("Notebook"));
    navItem->setLeftBarButtonItems({t->backButtonItemWithTitle(QStringLiteral("Courses"), actions, "back:"),
                                    t->settingsButtonItemWithTarget(actions, "s:")});
    navItem->setRightBarButtonItems(
        {t->shareButtonItemWithTarget(actions, "s:"), t->searchButtonItemWithTarget(actions, "s:"),
         t->composeButtonItemWithTarget(actions, "s:"), t->nowPlayingButtonItemWithTarget(actions, "s:")});
    nav->setItems({navItem});
    frameWindow->addSubview(nav);

    auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, barHeight + 8, width, barHeight));
    toolbar->setLeftItems({t->toolbarButtonItemWithTitle(QStringLiteral("Sort"), actions, "s:"),
                           t->addButtonItemWithTarget(actions, "s:"), t->trashButtonItemWithTarget(actions, "s:")},
                          {t->nextButtonItemWithTitle(QStringLiteral("Next"), actions, "s:")});
    auto segments = t->postsAssignmentsSegmentedControlWithTarget(actions, "s:");
    t->stylizeSegmentedControl(segments);
    segments->setSelectedSegmentIndex(0);
    toolbar->setTitleView(segments);
    frameWindow->addSubview(toolbar);

    // Buttons of the theme on a toolbar's background: the toolbar look, normal and pressed.
    auto row = std::make_shared<QVToolbar>(CGRectMake(0, 2 * barHeight + 16, width, barHeight));
    auto like = t->toolbarlikeButtonForSearchWithTitle(QStringLiteral("Cancel"), actions, "c:");
    // Toolbar buttons take the mini state from the kit toolbar.
    auto styled = std::make_shared<EDToolbarButton>(UIButtonTypeCustom, CGRectZero);
    styled->setTitleForState(QStringLiteral("Edit"), UIControlStateNormal);
    t->stylizeToolbarButton(styled);
    styled->setFrame(CGRectMake(0, 0, 60, 30));
    auto pressed = std::make_shared<EDToolbarButton>(UIButtonTypeCustom, CGRectZero);
    pressed->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
    t->stylizeToolbarButton(pressed);
    pressed->setSelected(true);
    pressed->setFrame(CGRectMake(0, 0, 60, 30));
    auto searchBack = t->backButtonForSearchWithTitle(QStringLiteral("Back"), actions, "b:");
    searchBack->sizeToFit();
    auto key = t->keyColorButton();
    key->setTitleForState(QStringLiteral("Key"), UIControlStateNormal);
    key->sizeToFit();
    row->setLeftItems({std::make_shared<UIBarButtonItem>(like), std::make_shared<UIBarButtonItem>(styled),
                       std::make_shared<UIBarButtonItem>(pressed)},
                      {t->upDownSwitcherItemWithTarget(actions, "p:", "n:"),
                       std::make_shared<UIBarButtonItem>(searchBack), std::make_shared<UIBarButtonItem>(key)});
    frameWindow->addSubview(row);
    frameWindow->layoutIfNeeded();
    // The kit toolbar tells the views it holds at its next layout (as after a rotation).
    for (const auto &bar : {toolbar, row})
      bar->setNeedsLayout();
    frameWindow->layoutIfNeeded();
    return CACompositor::renderImage(*frameWindow->layer(), frameWindow->bounds().size,
                                     UIDeviceProfile::current().scale);
  };
  EXPECT_TRUE(matchesGolden(shot(false), QStringLiteral("themed-bars-") + GetParam(), QStringLiteral("shell/theme")));
  if (!pad()) {
    use(GetParam(), UIInterfaceOrientationLandscapeRight);
    EXPECT_TRUE(
        matchesGolden(shot(true), QStringLiteral("themed-bars-mini-") + GetParam(), QStringLiteral("shell/theme")));
  }
  ED::setAccessibilityStringLookup(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, EDThemeNotebookTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
