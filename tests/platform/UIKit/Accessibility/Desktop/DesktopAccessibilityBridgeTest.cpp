#include "LumoraTest.h"

#include "UIKit/Accessibility/Desktop/AccessibleElement.h"
#include "UIKit/Accessibility/Desktop/DesktopAccessibilityBridge.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <QAccessible>
#include <QAccessibleInterface>

using namespace lumora::test;
using platform::AccessibleElement;
using platform::DesktopAccessibilityBridge;

namespace {

// An element that counts what the reader asks of it.
class CountingView : public UIView {
public:
  using UIView::UIView;
  int loads = 0;
  int activations = 0;
  int steps = 0;

protected:
  void own_accessibilityLoadAccessibilityInformation() override { ++loads; }
  bool ownAccessibilityActivate() override {
    ++activations;
    return true;
  }
  void ownAccessibilityIncrement() override { setAccessibilityValue(QString::number(++steps * 10) + "%"); }
  void ownAccessibilityDecrement() override { setAccessibilityValue(QString::number(--steps * 10) + "%"); }
};

std::shared_ptr<CountingView> element(const QString &label, UIAccessibilityTraits traits, const CGRect &frame) {
  auto view = std::make_shared<CountingView>(frame);
  view->setIsAccessibilityElement(true);
  view->setAccessibilityLabel(label);
  view->setAccessibilityTraits(traits);
  return view;
}

struct Event {
  QAccessible::Event type;
  QString name;
  QVariant value;
};

class DesktopAccessibilityBridgeTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone")); // 375 × 667 points at 2×
    host = std::make_unique<platform::HostWindow>();
    bridge().setEventWatcher([this](QAccessibleEvent &event) {
      QAccessibleInterface *iface = event.accessibleInterface();
      Event seen{event.type(), iface ? iface->text(QAccessible::Name) : QString(), {}};
      if (event.type() == QAccessible::ValueChanged)
        seen.value = static_cast<QAccessibleValueChangeEvent &>(event).value();
      events.push_back(seen);
    });
  }
  void TearDown() override {
    bridge().setEventWatcher({});
    inspector.reset();
    host.reset();
    advance(2);
    bridge().releaseGone();
    NSOverlayResetForTesting();
    bridge().holdVoiceOver(std::nullopt);
    platform::setVoiceOverRunning(false);
    LumoraTest::TearDown();
  }

  static DesktopAccessibilityBridge &bridge() { return DesktopAccessibilityBridge::shared(); }
  QAccessibleInterface *root() const { return QAccessible::queryAccessibleInterface(host.get()); }
  UIWindowPtr window() const { return host->window(); }

  // What a reader reads of `node`'s children: "role name" each.
  static QStringList read(QAccessibleInterface *node) {
    QStringList lines;
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface *c = node->child(i);
      lines << QStringLiteral("%1 %2").arg(int(c->role())).arg(c->text(QAccessible::Name));
    }
    return lines;
  }
  QStringList inspected() {
    if (!inspector) inspector = UIAccessibilityInspector::start();
    QStringList lines;
    for (const auto &e : inspector->elements())
      lines << QStringLiteral("%1 %2").arg(int(AccessibleElement::roleFor(*e.element))).arg(e.label);
    return lines;
  }

  std::unique_ptr<platform::HostWindow> host;
  std::shared_ptr<UIAccessibilityInspector> inspector;
  std::vector<Event> events;
};

TEST_F(DesktopAccessibilityBridgeTest, TraitsGiveRolesAndStates) {
  struct Case {
    UIAccessibilityTraits traits;
    QAccessible::Role role;
    bool selected, disabled, editable, linked;
  };
  const Case cases[] = {
      {UIAccessibilityTraitNone, QAccessible::StaticText, false, false, false, false},
      {UIAccessibilityTraitButton, QAccessible::Button, false, false, false, false},
      {UIAccessibilityTraitStaticText, QAccessible::StaticText, false, false, false, false},
      {UIAccessibilityTraitHeader, QAccessible::Heading, false, false, false, false},
      {UIAccessibilityTraitImage, QAccessible::Graphic, false, false, false, false},
      {UIAccessibilityTraitImage | UIAccessibilityTraitButton, QAccessible::Button, false, false, false, false},
      {UIAccessibilityTraitLink, QAccessible::Link, false, false, false, true},
      {UIAccessibilityTraitLink | UIAccessibilityTraitButton, QAccessible::Link, false, false, false, true},
      {UIAccessibilityTraitAdjustable | UIAccessibilityTraitButton, QAccessible::Slider, false, false, false, false},
      {UIAccessibilityTraitSearchField, QAccessible::EditableText, false, false, true, false},
      {UIAccessibilityTraitButton | UIAccessibilityTraitSelected, QAccessible::Button, true, false, false, false},
      {UIAccessibilityTraitButton | UIAccessibilityTraitNotEnabled, QAccessible::Button, false, true, false, false},
      {UIAccessibilityTraitHeader | UIAccessibilityTraitSelected | UIAccessibilityTraitNotEnabled, QAccessible::Heading,
       true, true, false, false},
  };
  for (const Case &c : cases) {
    const auto view = element(QStringLiteral("x"), c.traits, CGRectMake(0, 0, 10, 10));
    const QAccessible::State state = AccessibleElement::stateFor(*view);
    const QString traits = UIAccessibilityInspector::traitNames(c.traits);
    EXPECT_EQ(AccessibleElement::roleFor(*view), c.role) << qPrintable(traits);
    EXPECT_EQ(bool(state.selected), c.selected) << qPrintable(traits);
    EXPECT_EQ(bool(state.disabled), c.disabled) << qPrintable(traits);
    EXPECT_EQ(bool(state.editable), c.editable) << qPrintable(traits);
    EXPECT_EQ(bool(state.linked), c.linked) << qPrintable(traits);
  }
  // A switch is a check box that says whether it is on.
  auto toggle = std::make_shared<UISwitch>(CGRectMake(0, 0, 51, 31));
  toggle->setOn(true);
  EXPECT_EQ(AccessibleElement::roleFor(*toggle), QAccessible::CheckBox);
  EXPECT_TRUE(AccessibleElement::stateFor(*toggle).checkable);
  EXPECT_TRUE(AccessibleElement::stateFor(*toggle).checked);
  toggle->setOn(false);
  EXPECT_FALSE(AccessibleElement::stateFor(*toggle).checked);
}

TEST_F(DesktopAccessibilityBridgeTest, TheWindowsChildrenAreTheInspectorsElementsWithTheirTexts) {
  auto title = element(QStringLiteral("Library"), UIAccessibilityTraitHeader, CGRectMake(0, 20, 375, 44));
  auto second = element(QStringLiteral("Second"), UIAccessibilityTraitButton, CGRectMake(200, 100, 100, 40));
  auto first = element(QStringLiteral("First"), UIAccessibilityTraitButton, CGRectMake(10, 100, 100, 40));
  first->setAccessibilityHint(QStringLiteral("Opens the course."));
  first->setAccessibilityValue(QStringLiteral("3 new"));
  auto hidden = element(QStringLiteral("Hidden"), UIAccessibilityTraitNone, CGRectMake(0, 300, 10, 10));
  hidden->setHidden(true);
  // An element made by its container, not a view.
  auto panel = std::make_shared<UIView>(CGRectMake(0, 400, 375, 100));
  auto made = std::make_shared<UIAccessibilityElement>(panel);
  made->setAccessibilityLabel(QStringLiteral("Made"));
  made->setAccessibilityFrame(CGRectMake(0, 400, 375, 50));
  panel->setAccessibilityElements({made});
  made.reset();
  for (const auto &v : std::vector<UIViewPtr>{panel, hidden, second, first, title})
    window()->addSubview(v);

  QAccessibleInterface *r = root();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->role(), QAccessible::Window);
  EXPECT_EQ(r->text(QAccessible::Name), host->title());
  EXPECT_EQ(read(r), inspected());
  EXPECT_EQ(read(r).size(), 4) << qPrintable(read(r).join(" | "));
  QAccessibleInterface *firstIface = r->child(1);
  EXPECT_EQ(firstIface->text(QAccessible::Name), "First");
  EXPECT_EQ(firstIface->text(QAccessible::Description), "Opens the course.");
  EXPECT_EQ(firstIface->text(QAccessible::Value), "3 new");
  EXPECT_EQ(firstIface->parent(), r);
  for (int i = 0; i < r->childCount(); ++i)
    EXPECT_EQ(r->indexOfChild(r->child(i)), i);
  EXPECT_EQ(r->child(r->childCount()), nullptr);
  EXPECT_EQ(r->child(-1), nullptr);
  // The same element is the same interface, asked again.
  EXPECT_EQ(r->child(1), firstIface);
  EXPECT_EQ(r->child(3)->text(QAccessible::Name), "Made") << "the reading keeps the made element alive";
  // Text of static text and headers; actions of each.
  EXPECT_EQ(r->child(0)->textInterface()->text(0, -1), "Library");
  EXPECT_EQ(firstIface->textInterface(), nullptr);
  EXPECT_TRUE(firstIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  firstIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(first->activations, 1);
  EXPECT_TRUE(firstIface->state().focused) << "a reader's press moves the cursor there";
}

TEST_F(DesktopAccessibilityBridgeTest, RectanglesAreDesktopPixelsThroughTheWindowsTransforms) {
  const QPoint origin = host->mapToGlobal(QPoint(0, 0));
  auto plain = element(QStringLiteral("Plain"), UIAccessibilityTraitNone, CGRectMake(10.25, 20, 100, 30));
  // Turned a quarter about its centre (60, 215): 30 wide and 100 high on screen.
  auto turned = element(QStringLiteral("Turned"), UIAccessibilityTraitNone, CGRectMake(10, 200, 100, 30));
  turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  // Scaled by 2 about its centre (100, 415): 100 × 60 from (50, 385).
  auto scaled = element(QStringLiteral("Scaled"), UIAccessibilityTraitNone, CGRectMake(75, 400, 50, 30));
  scaled->setTransform(CGAffineTransformMakeScale(2, 2));
  for (const auto &v : std::vector<UIViewPtr>{plain, turned, scaled})
    window()->addSubview(v);
  QAccessibleInterface *r = root();
  ASSERT_EQ(r->childCount(), 3);
  const auto rectOf = [&](const QString &name) {
    for (int i = 0; i < r->childCount(); ++i)
      if (r->child(i)->text(QAccessible::Name) == name) return r->child(i)->rect().translated(-origin);
    return QRect();
  };
  EXPECT_EQ(rectOf("Plain"), QRect(20, 40, 201, 60)) << "a part pixel is covered whole";
  EXPECT_EQ(rectOf("Turned"), QRect(90, 330, 60, 200));
  EXPECT_EQ(rectOf("Scaled"), QRect(100, 770, 200, 120));
  EXPECT_EQ(r->rect(), QRect(origin, QSize(750, 1334)));
  // What is under a point of the desktop.
  EXPECT_EQ(r->childAt(origin.x() + 120, origin.y() + 500)->text(QAccessible::Name), "Turned");
  EXPECT_EQ(r->childAt(origin.x() + 700, origin.y() + 10), nullptr);
}

TEST_F(DesktopAccessibilityBridgeTest, WithAnAlertUpTheWindowHoldsOnlyTheModalAlert) {
  window()->addSubview(element(QStringLiteral("Beneath"), UIAccessibilityTraitButton, CGRectMake(10, 100, 100, 40)));
  ASSERT_EQ(read(root()), QStringList{QStringLiteral("%1 Beneath").arg(int(QAccessible::Button))});
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("Leave?"), QStringLiteral("Your notes are kept."),
                                             std::weak_ptr<UIAlertViewDelegate>(), QStringLiteral("Stay"),
                                             QStringList{QStringLiteral("Leave")});
  alert->show();
  advance(1);
  QAccessibleInterface *r = root();
  ASSERT_EQ(r->childCount(), 1);
  QAccessibleInterface *surface = r->child(0);
  EXPECT_EQ(surface->role(), QAccessible::Dialog);
  EXPECT_TRUE(surface->state().modal);
  EXPECT_EQ(surface->parent(), r);
  const QStringList inside = read(surface);
  EXPECT_EQ(inside, inspected());
  EXPECT_FALSE(inside.join(" ").contains("Beneath"));
  EXPECT_TRUE(inside.join(" ").contains("Leave?")) << qPrintable(inside.join(" | "));
  ASSERT_GT(surface->childCount(), 0);
  EXPECT_EQ(surface->child(0)->parent(), surface);
  EXPECT_EQ(surface->indexOfChild(surface->child(surface->childCount() - 1)), surface->childCount() - 1);
  // Its button, pressed through the bridge, takes it down: the screen beneath comes back.
  QAccessibleInterface *stay = nullptr;
  for (int i = 0; i < surface->childCount(); ++i)
    if (surface->child(i)->text(QAccessible::Name) == "Stay") stay = surface->child(i);
  ASSERT_TRUE(stay) << qPrintable(inside.join(" | "));
  stay->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  advance(2);
  EXPECT_EQ(read(root()), QStringList{QStringLiteral("%1 Beneath").arg(int(QAccessible::Button))});
}

// A modal surface of the application's own: escape reaches it.
class EscapingView : public UIView {
public:
  using UIView::UIView;
  int escapes = 0;

protected:
  bool ownAccessibilityPerformEscape() override { return ++escapes > 0; }
};

TEST_F(DesktopAccessibilityBridgeTest, EscapeReachesAModalSurface) {
  window()->addSubview(element(QStringLiteral("Beneath"), UIAccessibilityTraitButton, CGRectMake(10, 100, 100, 40)));
  auto sheet = std::make_shared<EscapingView>(CGRectMake(0, 300, 375, 300));
  sheet->setAccessibilityViewIsModal(true);
  sheet->addSubview(element(QStringLiteral("Done"), UIAccessibilityTraitButton, CGRectMake(10, 10, 100, 40)));
  window()->addSubview(sheet);
  QAccessibleInterface *r = root();
  ASSERT_EQ(r->childCount(), 1);
  QAccessibleInterface *surface = r->child(0);
  EXPECT_EQ(read(surface), QStringList{QStringLiteral("%1 Done").arg(int(QAccessible::Button))});
  ASSERT_EQ(surface->actionInterface()->actionNames(), QStringList{AccessibleElement::escapeAction()});
  surface->actionInterface()->doAction(AccessibleElement::escapeAction());
  EXPECT_EQ(sheet->escapes, 1);
  // Gone from the window: the surface is an element of nothing, and the window has its screen back.
  sheet->removeFromSuperview();
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification);
  EXPECT_EQ(read(r), QStringList{QStringLiteral("%1 Beneath").arg(int(QAccessible::Button))});
  EXPECT_EQ(surface->childCount(), 0);
}

TEST_F(DesktopAccessibilityBridgeTest, InterfacesAreMadeWhenAskedAndAGoneElementAnswersInvalid) {
  // 2 000 views: nothing is walked or made until a reader asks (none listens here).
  bridge().setEventWatcher({});
  std::vector<std::shared_ptr<CountingView>> views;
  for (int i = 0; i < 2000; ++i) {
    views.push_back(
        element(QStringLiteral("Row %1").arg(i), UIAccessibilityTraitStaticText, CGRectMake(0, i * 0.3, 375, 0.3)));
    window()->addSubview(views.back());
  }
  host->show();
  advance(1);
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification);
  EXPECT_EQ(bridge().interfaceCount(), 0u);
  EXPECT_EQ(views[7]->loads, 0) << "no reader, no walk";

  QAccessibleInterface *r = root();
  ASSERT_EQ(r->childCount(), 2000);
  EXPECT_EQ(bridge().interfaceCount(), 0u) << "counting makes nothing";
  QAccessibleInterface *seventh = r->child(7);
  EXPECT_EQ(bridge().interfaceCount(), 1u);
  const QAccessible::Id id = QAccessible::uniqueId(seventh);
  EXPECT_EQ(QAccessible::accessibleInterface(id), seventh);

  views[7]->removeFromSuperview();
  views.erase(views.begin() + 7);
  // Gone, but not yet dropped: it answers as nothing, without a crash.
  EXPECT_FALSE(seventh->isValid());
  EXPECT_TRUE(seventh->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(seventh->rect(), QRect());
  EXPECT_EQ(seventh->role(), QAccessible::NoRole);
  EXPECT_TRUE(seventh->state().invalid);
  EXPECT_EQ(seventh->parent(), nullptr);
  EXPECT_TRUE(seventh->actionInterface()->actionNames().isEmpty());
  seventh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(r->indexOfChild(seventh), -1);
  // Dropped after the next change.
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification);
  processEvents();
  EXPECT_EQ(bridge().interfaceCount(), 0u);
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_EQ(r->childCount(), 1999);
}

TEST_F(DesktopAccessibilityBridgeTest, NotificationsReachTheBusAsQtEvents) {
  auto first = element(QStringLiteral("First"), UIAccessibilityTraitButton, CGRectMake(10, 100, 100, 40));
  auto volume = element(QStringLiteral("Volume"), UIAccessibilityTraitAdjustable, CGRectMake(10, 200, 300, 40));
  volume->setAccessibilityValue(QStringLiteral("0%"));
  window()->addSubview(first);
  window()->addSubview(volume);
  host->show();
  advance(1);
  const auto types = [&] {
    QStringList seen;
    for (const Event &e : events)
      seen << QStringLiteral("%1:%2").arg(int(e.type), 0, 16).arg(e.name);
    events.clear();
    return seen;
  };
  const auto said = [](QAccessible::Event type, const QString &name) {
    return QStringLiteral("%1:%2").arg(int(type), 0, 16).arg(name);
  };
  const QString window = host->title();

  // A structure change is a reorder of the window and, for bridges that drop reorders, its first
  // child made anew.
  const QStringList changed{said(QAccessible::ObjectReorder, window), said(QAccessible::ObjectCreated, "First")};
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification);
  EXPECT_EQ(types(), changed + QStringList{said(QAccessible::Focus, "First")});
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, UIAccessibilityPtr(volume));
  EXPECT_EQ(types(), changed + QStringList{said(QAccessible::Focus, "Volume")});
  EXPECT_TRUE(root()->child(1)->state().focused);
  UIAccessibilityPostNotification(1020, UIAccessibilityPtr(first));
  EXPECT_EQ(types(), QStringList{said(QAccessible::Focus, "First")});

  // An announcement: a notification under the window, shown with the text as its name.
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, "Download finished");
  EXPECT_EQ(types(), changed + QStringList({said(QAccessible::ObjectShow, "Download finished"),
                                            said(QAccessible::NameChanged, "Download finished")}));
  QAccessibleInterface *r = root();
  ASSERT_EQ(r->childCount(), 3);
  EXPECT_EQ(r->child(2)->role(), QAccessible::Notification);
  EXPECT_EQ(r->indexOfChild(r->child(2)), 2);
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification);
  EXPECT_EQ(r->childCount(), 2) << "a new screen spends the announcement";
  types();

  // The focused element's value, changed by the reader or by itself.
  UIAccessibilityPostNotification(1020, UIAccessibilityPtr(volume));
  types();
  QAccessibleInterface *slider = r->child(1);
  ASSERT_TRUE(slider->valueInterface());
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(events[0].value.toDouble(), 10.0);
  events.clear();
  slider->valueInterface()->setCurrentValue(0.0);
  EXPECT_EQ(volume->accessibilityValue(), "0%");
  events.clear();
  volume->setAccessibilityValue(QStringLiteral("70%"));
  volume->setNeedsDisplay();
  advance(0.1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(events[0].value.toDouble(), 70.0);
  // Frames with nothing new say nothing.
  events.clear();
  const auto sent = bridge().eventsSent();
  advance(1);
  first->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  advance(1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(bridge().eventsSent(), sent);
}

// The platform's own screens post nothing when they change: a painted change that reads otherwise
// is told as one, once a reader has read the window.
TEST_F(DesktopAccessibilityBridgeTest, AScreenThatReadsOtherwiseAfterAFrameIsToldToTheReader) {
  auto first = element(QStringLiteral("First"), UIAccessibilityTraitButton, CGRectMake(10, 100, 100, 40));
  window()->addSubview(first);
  host->show();
  advance(1);
  processEvents();
  EXPECT_TRUE(events.empty()) << "nothing is told before a reader has read";
  ASSERT_EQ(root()->childCount(), 1);
  root()->child(0)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  events.clear();

  // Painted, reading the same: nothing.
  first->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  advance(1);
  processEvents();
  EXPECT_TRUE(events.empty());

  // A sheet over it: the window's children changed, and the cursor starts on the sheet.
  auto sheet = std::make_shared<UIView>(CGRectMake(0, 300, 375, 300));
  sheet->setAccessibilityViewIsModal(true);
  sheet->addSubview(element(QStringLiteral("Done"), UIAccessibilityTraitButton, CGRectMake(10, 10, 100, 40)));
  window()->addSubview(sheet);
  advance(1);
  processEvents();
  QStringList seen;
  for (const Event &e : events)
    seen << QStringLiteral("%1:%2").arg(int(e.type), 0, 16).arg(e.name);
  EXPECT_EQ(seen, (QStringList{QStringLiteral("%1:%2").arg(int(QAccessible::ObjectReorder), 0, 16).arg(host->title()),
                               QStringLiteral("%1:").arg(int(QAccessible::ObjectCreated), 0, 16),
                               QStringLiteral("%1:Done").arg(int(QAccessible::Focus), 0, 16)}));
}

TEST_F(DesktopAccessibilityBridgeTest, VoiceOverFollowsTheReaderUnlessHeld) {
  platform::setVoiceOverRunning(false);
  bridge().accessibilityActiveChanged(true);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
  bridge().accessibilityActiveChanged(false);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());

  bridge().holdVoiceOver(true);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
  bridge().accessibilityActiveChanged(false);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning()) << "held on";
  bridge().holdVoiceOver(false);
  bridge().accessibilityActiveChanged(true);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning()) << "held off";
  bridge().holdVoiceOver(std::nullopt);
  bridge().accessibilityActiveChanged(true);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());

  // The device profile's setting holds the flag for the run; a test's hold still wins.
  const UIDeviceProfile before = UIDeviceProfile::current();
  UIDeviceProfile quiet = before;
  quiet.voiceOver = false;
  UIDeviceProfile::setCurrent(quiet);
  bridge().accessibilityActiveChanged(true);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning()) << "profile holds it off";
  bridge().holdVoiceOver(true);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning()) << "the test's hold wins";
  bridge().holdVoiceOver(std::nullopt);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  quiet.voiceOver = true;
  UIDeviceProfile::setCurrent(quiet);
  bridge().accessibilityActiveChanged(false);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning()) << "profile holds it on";
  UIDeviceProfile::setCurrent(before);
  bridge().accessibilityActiveChanged(false);
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
}

} // namespace
