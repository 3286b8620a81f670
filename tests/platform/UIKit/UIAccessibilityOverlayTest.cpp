#include "TouchWindowTest.h"

#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

using namespace lumora::test;

// A table of the application's kind: a view shown in place of rows while it has none.
class EmptyContentTable : public UITableView {
public:
  using UITableView::UITableView;
  UIViewPtr emptyContentView;
};
NS_READABLE_KEYS(EmptyContentTable,
                 {"_emptyContentView", [](const EmptyContentTable &t) { return t.emptyContentView; }});

namespace {

class AccessibilityOverlayTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    NSOverlayResetForTesting();
    TouchWindowTest::TearDown();
  }
};

// The empty view while it is shown, else null.
UIViewPtr shownEmptyView(NSObject &table) {
  const auto view = NSObjectFromVariant<UIView>(table.valueForKey(QStringLiteral("_emptyContentView")));
  return view && !view->isHidden() ? view : nullptr;
}

void installEmptyContentOverlay() {
  ASSERT_TRUE(
      NSOverlayInstall(QStringLiteral("EmptyContentTableAccessibility"), QStringLiteral("EmptyContentTable"),
                       {NSOverlayMethod::make<NSInteger()>(QStringLiteral("accessibilityElementCount"),
                                                           [](NSObject &self, const NSSuper<NSInteger()> &super) {
                                                             return shownEmptyView(self) ? 1 : super();
                                                           }),
                        NSOverlayMethod::make<UIAccessibilityPtr(NSInteger)>(
                            QStringLiteral("accessibilityElementAtIndex:"),
                            [](NSObject &self, const NSSuper<UIAccessibilityPtr(NSInteger)> &super, NSInteger index) {
                              const auto empty = shownEmptyView(self);
                              return empty ? UIAccessibilityPtr(empty) : super(index);
                            }),
                        NSOverlayMethod::make<NSInteger(UIAccessibilityPtr)>(
                            QStringLiteral("indexOfAccessibilityElement:"),
                            [](NSObject &self, const NSSuper<NSInteger(UIAccessibilityPtr)> &super,
                               UIAccessibilityPtr element) { return shownEmptyView(self) ? 0 : super(element); }),
                        NSOverlayMethod::make<bool()>(QStringLiteral("isAccessibilityElement"),
                                                      [](NSObject &self, const NSSuper<bool()> &super) {
                                                        return shownEmptyView(self) ? false : super();
                                                      })}));
}

TEST_F(AccessibilityOverlayTest, AnEmptyTableOverlaidToShowItsEmptyViewIsReadAsThatOneElement) {
  installEmptyContentOverlay();
  auto table = std::make_shared<EmptyContentTable>(CGRectMake(0, 0, 320, 480));
  auto empty = std::make_shared<UIView>(CGRectMake(0, 100, 320, 200));
  empty->setIsAccessibilityElement(true);
  empty->setAccessibilityLabel(QStringLiteral("No posts yet"));
  empty->addSubview(std::make_shared<UILabel>());
  table->emptyContentView = empty;
  table->addSubview(empty);
  table->addSubview(std::make_shared<UILabel>());
  window->addSubview(table);
  table->layoutIfNeeded();

  const auto inspector = UIAccessibilityInspector::start();
  const auto elements = inspector->elements();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].element, empty);
  EXPECT_EQ(elements[0].label, QStringLiteral("No posts yet"));
  EXPECT_EQ(table->indexOfAccessibilityElement(nullptr), 0);

  // Hidden again, the table answers as the kit's table does: no rows, no elements.
  empty->setHidden(true);
  EXPECT_EQ(table->accessibilityElementCount(), 0);
  EXPECT_TRUE(inspector->elements().empty());
}

TEST_F(AccessibilityOverlayTest, EveryGetterAndActionConsultsTheRegistryAndReachesTheClassAsSuper) {
  ASSERT_TRUE(NSOverlayInstall(
      QStringLiteral("UILabelAccessibility"), QStringLiteral("UILabel"),
      {NSOverlayMethod::make<QString()>(
           QStringLiteral("accessibilityLabel"),
           [](NSObject &, const NSSuper<QString()> &super) { return super() + QStringLiteral(" (overlaid)"); }),
       NSOverlayMethod::make<UIAccessibilityTraits()>(
           QStringLiteral("accessibilityTraits"),
           [](NSObject &, const NSSuper<UIAccessibilityTraits()> &super) { return super() | (1ULL << 27); }),
       NSOverlayMethod::make<bool()>(QStringLiteral("accessibilityPerformEscape"),
                                     [](NSObject &, const NSSuper<bool()> &) { return true; }),
       NSOverlayMethod::make<NSInteger()>(QStringLiteral("_accessibilitySortPriority"),
                                          [](NSObject &, const NSSuper<NSInteger()> &) { return NSInteger(7); }),
       NSOverlayMethod::make<UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)>(
           QStringLiteral("_accessibilityHitTest:withEvent:"),
           [](NSObject &self, const NSSuper<UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)> &, CGPoint point,
              std::shared_ptr<UIEvent>) {
             auto &label = dynamic_cast<UILabel &>(self);
             return point.x < 5 ? std::static_pointer_cast<UIAccessibility>(label.shared_from_this()) : nullptr;
           })}));
  auto label = std::make_shared<UILabel>();
  label->setText(QStringLiteral("Notes"));
  auto view = std::make_shared<UIView>();
  EXPECT_EQ(label->accessibilityLabel(), QStringLiteral("Notes (overlaid)"));
  EXPECT_EQ(label->accessibilityTraits(), UIAccessibilityTraitStaticText | (1ULL << 27));
  EXPECT_TRUE(label->accessibilityPerformEscape());
  EXPECT_EQ(label->_accessibilitySortPriority(), 7);
  EXPECT_EQ(label->_accessibilityHitTestWithEvent(CGPointMake(1, 1), nullptr), label);
  EXPECT_EQ(label->_accessibilityHitTestWithEvent(CGPointMake(9, 1), nullptr), nullptr);
  // A superclass keeps its own answers.
  EXPECT_FALSE(view->accessibilityPerformEscape());
  EXPECT_EQ(view->_accessibilitySortPriority(), 0);
}

TEST_F(AccessibilityOverlayTest, OverlaysReadTheProtocolByKeyAndClearARowsPartsThroughIt) {
  auto outer = std::make_shared<UIView>();
  auto inner = std::make_shared<UILabel>();
  inner->setText(QStringLiteral("Inner"));
  outer->addSubview(inner);
  EXPECT_EQ(NSObjectFromVariant<UIView>(inner->valueForKey(QStringLiteral("accessibilityContainer"))), outer);
  EXPECT_EQ(inner->valueForKey(QStringLiteral("isAccessibilityElement")), QVariant(true));
  EXPECT_EQ(inner->valueForKey(QStringLiteral("accessibilityTraits")).toULongLong(), UIAccessibilityTraitStaticText);

  auto cell = std::make_shared<UITableViewCell>();
  cell->textLabel()->setText(QStringLiteral("Row"));
  EXPECT_EQ(cell->accessibilityLabel(), QStringLiteral("Row"));
  cell->contentView()->addSubview(std::make_shared<UILabel>());
  auto later = std::make_shared<UILabel>();
  later->setText(QStringLiteral("Later"));
  cell->contentView()->addSubview(later);
  EXPECT_EQ(cell->accessibilityLabel(), QStringLiteral("Row"));
  EXPECT_FALSE(cell->valueForKey(QStringLiteral("_accessibilityClearChildren")).isValid());
  EXPECT_EQ(cell->accessibilityLabel(), QStringLiteral("Row, Later"));
}

} // namespace
