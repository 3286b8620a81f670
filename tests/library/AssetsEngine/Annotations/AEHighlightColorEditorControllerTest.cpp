#include "../../../platform/QuartzCore/GoldenImage.h"
#include "AlertWindowProbe.h"
#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AEHighlightColorEditorController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSException.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class MenuDelegate : public AEHighlightColorEditorControllerDelegate {
public:
  void setThemeForAnnotation(const AEHighlightColorEditorControllerPtr &, const AEAnnotationThemePtr &theme,
                             const Annotation &) override {
    events << QStringLiteral("theme %1").arg(theme->annotationStyle());
  }
  void deleteAnnotation(const AEHighlightColorEditorControllerPtr &, const Annotation &) override {
    events << "delete";
  }
  void editNote(const AEHighlightColorEditorControllerPtr &, const Annotation &) override { events << "note"; }
  void showEditMenuForAnnotation(const AEHighlightColorEditorControllerPtr &editor, const Annotation &) override {
    events << (editor->isShown() ? "edit menu while shown" : "edit menu");
  }
  std::optional<bool> isSharingEnabledForAnnotation(const AEHighlightColorEditorControllerPtr &,
                                                    const Annotation &) override {
    if (!answersSharing) return std::nullopt;
    return sharing;
  }
  void shareAnnotation(const AEHighlightColorEditorControllerPtr &, const Annotation &) override { events << "share"; }
  bool answersSharing = false, sharing = false;
  QStringList events;
};

} // namespace

class AEHighlightColorEditorControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void open(const QString &device, const QString &note = {}) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    host = std::make_shared<UIView>(window->bounds());
    window->addSubview(host);
    window->makeKeyAndVisible();
    annotation = AnnotationStub::make("h", 1);
    annotation->note = note;
    menu = std::make_shared<AEHighlightColorEditorController>();
    menu->setDelegate(delegate);
    menu->setAnnotation(annotation);
    menu->setTheme(AEAnnotationTheme::greenTheme(false));
  }
  void present(const CGRect &target) {
    menu->presentFromRect(target, host);
    advance(0.2);
    window->layoutIfNeeded();
    ASSERT_TRUE(menu->isShown());
  }
  void tap(const UIViewPtr &view) { UIEventGenerator(window).tapView(view); }

  std::shared_ptr<MenuDelegate> delegate = std::make_shared<MenuDelegate>();
  std::shared_ptr<AnnotationStub> annotation;
  UIWindowPtr window;
  UIViewPtr host;
  AEHighlightColorEditorControllerPtr menu;
};

TEST_F(AEHighlightColorEditorControllerTest, SwatchesHaveTheirTagsPlacesAndNames) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    open(QString::fromLatin1(device));
    const UIViewPtr &holder = menu->colorControls();
    const bool pad = QString::fromLatin1(device) == QStringLiteral("tablet");
    EXPECT_EQ(holder->bounds().size, pad ? CGSizeMake(271, 38) : CGSizeMake(262, 38));
    ASSERT_EQ(holder->subviews().size(), 6u);
    for (NSInteger i = 0; i < 6; ++i) {
      const UIViewPtr &swatch = holder->subviews()[size_t(i)];
      EXPECT_EQ(swatch->tag(), i + 1);
      EXPECT_EQ(swatch->frame(), CGRectMake((pad ? 6 : 0) + 45 * i, 0, 37, 38));
      EXPECT_TRUE(std::static_pointer_cast<AEFingerPotView>(swatch)->menuImage());
    }
    EXPECT_EQ(holder->subviews()[5]->accessibilityLabel(), QStringLiteral("Underline"));
  }
  EXPECT_EQ(AEHighlightColorEditorController::stringForStyle(4), QStringLiteral("Pink"));
  EXPECT_THROW(AEHighlightColorEditorController::stringForStyle(7), NSException);
  EXPECT_EQ(AEHighlightColorEditorController::p_buttonTagForTheme(AEAnnotationTheme::underlineTheme(true)), 6);
  EXPECT_EQ(AEHighlightColorEditorController::p_buttonTagForTheme(nullptr), 0);
}

TEST_F(AEHighlightColorEditorControllerTest, OnAPhoneTheCurrentSwatchOpensTheSixWithoutResizing) {
  open(QStringLiteral("phone"));
  present(CGRectMake(100, 300, 80, 20));
  const auto &bar = menu->calloutBar();
  ASSERT_TRUE(menu->currentColorButton());
  EXPECT_EQ(bar->controls().size(), 4u) << "current colour, delete, note, arrow";
  const CGSize before = bar->frame().size;
  tap(menu->currentColorButton());
  window->layoutIfNeeded();
  ASSERT_EQ(bar->controls().size(), 1u);
  EXPECT_EQ(bar->controls().front(), menu->colorControls());
  EXPECT_EQ(bar->frame().size, before);
  // The current colour is selected; choosing another tells the delegate and moves the selection.
  const auto &swatches = menu->colorControls()->subviews();
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(swatches[1])->isSelected()) << "green is tag 2";
  tap(swatches[3]);
  EXPECT_EQ(delegate->events, QStringList{"theme 4"});
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(swatches[3])->isSelected());
  EXPECT_FALSE(std::static_pointer_cast<UIControl>(swatches[1])->isSelected());
  EXPECT_EQ(AEHighlightColorEditorController::p_buttonTagForTheme(menu->theme()), 4);
  menu->hide();
  advance(0.3);
}

TEST_F(AEHighlightColorEditorControllerTest, TabletMenusOfferSwatchesInlineUnlessSharing) {
  open(QStringLiteral("tablet"));
  present(CGRectMake(300, 500, 80, 20));
  EXPECT_EQ(menu->calloutBar()->controls().front(), menu->colorControls());
  EXPECT_FALSE(menu->shareButton());
  menu->hide();
  advance(0.3);
  delegate->answersSharing = delegate->sharing = true;
  open(QStringLiteral("tablet"));
  present(CGRectMake(300, 500, 80, 20));
  ASSERT_TRUE(menu->shareButton());
  EXPECT_TRUE(menu->currentColorButton());
  tap(menu->shareButton());
  EXPECT_EQ(delegate->events, QStringList{"share"});
  EXPECT_FALSE(menu->isShown());
  advance(0.3);
}

TEST_F(AEHighlightColorEditorControllerTest, DeletingAHighlightWithANoteAsksFirst) {
  struct Case {
    const char *what;
    QString note;
    NSInteger button; // -1: no alert expected
    QStringList events;
  };
  const Case cases[] = {
      {"no note: at once", {}, -1, {"delete"}},
      {"a note, Cancel keeps it", QStringLiteral("mine"), 0, {}},
      {"a note, Delete", QStringLiteral("mine"), 1, {"delete"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    delegate->events.clear();
    open(QStringLiteral("tablet"), c.note);
    present(CGRectMake(300, 500, 80, 20));
    AlertWindowProbe probe;
    UIEventGenerator(window).tapView(menu->deleteButton());
    EXPECT_FALSE(menu->isShown()) << "hides in both cases";
    const UIAlertViewPtr alert = AlertWindowProbe::alert();
    if (c.button < 0) {
      EXPECT_FALSE(alert);
    } else {
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title(), QStringLiteral("Delete Highlight"));
      EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), QStringLiteral("Cancel"));
      // The menu lives on while its question shows, even when nobody else holds it.
      std::weak_ptr<AEHighlightColorEditorController> weak = menu;
      menu.reset();
      advance(0.3);
      ASSERT_FALSE(weak.expired());
      AlertWindowProbe::tap(alert, c.button);
      advance(0.5);
      EXPECT_TRUE(weak.expired());
    }
    EXPECT_EQ(delegate->events, c.events);
    advance(0.3);
  }
}

TEST_F(AEHighlightColorEditorControllerTest, NoteAndArrowButtonsHideAndTellTheDelegate) {
  open(QStringLiteral("tablet"));
  present(CGRectMake(300, 500, 80, 20));
  tap(menu->addNoteButton());
  EXPECT_EQ(delegate->events, QStringList{"note"});
  EXPECT_FALSE(menu->isShown());
  advance(0.3);
  present(CGRectMake(300, 500, 80, 20));
  tap(menu->rightArrowButton());
  EXPECT_EQ(delegate->events, (QStringList{"note", "edit menu"})) << "hidden before the edit menu";
  advance(0.3);
}

// Arrow down (above its text) and up (below its text near the top), on a tablet.
TEST_F(AEHighlightColorEditorControllerTest, HighlightMenuGolden) {
  open(QStringLiteral("tablet"));
  present(CGRectMake(300, 500, 80, 20));
  auto second = std::make_shared<AEHighlightColorEditorController>();
  second->setDelegate(delegate);
  second->setAnnotation(annotation);
  second->setTheme(AEAnnotationTheme::purpleTheme(false));
  second->presentFromRect(CGRectMake(200, 60, 80, 20), host);
  advance(0.2);
  EXPECT_EQ(second->position(), 1);
  EXPECT_TRUE(second->calloutBar()->up());
  EXPECT_FALSE(menu->calloutBar()->up());
  window->layoutIfNeeded();
  const QImage whole = CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  const QImage picture = whole.copy(QRect(0, 0, 768, 520));
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("highlight-menu"), QStringLiteral("annotations")));
  menu->hide();
  second->hide();
  advance(0.3);
}
