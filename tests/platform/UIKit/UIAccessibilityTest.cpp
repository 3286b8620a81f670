#include "TouchWindowTest.h"

#include "UIKit/UIAccessibility.h"
#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIAccessibilityLayerElement.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "QuartzCore/CALayer.h"

#include <functional>

using namespace lumora::test;

namespace {

UIImagePtr labelledImage(const QString &label) {
  UIGraphicsBeginImageContextWithOptions({10, 10}, false, 1);
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  image->setAccessibilityLabel(label);
  return image;
}

class AccessibilityTest : public TouchWindowTest {
protected:
  void TearDown() override {
    NSOverlayResetForTesting();
    platform::setVoiceOverRunning(false);
    platform::setInvertColorsEnabled(false);
    platform::setSharedApplication(nullptr);
    TouchWindowTest::TearDown();
  }
};

// What each kit class says before anything is set.
struct DefaultCase {
  const char *name;
  std::function<UIAccessibilityPtr()> make;
  bool isElement;
  QString label;
  QString value;
  UIAccessibilityTraits traits;
};

class AccessibilityDefaultsTest : public AccessibilityTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(AccessibilityDefaultsTest, KitClassesSpeakTheirContent) {
  const DefaultCase &c = GetParam();
  const UIAccessibilityPtr object = c.make();
  EXPECT_EQ(object->isAccessibilityElement(), c.isElement);
  EXPECT_EQ(object->accessibilityLabel(), c.label);
  EXPECT_EQ(object->accessibilityValue(), c.value);
  EXPECT_EQ(object->accessibilityTraits(), c.traits);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, AccessibilityDefaultsTest,
    ::testing::Values(
        DefaultCase{"View", [] { return std::make_shared<UIView>(); }, false, {}, {}, UIAccessibilityTraitNone},
        DefaultCase{"LabelWithoutTextIsPassedOver",
                    [] { return std::make_shared<UILabel>(); },
                    false,
                    {},
                    {},
                    UIAccessibilityTraitStaticText},
        DefaultCase{"Label",
                    [] {
                      auto label = std::make_shared<UILabel>();
                      label->setText(QStringLiteral("Week 3"));
                      return label;
                    },
                    true,
                    QStringLiteral("Week 3"),
                    {},
                    UIAccessibilityTraitStaticText},
        DefaultCase{"ButtonTitle",
                    [] {
                      auto button = std::make_shared<UIButton>();
                      button->setTitleForState(QStringLiteral("Play"), UIControlStateNormal);
                      button->setImageForState(labelledImage(QStringLiteral("Triangle")), UIControlStateNormal);
                      return button;
                    },
                    true,
                    QStringLiteral("Play"),
                    {},
                    UIAccessibilityTraitButton},
        DefaultCase{"ButtonImageOnlySelectedDisabled",
                    [] {
                      auto button = std::make_shared<UIButton>();
                      button->setImageForState(labelledImage(QStringLiteral("Share")), UIControlStateNormal);
                      button->setSelected(true);
                      button->setEnabled(false);
                      return button;
                    },
                    true,
                    QStringLiteral("Share"),
                    {},
                    UIAccessibilityTraitButton | UIAccessibilityTraitSelected | UIAccessibilityTraitNotEnabled},
        DefaultCase{"TextFieldEmptySaysPlaceholder",
                    [] {
                      auto field = std::make_shared<UITextField>();
                      field->setPlaceholder(QStringLiteral("Search"));
                      return field;
                    },
                    true,
                    QStringLiteral("Search"),
                    {},
                    UIAccessibilityTraitNone},
        DefaultCase{"TextFieldValueIsText",
                    [] {
                      auto field = std::make_shared<UITextField>();
                      field->setPlaceholder(QStringLiteral("Search"));
                      field->setText(QStringLiteral("cells"));
                      return field;
                    },
                    true,
                    {},
                    QStringLiteral("cells"),
                    UIAccessibilityTraitNone},
        DefaultCase{"SecureTextFieldNeverSpeaksTheSecret",
                    [] {
                      auto field = std::make_shared<UITextField>();
                      field->setSecureTextEntry(true);
                      field->setText(QStringLiteral("hunter2"));
                      return field;
                    },
                    true,
                    {},
                    QString(7, QChar(0x2022)),
                    UIAccessibilityTraitNone},
        DefaultCase{"TextViewValueIsText",
                    [] {
                      auto view = std::make_shared<UITextView>();
                      view->setText(QStringLiteral("Notes"));
                      return view;
                    },
                    true,
                    {},
                    QStringLiteral("Notes"),
                    UIAccessibilityTraitNone},
        DefaultCase{"SliderPercentOfRange",
                    [] {
                      auto slider = std::make_shared<UISlider>();
                      slider->setMinimumValue(10);
                      slider->setMaximumValue(30);
                      slider->setValue(15);
                      return slider;
                    },
                    true,
                    {},
                    QStringLiteral("25%"),
                    UIAccessibilityTraitAdjustable},
        DefaultCase{"SwitchOn",
                    [] {
                      auto control = std::make_shared<UISwitch>();
                      control->setOn(true);
                      return control;
                    },
                    true,
                    {},
                    QStringLiteral("1"),
                    UIAccessibilityTraitButton},
        DefaultCase{"SwitchOff",
                    [] { return std::make_shared<UISwitch>(); },
                    true,
                    {},
                    QStringLiteral("0"),
                    UIAccessibilityTraitButton},
        DefaultCase{"ImageViewSaysItsImageButIsNoElement",
                    [] {
                      auto view = std::make_shared<UIImageView>();
                      view->setImage(labelledImage(QStringLiteral("Video")));
                      return view;
                    },
                    false,
                    QStringLiteral("Video"),
                    {},
                    UIAccessibilityTraitImage},
        DefaultCase{"PlainControlIsNoElement",
                    [] { return std::make_shared<UIControl>(); },
                    false,
                    {},
                    {},
                    UIAccessibilityTraitNone},
        DefaultCase{"ElementIsOne",
                    [] { return std::make_shared<UIAccessibilityElement>(nullptr); },
                    true,
                    {},
                    {},
                    UIAccessibilityTraitNone}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AccessibilityTest, SetValuesWinOverWhatTheClassSaysAndPrivateTraitBitsPassUntouched) {
  auto label = std::make_shared<UILabel>();
  label->setText(QStringLiteral("12"));
  label->setAccessibilityLabel(QStringLiteral("12 new items"));
  label->setIsAccessibilityElement(false);
  // The application's private bits: back button, note window, highlight menu.
  const UIAccessibilityTraits privateBits = (1ULL << 27) | (1ULL << 45) | (1ULL << 52);
  label->setAccessibilityTraits(UIAccessibilityTraitButton | privateBits);
  label->setAccessibilityHint(QStringLiteral("Opens the list"));
  label->setAccessibilityIdentifier(QStringLiteral("CountLabel"));
  label->setAccessibilityValue(QString());
  EXPECT_EQ(label->accessibilityLabel(), QStringLiteral("12 new items"));
  EXPECT_FALSE(label->isAccessibilityElement());
  EXPECT_EQ(label->accessibilityTraits(), UIAccessibilityTraitButton | privateBits);
  EXPECT_EQ(label->accessibilityHint(), QStringLiteral("Opens the list"));
  EXPECT_EQ(label->accessibilityIdentifier(), QStringLiteral("CountLabel"));

  // A label set to empty stays empty rather than falling back to the text.
  label->setAccessibilityLabel(QString());
  EXPECT_EQ(label->accessibilityLabel(), QString());
}

TEST_F(AccessibilityTest, FramesAreInScreenCoordinatesThroughEveryOffsetAndTheWindow) {
  window->setFrame(CGRectMake(0, 20, 320, 460));
  auto panel = std::make_shared<UIView>(CGRectMake(10, 30, 200, 200));
  auto label = std::make_shared<UILabel>();
  label->setFrame(CGRectMake(5, 7, 50, 20));
  window->addSubview(panel);
  panel->addSubview(label);
  EXPECT_TRUE(CGRectEqualToRect(label->accessibilityFrame(), CGRectMake(15, 57, 50, 20)));
  // The activation point is the frame's centre unless set.
  EXPECT_TRUE(CGPointEqualToPoint(label->accessibilityActivationPoint(), CGPointMake(40, 67)));
  EXPECT_TRUE(CGRectEqualToRect(UIAccessibilityConvertFrameToScreenCoordinates(CGRectMake(1, 1, 2, 2), panel),
                                CGRectMake(11, 51, 2, 2)));
  EXPECT_TRUE(
      CGRectEqualToRect(UIAccessibilityConvertFrameToScreenCoordinates(CGRectMake(1, 1, 2, 2), nullptr), CGRectZero));
  label->setAccessibilityActivationPoint(CGPointMake(1, 2));
  EXPECT_TRUE(CGPointEqualToPoint(label->accessibilityActivationPoint(), CGPointMake(1, 2)));
}

// A layer that is no view's speaks once it is made an element: read under the view whose layer
// tree holds it (also through plain layers between), in reading order among the subviews, framed
// through that view; a subview's own layer tree is read under the subview; hidden layers are not.
TEST_F(AccessibilityTest, LayerElementsAreReadUnderTheViewThatHostsThem) {
  window->setFrame(CGRectMake(0, 20, 320, 460));
  auto page = std::make_shared<UIView>(CGRectMake(10, 0, 300, 400));
  window->addSubview(page);
  auto top = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
  top->setText(QStringLiteral("Top"));
  auto bottom = std::make_shared<UILabel>(CGRectMake(0, 300, 100, 20));
  bottom->setText(QStringLiteral("Bottom"));
  page->addSubview(top);
  page->addSubview(bottom);
  const auto marker = [](const QString &label, const CGRect &frame) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    auto element = UIAccessibilityLayerElement::forLayer(layer);
    if (!label.isEmpty()) {
      element->setIsAccessibilityElement(true);
      element->setAccessibilityLabel(label);
    }
    return layer;
  };
  const auto group = CALayer::layer();
  group->setFrame(CGRectMake(0, 100, 300, 100));
  page->layer()->addSublayer(group);
  auto middle = marker(QStringLiteral("Middle"), CGRectMake(20, 50, 10, 10));
  group->addSublayer(middle);
  page->layer()->addSublayer(marker(QString(), CGRectMake(0, 250, 10, 10)));
  const auto hidden = marker(QStringLiteral("Hidden"), CGRectMake(0, 260, 10, 10));
  hidden->setHidden(true);
  page->layer()->addSublayer(hidden);
  bottom->layer()->addSublayer(marker(QStringLiteral("In bottom"), CGRectMake(0, 0, 5, 5)));

  std::vector<UIAccessibilityPtr> expected{top, UIAccessibilityLayerElement::existingForLayer(*middle), bottom};
  EXPECT_EQ(platform::accessibilityElementsInReadingOrder(window), expected);
  auto element = UIAccessibilityLayerElement::existingForLayer(*middle);
  EXPECT_EQ(element, UIAccessibilityLayerElement::forLayer(middle)) << "one element per layer";
  EXPECT_EQ(element->hostView(), page);
  EXPECT_EQ(element->accessibilityContainer(), page);
  EXPECT_TRUE(CGRectEqualToRect(element->accessibilityFrame(), CGRectMake(30, 170, 10, 10)));
  // The bottom label is an element: what its layer holds is not read.
  auto inBottom = platform::accessibilityChildren(*bottom);
  ASSERT_EQ(inBottom.size(), 1u);
  EXPECT_EQ(inBottom.front()->accessibilityLabel(), QStringLiteral("In bottom"));

  // The element goes with its layer.
  const std::weak_ptr<UIAccessibility> gone = element;
  element.reset();
  expected.clear();
  middle->removeFromSuperlayer();
  middle.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(platform::accessibilityElementsInReadingOrder(window), (std::vector<UIAccessibilityPtr>{top, bottom}));
}

TEST_F(AccessibilityTest, ContainerProtocolAnswersNotFoundWithoutElementsAndIndexesThemWhenSet) {
  auto view = std::make_shared<UIView>();
  auto other = std::make_shared<UIView>();
  EXPECT_EQ(view->accessibilityElementCount(), NSNotFound);
  EXPECT_EQ(view->accessibilityElementAtIndex(0), nullptr);
  EXPECT_EQ(view->indexOfAccessibilityElement(other), NSNotFound);

  auto first = std::make_shared<UIAccessibilityElement>(view);
  auto second = std::make_shared<UIAccessibilityElement>(view);
  view->setAccessibilityElements({first, second});
  EXPECT_EQ(view->accessibilityElementCount(), 2);
  EXPECT_EQ(view->accessibilityElementAtIndex(1), second);
  EXPECT_EQ(view->accessibilityElementAtIndex(2), nullptr);
  EXPECT_EQ(view->accessibilityElementAtIndex(-1), nullptr);
  EXPECT_EQ(view->indexOfAccessibilityElement(second), 1);
  EXPECT_EQ(view->indexOfAccessibilityElement(nullptr), NSNotFound);
  EXPECT_EQ(first->accessibilityContainer(), view);

  // A view's container is its superview unless set; an element's container is held weakly.
  other->addSubview(view);
  EXPECT_EQ(view->accessibilityContainer(), other);
  view->removeFromSuperview();
  view.reset();
  EXPECT_EQ(first->accessibilityContainer(), nullptr);
}

TEST_F(AccessibilityTest, SliderStepsByATenthOfItsRangeAndReportsTheChange) {
  auto slider = std::make_shared<UISlider>();
  slider->setValue(0.95f);
  int changes = 0;
  const auto target = std::make_shared<int>(0);
  slider->addTargetActionForControlEvents(
      target, QStringLiteral("moved:"), [&](const auto &, const auto &, const auto &) { ++changes; },
      UIControlEventValueChanged);
  slider->accessibilityIncrement();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  EXPECT_EQ(changes, 1);
  // At the end of the range nothing changes and nothing is reported.
  slider->accessibilityIncrement();
  EXPECT_EQ(changes, 1);
  slider->accessibilityDecrement();
  EXPECT_FLOAT_EQ(slider->value(), 0.9f);
  EXPECT_EQ(slider->accessibilityValue(), QStringLiteral("90%"));
  slider->setEnabled(false);
  slider->accessibilityDecrement();
  EXPECT_FLOAT_EQ(slider->value(), 0.9f);
}

TEST_F(AccessibilityTest, SegmentsAreButtonsInsideAControlThatIsNoElement) {
  auto control = std::make_shared<UISegmentedControl>();
  control->insertSegmentWithTitleAtIndexAnimated(QStringLiteral("Grid"), 0, false);
  control->insertSegmentWithTitleAtIndexAnimated(QStringLiteral("List"), 1, false);
  control->setSelectedSegmentIndex(1);
  EXPECT_FALSE(control->isAccessibilityElement());
  const auto segments = platform::accessibilityElementsInReadingOrder(control);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0]->accessibilityLabel(), QStringLiteral("Grid"));
  EXPECT_EQ(segments[1]->accessibilityTraits(), UIAccessibilityTraitButton | UIAccessibilityTraitSelected);
}

// Records what it hears; may remove itself or another observer while hearing.
class Listener : public platform::AccessibilityNotificationObserver {
public:
  void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                       const UIAccessibilityNotificationArgument &argument) override {
    heard.push_back({notification, argument.text});
    if (onHear) onHear();
  }
  std::vector<std::pair<UIAccessibilityNotifications, QString>> heard;
  std::function<void()> onHear;
};

TEST_F(AccessibilityTest, NotificationsReachEveryObserverEvenWhenOneRemovesAnotherMidPost) {
  auto first = std::make_shared<Listener>();
  auto second = std::make_shared<Listener>();
  platform::addAccessibilityNotificationObserver(first);
  platform::addAccessibilityNotificationObserver(second);
  first->onHear = [&] { platform::removeAccessibilityNotificationObserver(second.get()); };
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, "AXForceUpdateChange");
  ASSERT_EQ(second->heard.size(), 1u);
  EXPECT_EQ(second->heard[0].second, QStringLiteral("AXForceUpdateChange"));

  UIAccessibilityPostNotification(1020);
  EXPECT_EQ(first->heard.size(), 2u);
  EXPECT_EQ(second->heard.size(), 1u);
  // An observer that is gone is dropped, not called.
  first.reset();
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, QStringLiteral("Done"));
  platform::removeAccessibilityNotificationObserver(second.get());
}

class CountingApplication : public UIApplication {
public:
  void accessibilityInitialize() override { ++initializations; }
  int initializations = 0;
};

TEST_F(AccessibilityTest, ApplicationInitializesAccessibilityOnceWhenVoiceOverOrAnInspectorFirstStarts) {
  auto application = std::make_shared<CountingApplication>();
  platform::setSharedApplication(application);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  EXPECT_EQ(application->initializations, 0);
  platform::setVoiceOverRunning(true);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
  platform::setVoiceOverRunning(false);
  platform::setVoiceOverRunning(true);
  platform::prepareAccessibility();
  EXPECT_EQ(application->initializations, 1);

  // Another application object is prepared once too, by the first inspector.
  auto next = std::make_shared<CountingApplication>();
  platform::setSharedApplication(next);
  const auto one = UIAccessibilityInspector::start();
  const auto two = UIAccessibilityInspector::start();
  EXPECT_EQ(next->initializations, 1);
  EXPECT_EQ(application->initializations, 1);

  platform::setInvertColorsEnabled(true);
  EXPECT_TRUE(UIAccessibilityIsInvertColorsEnabled());
}

} // namespace
