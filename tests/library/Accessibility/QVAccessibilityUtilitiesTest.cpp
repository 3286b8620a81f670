/*
 * Checks the accessibility helpers in groups: spoken texts, walks down from a view and up its
 * containers, values kept and read by key, guarded blocks, and an element that takes its label and
 * frame from another view. The small view classes supply what the helpers look for: AxKeyedView
 * publishes key tables, AxContainerView answers its own elements. walkOrder turns a search into a
 * trace, so the visiting order can be compared as a list of identifiers.
 */
#include "LumoraTest.h"

#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAXMoreLabelElement.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Accessibility/UIView+QVAccessibilityExtensions.h"
#include "Foundation/NSException.h"
#include "Foundation/NSWritableKeys.h"
#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <stdexcept>

using namespace lumora::test;

namespace {

// A view that keeps a member readable and writable by key.
class AxKeyedView : public UIView {
public:
  bool preventAutoScroll = false;
  int count = 0;
};
// Readable and writable keys are separate tables: through a key, title can only be read and count
// only written. The leading underscore belongs to the key; the member has none.
NS_READABLE_KEYS(AxKeyedView, {"_preventAutoScroll", [](const AxKeyedView &v) { return v.preventAutoScroll; }},
                 {"title", [](const AxKeyedView &) { return QStringLiteral("yes"); }});
NS_WRITABLE_KEYS(AxKeyedView, {"_preventAutoScroll", [](AxKeyedView &v, bool on) { v.preventAutoScroll = on; }},
                 {"count", [](AxKeyedView &v, int n) { v.count = n; }});
class AxKeyedLeaf : public AxKeyedView {};

// A container that answers its elements itself (or NSNotFound, to say it is none).
class AxContainerView : public UIView {
public:
  std::vector<UIAccessibilityPtr> items;
  NSInteger count = -1;

protected:
  // A count of -1 means the real size of items. Zero or more is passed on as it is, which lets a
  // test report NSNotFound while items is still filled.
  NSInteger ownAccessibilityElementCount() const override { return count >= 0 ? count : NSInteger(items.size()); }
  // Out of range gives null, and items may itself hold a null in a valid slot.
  UIAccessibilityPtr ownAccessibilityElementAtIndex(NSInteger index) const override {
    return index >= 0 && index < NSInteger(items.size()) ? items[size_t(index)] : nullptr;
  }
};

UIViewPtr named(const QString &identifier) {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  view->setAccessibilityIdentifier(identifier);
  return view;
}

// The identifiers in the order the descendant walk examines them.
QStringList walkOrder(const UIAccessibilityPtr &root) {
  QStringList seen;
  // Returning false for each object keeps the search going to the end; its result is dropped
  // because only the visits matter.
  QV::_accessibilityFindDescendant(root, [&](const UIAccessibilityPtr &object) {
    seen << object->accessibilityIdentifier();
    return false;
  });
  return seen;
}

} // namespace

class QVAccessibilityUtilitiesTest : public LumoraTest {};

TEST_F(QVAccessibilityUtilitiesTest, DurationsSpeakThePartsPresent) {
  // Fractions are cut, not rounded, so 59.9 gives 59. Parts that are zero are left out, like the
  // seconds in 3660, but 0 itself still says "0 seconds". 7322 is 2 * 3600 + 2 * 60 + 2.
  const struct {
    double seconds;
    const char *spoken;
  } cases[] = {
      {0, "0 seconds"},
      {1, "1 second"},
      {59.9, "59 seconds"},
      {-5, "-5 seconds"},
      {60, "1 minute"},
      {61, "1 minute 1 second"},
      {3600, "1 hour"},
      {3601, "1 hour 1 second"},
      {3660, "1 hour 1 minute"},
      {7322, "2 hours 2 minutes 2 seconds"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QVAccessibilityDurationString(c.seconds), QString::fromUtf8(c.spoken)) << c.seconds;
}

TEST_F(QVAccessibilityUtilitiesTest, TableTextsJoinsAndPercentages) {
  EXPECT_EQ(QVAccessibilityLocalizedString(QStringLiteral("seconds.plural")), QStringLiteral("%1$@ seconds"));
  // A key the table lacks is nil, and so is its format.
  EXPECT_TRUE(QVAccessibilityLocalizedString(QStringLiteral("no.such.key")).isNull());
  EXPECT_TRUE(QVAccessibilityLocalizedFormat(QStringLiteral("no.such.key"), {QStringLiteral("1")}).isNull());

  // Null and empty strings are skipped before joining, so no stray separator appears: the first
  // row keeps two of four values and one comma.
  const struct {
    QStringList values;
    QString joined;
  } joins[] = {
      {{QStringLiteral("Play"), QString(), QStringLiteral(""), QStringLiteral("Button")}, QStringLiteral("Play, Button")},
      {{QStringLiteral(""), QStringLiteral("Second")}, QStringLiteral("Second")},
      {{QStringLiteral("Only")}, QStringLiteral("Only")},
      {{QString(), QStringLiteral("")}, QString()},
  };
  for (const auto &j : joins)
    EXPECT_EQ(QVAccessibilityJoinStrings(j.values), j.joined) << j.values.join(u'|').toStdString();
  // EXPECT_EQ takes null and empty strings as equal, so only this isNull check pins the result to
  // null.
  EXPECT_TRUE(QVAccessibilityJoinStrings({}).isNull());

  // The second argument is the number of decimals. 0.5 and 0.125 are exact in binary, so no
  // rounding blurs the expected text.
  EXPECT_EQ(QVAccessibilityPercentString(0.5f, 0), QStringLiteral("50%"));
  EXPECT_EQ(QVAccessibilityPercentString(0.125f, 1), QStringLiteral("12.5%"));
}

TEST_F(QVAccessibilityUtilitiesTest, DescendantWalkIsDepthFirstFromTheReceiver) {
  const auto root = named(QStringLiteral("root"));
  const auto a = named(QStringLiteral("a"));
  const auto b = named(QStringLiteral("b"));
  root->addSubview(a);
  root->addSubview(b);
  a->addSubview(named(QStringLiteral("a1")));
  a->addSubview(named(QStringLiteral("a2")));
  // Each child's subtree is finished before its sibling starts; level by level, b would come
  // before a1.
  EXPECT_EQ(walkOrder(root), QStringList({"root", "a", "a1", "a2", "b"}));
  // The receiver is examined too, and first, so a predicate that fits it ends the search before
  // any child is seen.
  EXPECT_EQ(QV::_accessibilityFindDescendant(root, [](const UIAccessibilityPtr &) { return true; }), root);
  EXPECT_EQ(QV::qvaxDescendentOfType(root, QStringLiteral("UIView")), root);

  // A container's elements in index order replace its subviews; NSNotFound means none.
  const auto container = std::make_shared<AxContainerView>();
  container->setAccessibilityIdentifier(QStringLiteral("c"));
  container->addSubview(named(QStringLiteral("sub")));
  const auto e0 = std::make_shared<UIAccessibilityElement>(container);
  e0->setAccessibilityIdentifier(QStringLiteral("e0"));
  const auto e1 = std::make_shared<UIAccessibilityElement>(container);
  e1->setAccessibilityIdentifier(QStringLiteral("e1"));
  // The null at index 1 must be stepped over, not end the walk, or e1 would be lost.
  container->items = {e0, nullptr, e1};
  EXPECT_EQ(walkOrder(container), QStringList({"c", "e0", "e1"}));
  container->count = NSNotFound;
  EXPECT_EQ(walkOrder(container), QStringList({"c", "sub"}));

  // The first element of the walk, past views that are none.
  container->count = -1;
  // With count back at -1 the three items are reported again; the container is no element itself,
  // so e0 is the first hit.
  EXPECT_EQ(QV::qvaxUnignoredDescendant(container), e0);
}

TEST_F(QVAccessibilityUtilitiesTest, AncestorsFollowTheContainerChain) {
  const auto outer = std::make_shared<AxKeyedView>();
  const auto inner = std::make_shared<UIView>();
  outer->addSubview(inner);
  const auto element = std::make_shared<UIAccessibilityElement>(inner);
  // The chain is element, inner, outer. inner is a plain UIView and is passed by here; the next
  // search stops at it, since the nearest match wins although outer is a UIView too.
  EXPECT_EQ(QV::qvaxAncestorIsKindOf(*element, QStringLiteral("AxKeyedView")), outer);
  EXPECT_EQ(QV::qvaxAncestorIsKindOf(*element, QStringLiteral("UIView")), inner);
  EXPECT_EQ(QV::qvaxAncestorIsKindOf(*outer, QStringLiteral("UIView")), nullptr);
  EXPECT_EQ(QV::qvaxElementIsAncestor(*element, outer), outer);
  // Asked the other way round: element sits below inner, so it is not among inner's ancestors.
  EXPECT_EQ(QV::qvaxElementIsAncestor(*inner, element), nullptr);
  // The chain starts above the receiver.
  EXPECT_EQ(QV::_qvaxFindAncestor(*inner, [&](const UIAccessibilityPtr &o) { return o == inner; }), nullptr);
}

TEST_F(QVAccessibilityUtilitiesTest, TagsStorageAndKeyedReadsAndWrites) {
  const auto view = std::make_shared<AxKeyedLeaf>();
  QV::qvaxSetIdentification(*view, QStringLiteral("InfoButton"));
  EXPECT_EQ(QV::qvaxIdentification(*view), QStringLiteral("InfoButton"));
  // A null string clears the tag.
  QV::qvaxSetIdentification(*view, QString());
  EXPECT_TRUE(QV::qvaxIdentification(*view).isNull());

  // Keys by the string itself: each its own slot, kept until removed.
  QV::qvaxStorageSetRetainedValue(*view, 1, QStringLiteral("first"));
  QV::qvaxStorageSetRetainedValue(*view, 2, QStringLiteral("second"));
  EXPECT_EQ(QV::qvaxStorageValueForKey(*view, QStringLiteral("first")), QVariant(1));
  EXPECT_EQ(QV::qvaxStorageValueForKey(*view, QStringLiteral("second")), QVariant(2));
  // An invalid QVariant removes the slot under its key and leaves the other one alone.
  QV::qvaxStorageSetRetainedValue(*view, QVariant(), QStringLiteral("first"));
  EXPECT_FALSE(QV::qvaxStorageValueForKey(*view, QStringLiteral("first")).isValid());
  EXPECT_EQ(QV::qvaxStorageValueForKey(*view, QStringLiteral("second")), QVariant(2));

  // An unknown key is no error: the read gives an invalid QVariant, and the bool form gives false.
  EXPECT_FALSE(QV::qvaxValueForKey(*view, QStringLiteral("noSuchKey")).isValid());
  EXPECT_FALSE(QV::qvaxBoolForKey(*view, QStringLiteral("noSuchKey")));
  EXPECT_FALSE(QV::qvaxBoolForKey(*view, QStringLiteral("title"))); // a text is no number

  // Typed writes through the class's setters, inherited by the subclass.
  EXPECT_TRUE(QV::qvaxSetValueForKey(*view, QStringLiteral("_preventAutoScroll"), true));
  EXPECT_TRUE(QV::qvaxBoolForKey(*view, QStringLiteral("_preventAutoScroll")));
  EXPECT_TRUE(QV::qvaxSetValueForKey(*view, QStringLiteral("count"), 7.0));
  EXPECT_EQ(view->count, 7);
  // 7.0 could be converted to the int the setter takes, but "seven" and an invalid value cannot;
  // refused writes must leave count at 7.
  EXPECT_FALSE(QV::qvaxSetValueForKey(*view, QStringLiteral("count"), QStringLiteral("seven")));
  EXPECT_FALSE(QV::qvaxSetValueForKey(*view, QStringLiteral("count"), QVariant()));
  EXPECT_EQ(view->count, 7);
  EXPECT_FALSE(QV::qvaxSetValueForKey(*view, QStringLiteral("title"), QStringLiteral("no setter")));
  const auto plain = std::make_shared<UIView>();
  EXPECT_FALSE(QV::qvaxSetValueForKey(*plain, QStringLiteral("count"), 1));
}

TEST_F(QVAccessibilityUtilitiesTest, GuardedBlockLogsAndTheCallerGoesOn) {
  int after = 0;
  testing::internal::CaptureStderr();
  // One block throws an NSException, the other a std::exception. Both must be caught inside the
  // helper, or after would never reach 1.
  QVAccessibilityPerformSafely([] { NSException::raise(QStringLiteral("NSRangeException"), QStringLiteral("index 3")); });
  QVAccessibilityPerformSafely([] { throw std::runtime_error("broken"); });
  ++after;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(after, 1);
  // The frames after "Stacktrace: " vary between builds, so the match stops there.
  EXPECT_NE(log.find("Caught exception 'NSRangeException' while performing safe block; reason: 'index 3'. Stacktrace: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("reason: 'broken'"), std::string::npos) << log;
}

TEST_F(QVAccessibilityUtilitiesTest, MoreLabelElementSpeaksForItsLabel) {
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  // The offset of 10, 20 makes local and window coordinates differ, so a frame left unconverted
  // would show up.
  const auto label = std::make_shared<UIView>(CGRectMake(10, 20, 100, 30));
  label->setAccessibilityLabel(QStringLiteral("A long description"));
  window->addSubview(label);
  auto element = std::make_shared<QVAXMoreLabelElement>(window, label);
  EXPECT_EQ(element->accessibilityLabel(), QStringLiteral("A long description"));
  EXPECT_EQ(element->accessibilityFrame(), label->accessibilityFrame());
  EXPECT_EQ(element->accessibilityFrame(), QVAccessibilityConvertRectToScreen(label->bounds(), label));
  // The label is the element's delegate. Without it there is no rectangle to convert and the frame
  // falls back to CGRectZero, as the helper does for a null view.
  element->setDelegate(nullptr);
  EXPECT_EQ(element->accessibilityFrame(), CGRectZero);
  EXPECT_EQ(QVAccessibilityConvertRectToScreen(CGRectMake(1, 1, 1, 1), nullptr), CGRectZero);

  // The annotation popover a view belongs to is not kept alive by it.
  auto controller = std::make_shared<UIViewController>();
  QV::qvaxSetParentAnnotationPopoverViewController(*label, controller);
  EXPECT_EQ(QV::qvaxParentAnnotationPopoverViewController(*label), controller);
  // This drops the last strong reference; the getter must then give null rather than a dangling
  // pointer.
  controller.reset();
  EXPECT_EQ(QV::qvaxParentAnnotationPopoverViewController(*label), nullptr);
}
