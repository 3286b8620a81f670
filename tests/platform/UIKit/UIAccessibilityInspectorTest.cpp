#include "TouchWindowTest.h"

#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCellAccessibilityElement.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <QStringList>

using namespace lumora::test;

namespace {

UILabelPtr label(const QString &text, const CGRect &frame = CGRectMake(0, 0, 100, 20)) {
  auto l = std::make_shared<UILabel>();
  l->setFrame(frame);
  l->setText(text);
  return l;
}

QStringList spoken(const std::vector<UIAccessibilityInspectorElement> &elements) {
  QStringList texts;
  for (const auto &e : elements)
    texts.append(e.spokenText());
  return texts;
}

// A view that answers the private hooks the reader calls.
class HookedView : public UIView {
public:
  using UIView::UIView;
  NSInteger priority = 0;
  bool keepsOrder = false;
  bool escapes = false;
  int loads = 0;
  std::function<void(HookedView &)> onLoad;

protected:
  NSInteger own_accessibilitySortPriority() const override { return priority; }
  bool own_accessibilityServesAsContainingParentForOrder() const override { return keepsOrder; }
  bool ownAccessibilityPerformEscape() override { return escapes; }
  void own_accessibilityLoadAccessibilityInformation() override {
    ++loads;
    if (onLoad) onLoad(*this);
  }
};

class InspectorTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    inspector = UIAccessibilityInspector::start();
  }
  void TearDown() override {
    inspector.reset();
    NSOverlayResetForTesting();
    TouchWindowTest::TearDown();
  }

  std::shared_ptr<UIAccessibilityInspector> inspector;
};

TEST_F(InspectorTest, ReadsTheWindowDepthFirstSkippingWhatTheReaderCannotSee) {
  auto panel = std::make_shared<UIView>(CGRectMake(0, 40, 320, 100));
  auto button = std::make_shared<UIButton>();
  button->setFrame(CGRectMake(10, 10, 80, 30));
  button->setTitleForState(QStringLiteral("Download"), UIControlStateNormal);
  button->setAccessibilityHint(QStringLiteral("Saves the course"));
  panel->addSubview(label(QStringLiteral("Title")));
  panel->addSubview(button);
  auto hidden = label(QStringLiteral("Hidden"));
  hidden->setHidden(true);
  auto clear = label(QStringLiteral("Transparent"));
  clear->setAlpha(0);
  auto sealed = std::make_shared<UIView>();
  sealed->addSubview(label(QStringLiteral("Inside a sealed view")));
  sealed->setAccessibilityElementsHidden(true);
  window->addSubview(label(QStringLiteral("Header")));
  window->addSubview(panel);
  window->addSubview(hidden);
  window->addSubview(clear);
  window->addSubview(sealed);
  window->addSubview(label(QStringLiteral("Footer"), CGRectMake(0, 400, 320, 20)));

  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Header [staticText]", "Title [staticText]",
                                                        "Download, Saves the course [button]", "Footer [staticText]"}));
  EXPECT_EQ(inspector->transcript().split('\n').at(2),
            QStringLiteral("UIButton \"Download, Saves the course [button]\" {10, 50, 80, 30}"));
}

TEST_F(InspectorTest, AModalViewHidesItsSiblingsAndPrioritiesReorderWholeContainers) {
  auto bar = std::make_shared<HookedView>(CGRectMake(0, 400, 320, 44));
  bar->priority = 1000;
  bar->addSubview(label(QStringLiteral("Back")));
  bar->addSubview(label(QStringLiteral("Edit")));
  // Inside a container that keeps its place, an element's own priority does not move it.
  auto group = std::make_shared<HookedView>();
  group->keepsOrder = true;
  auto eager = std::make_shared<HookedView>();
  eager->priority = 5000;
  eager->addSubview(label(QStringLiteral("Grouped second")));
  group->addSubview(label(QStringLiteral("Grouped first")));
  group->addSubview(eager);
  window->addSubview(label(QStringLiteral("Body")));
  window->addSubview(group);
  window->addSubview(bar);
  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Back [staticText]", "Edit [staticText]", "Body [staticText]",
                                                        "Grouped first [staticText]", "Grouped second [staticText]"}));

  auto popover = std::make_shared<UIView>();
  popover->addSubview(label(QStringLiteral("In the popover")));
  popover->setAccessibilityViewIsModal(true);
  window->addSubview(popover);
  EXPECT_EQ(spoken(inspector->elements()), QStringList{"In the popover [staticText]"});
}

// Top to bottom, then leading to trailing, whatever order the views were added in: a bar at the
// top reads first and one at the bottom last.
TEST_F(InspectorTest, ReadsTopToBottomThenLeadingToTrailing) {
  auto bottomBar = std::make_shared<UIView>(CGRectMake(0, 436, 320, 44));
  bottomBar->addSubview(label(QStringLiteral("Courses"), CGRectMake(10, 10, 80, 20)));
  auto topBar = std::make_shared<UIView>(CGRectMake(0, 20, 320, 44));
  topBar->addSubview(label(QStringLiteral("Edit"), CGRectMake(260, 12, 50, 20)));
  topBar->addSubview(label(QStringLiteral("Inbox"), CGRectMake(120, 14, 80, 17)));
  topBar->addSubview(label(QStringLiteral("Back"), CGRectMake(8, 12, 50, 20)));
  // Content laid under the bars, as screens extend their views.
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  content->addSubview(label(QStringLiteral("Right"), CGRectMake(170, 100, 100, 24)));
  content->addSubview(label(QStringLiteral("Below"), CGRectMake(10, 140, 100, 20)));
  content->addSubview(label(QStringLiteral("Left"), CGRectMake(10, 104, 100, 20)));
  window->addSubview(bottomBar);
  window->addSubview(content);
  window->addSubview(topBar);
  EXPECT_EQ(spoken(inspector->elements()),
            (QStringList{"Back [staticText]", "Inbox [staticText]", "Edit [staticText]", "Left [staticText]",
                         "Right [staticText]", "Below [staticText]", "Courses [staticText]"}));
}

// A modal view deep in the tree hides everything else in the window, not only its siblings.
TEST_F(InspectorTest, AModalViewHidesTheRestOfTheWindowAtAnyDepth) {
  auto outside = label(QStringLiteral("Outside"), CGRectMake(0, 300, 100, 20));
  auto layer = std::make_shared<UIView>(CGRectMake(0, 0, 320, 280));
  auto covered = label(QStringLiteral("Covered"), CGRectMake(0, 10, 100, 20));
  auto panel = std::make_shared<UIView>(CGRectMake(0, 100, 320, 100));
  panel->addSubview(label(QStringLiteral("Inside")));
  panel->setAccessibilityViewIsModal(true);
  layer->addSubview(covered);
  layer->addSubview(panel);
  window->addSubview(layer);
  window->addSubview(outside);
  EXPECT_EQ(spoken(inspector->elements()), QStringList{"Inside [staticText]"});
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(50, 310)), nullptr);
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(50, 20)), nullptr);
  panel->setHidden(true);
  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Covered [staticText]", "Outside [staticText]"}));
}

// Tabs are buttons; a glyph-only system item says what it does; a screen's title is a header.
TEST_F(InspectorTest, BarsSpeakTheirTabsGlyphsAndTitle) {
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, 320, 44));
  auto item = std::make_shared<UINavigationItem>(QStringLiteral("Inbox"));
  item->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString()));
  bar->pushNavigationItemAnimated(item, false);
  auto tabs = std::make_shared<UITabBar>(CGRectMake(0, 431, 320, 49));
  auto courses = std::make_shared<UITabBarItem>(QStringLiteral("Courses"), nullptr, 0);
  auto search = std::make_shared<UITabBarItem>(QStringLiteral("Search"), nullptr, 1);
  search->setEnabled(false);
  tabs->setItems({courses, search});
  tabs->setSelectedItem(courses);
  window->addSubview(bar);
  window->addSubview(tabs);
  window->layoutIfNeeded();
  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Inbox [staticText header]", "Add [button]",
                                                        "Courses [button selected]", "Search [button notEnabled]"}));

  struct Glyph {
    UIBarButtonSystemItem item;
    const char *spoken;
  };
  for (const Glyph g :
       {Glyph{UIBarButtonSystemItemTrash, "Delete [button]"}, Glyph{UIBarButtonSystemItemAction, "Share [button]"},
        Glyph{UIBarButtonSystemItemCompose, "Compose [button]"},
        Glyph{UIBarButtonSystemItemRefresh, "Refresh [button]"},
        Glyph{UIBarButtonSystemItemFastForward, "Fast Forward [button]"},
        Glyph{UIBarButtonSystemItemDone, "Done [button]"}}) {
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
    toolbar->setItems({std::make_shared<UIBarButtonItem>(g.item, nullptr, QString())});
    toolbar->layoutIfNeeded();
    EXPECT_EQ(spoken(inspector->elementsOf(toolbar)), QStringList{QString::fromLatin1(g.spoken)});
  }
}

TEST_F(InspectorTest, EveryObjectLoadsItsInformationBeforeItIsRead) {
  auto view = std::make_shared<HookedView>();
  view->onLoad = [](HookedView &v) {
    v.setIsAccessibilityElement(true);
    v.setAccessibilityLabel(QStringLiteral("Loaded"));
  };
  window->addSubview(view);
  EXPECT_EQ(spoken(inspector->elements()), QStringList{"Loaded"});
  EXPECT_EQ(view->loads, 1);
}

// Reads some of its subviews first, as a notes text view does with its header.
template <typename Base> class WithHeaders : public Base {
public:
  using Base::Base;
  std::vector<UIViewPtr> headers;

protected:
  std::vector<UIViewPtr> own_accessibilitySupplementaryHeaderViews() const override { return headers; }
};

TEST_F(InspectorTest, HeaderViewsAreReadFirstAndOnce) {
  auto notes = std::make_shared<WithHeaders<UITextView>>(CGRectMake(0, 0, 320, 200));
  notes->setText(QStringLiteral("Body"));
  auto header = label(QStringLiteral("Note header"));
  notes->addSubview(header);
  notes->headers = {header};
  auto panel = std::make_shared<WithHeaders<UIView>>(CGRectMake(0, 200, 320, 100));
  auto title = label(QStringLiteral("Panel title"));
  panel->addSubview(label(QStringLiteral("Panel body")));
  panel->addSubview(title);
  panel->headers = {title};
  window->addSubview(notes);
  window->addSubview(panel);
  EXPECT_EQ(spoken(inspector->elements()),
            (QStringList{"Note header [staticText]", "Body", "Panel title [staticText]", "Panel body [staticText]"}));
}

TEST_F(InspectorTest, BarButtonsSayTheirItemsLabelElseTheirTitle) {
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
  auto edit = std::make_shared<UIBarButtonItem>(QStringLiteral("Edit"), UIBarButtonItemStylePlain, nullptr, QString());
  auto share =
      std::make_shared<UIBarButtonItem>(QStringLiteral("\u2191"), UIBarButtonItemStylePlain, nullptr, QString());
  share->setAccessibilityLabel(QStringLiteral("Share"));
  edit->setEnabled(false);
  toolbar->setItems({edit, UIBarButtonItem::flexibleSpaceItem(), share});
  window->addSubview(toolbar);
  toolbar->layoutIfNeeded();
  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Edit [button notEnabled]", "Share [button]"}));
}

class Rows : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return NSInteger(titles.size()); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, QStringLiteral("row"));
    cell->textLabel()->setText(titles[std::size_t(p.row())]);
    cell->detailTextLabel()->setText(QStringLiteral("Detail"));
    if (onCell) onCell(*cell, p.row());
    return cell;
  }
  std::vector<QString> titles;
  std::function<void(UITableViewCell &, NSInteger)> onCell;
};

class TableInspectorTest : public InspectorTest {
protected:
  void SetUp() override {
    InspectorTest::SetUp();
    table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setDataSource(rows);
    window->addSubview(table);
  }
  void show(std::vector<QString> titles) {
    rows->titles = std::move(titles);
    table->reloadData();
    table->layoutIfNeeded();
  }

  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  UITableViewPtr table;
};

TEST_F(TableInspectorTest, RowsAreReadAsOneElementEachOfTheCellElementClass) {
  show({QStringLiteral("Lecture 1"), QStringLiteral("Lecture 2")});
  table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->setSelected(true);
  const auto elements = inspector->elements();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].className, QStringLiteral("UITableViewCellAccessibilityElement"));
  EXPECT_TRUE(elements[0].element->isKindOfClassNamed(QStringLiteral("UIAccessibilityElement")));
  EXPECT_EQ(elements[0].label, QStringLiteral("Lecture 1, Detail"));
  EXPECT_EQ(elements[1].traits, UIAccessibilityTraitSelected);
  EXPECT_TRUE(CGRectEqualToRect(elements[1].frame, CGRectMake(0, 44, 320, 44)));
  EXPECT_EQ(elements[0].element->accessibilityContainer(), table);
  EXPECT_EQ(table->accessibilityElementCount(), 2);
  EXPECT_EQ(table->indexOfAccessibilityElement(elements[1].element), 1);
}

TEST_F(TableInspectorTest, AnEmptyTableHasNoElementsButItsOwnSubviewsStillSpeak) {
  show({});
  EXPECT_EQ(table->accessibilityElementCount(), 0);
  EXPECT_FALSE(table->isAccessibilityElement());
  EXPECT_TRUE(inspector->elements().empty());
  table->addSubview(label(QStringLiteral("No posts")));
  EXPECT_EQ(spoken(inspector->elements()), QStringList{"No posts [staticText]"});
}

// Refuses the row's element as container, as the kit's own text elements do.
class KeepsItsContainer : public UIAccessibilityElement {
public:
  using UIAccessibilityElement::UIAccessibilityElement;
  void setAccessibilityContainer(const UIAccessibilityPtr &container) override {
    if (container && container->className() == QStringLiteral("UITableViewCellAccessibilityElement")) return;
    UIAccessibilityElement::setAccessibilityContainer(container);
  }
};

// A view that lists elements of its own.
class ElementsView : public UIView {
public:
  using UIView::UIView;
  std::vector<UIAccessibilityPtr> parts;

protected:
  std::vector<UIAccessibilityPtr> ownAccessibilityContainerElements() const override { return parts; }
};

TEST_F(TableInspectorTest, RowsWithControlsOrElementsOfTheirOwnLetTheReaderReachEachPart) {
  std::shared_ptr<UIAccessibilityElement> plain, keeper;
  std::shared_ptr<ElementsView> owner;
  rows->onCell = [&](UITableViewCell &cell, NSInteger row) {
    if (row == 0) {
      auto toggle = std::make_shared<UISwitch>();
      cell.setAccessoryView(toggle);
      return;
    }
    owner = std::make_shared<ElementsView>();
    plain = std::make_shared<UIAccessibilityElement>(owner);
    plain->setAccessibilityLabel(QStringLiteral("Plain part"));
    keeper = std::make_shared<KeepsItsContainer>(owner);
    keeper->setAccessibilityLabel(QStringLiteral("Keeper part"));
    owner->parts = {plain, keeper};
    cell.contentView()->addSubview(owner);
  };
  show({QStringLiteral("Subscribe"), QStringLiteral("Assignment")});
  EXPECT_EQ(spoken(inspector->elements()),
            (QStringList{"Subscribe [staticText]", "Detail [staticText]", "0 [button]", "Assignment [staticText]",
                         "Detail [staticText]", "Plain part", "Keeper part"}));
  const auto rowElement = table->accessibilityElementAtIndex(1);
  EXPECT_FALSE(rowElement->isAccessibilityElement());
  EXPECT_EQ(plain->accessibilityContainer(), rowElement);
  EXPECT_EQ(keeper->accessibilityContainer(), owner);
}

TEST_F(TableInspectorTest, ARowGathersItsPartsOnceUntilToldToClearThem) {
  show({QStringLiteral("Post")});
  const auto cell = table->visibleCells().front();
  const auto rowElement = cell->accessibilityCellElement();
  EXPECT_EQ(rowElement->accessibilityLabel(), QStringLiteral("Post, Detail"));
  cell->contentView()->addSubview(label(QStringLiteral("Expanded"), CGRectMake(0, 60, 100, 10)));
  EXPECT_EQ(rowElement->accessibilityLabel(), QStringLiteral("Post, Detail"));
  cell->_accessibilityClearChildren();
  EXPECT_EQ(rowElement->accessibilityLabel(), QStringLiteral("Post, Detail, Expanded"));
}

TEST_F(InspectorTest, RecordsNotificationsAndMovesItsFocusAsTheyAsk) {
  auto first = label(QStringLiteral("First"));
  auto second = label(QStringLiteral("Second"), CGRectMake(0, 40, 100, 20));
  window->addSubview(first);
  window->addSubview(second);

  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, "AXScreenChangePopup");
  EXPECT_EQ(inspector->focusedElement(), first);
  UIAccessibilityPostNotification(1020, UIAccessibilityNotificationArgument(second));
  EXPECT_EQ(inspector->focusedElement(), second);
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, "AXAnnouncementTypeReorderSound");
  UIAccessibilityPostNotification(UIAccessibilityPageScrolledNotification, QStringLiteral("Page 2 of 3"));
  EXPECT_EQ(inspector->focusedElement(), second);
  UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, UIAccessibilityNotificationArgument(first));
  EXPECT_EQ(inspector->focusedElement(), first);

  const auto &heard = inspector->notifications();
  ASSERT_EQ(heard.size(), 5u);
  EXPECT_EQ(heard[0].notification, UIAccessibilityScreenChangedNotification);
  EXPECT_EQ(heard[0].text, QStringLiteral("AXScreenChangePopup"));
  EXPECT_EQ(heard[1].notification, 1020u);
  EXPECT_EQ(heard[1].element.lock(), second);
  EXPECT_EQ(heard[2].text, QStringLiteral("AXAnnouncementTypeReorderSound"));
  EXPECT_EQ(heard[3].notification, UIAccessibilityPageScrolledNotification);
  // A record does not keep its element alive.
  second->removeFromSuperview();
  const std::weak_ptr<UILabel> gone = second;
  second.reset();
  EXPECT_TRUE(gone.expired());
  inspector->clearNotifications();
  EXPECT_TRUE(inspector->notifications().empty());
}

// Answers hit tests itself, as a view that speaks for parts without views does.
class HitTestingView : public UIView {
public:
  using UIView::UIView;
  UIAccessibilityPtr answer;
  CGPoint asked = CGPointZero;

protected:
  UIAccessibilityPtr own_accessibilityHitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &) override {
    asked = point;
    return answer;
  }
};

TEST_F(InspectorTest, FindsTheElementUnderAFingerThroughHooksAndFrames) {
  auto under = label(QStringLiteral("Under"), CGRectMake(0, 0, 200, 100));
  auto over = label(QStringLiteral("Over"), CGRectMake(50, 50, 100, 100));
  auto hooked = std::make_shared<HitTestingView>(CGRectMake(0, 300, 100, 100));
  auto part = std::make_shared<UIAccessibilityElement>(hooked);
  hooked->answer = part;
  window->addSubview(under);
  window->addSubview(over);
  window->addSubview(hooked);
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(60, 60)), over);
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(10, 10)), under);
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(300, 250)), nullptr);
  EXPECT_EQ(inspector->elementAtPoint(CGPointMake(30, 320)), part);
  // The hook hears the point in its own coordinates.
  EXPECT_TRUE(CGPointEqualToPoint(hooked->asked, CGPointMake(30, 20)));
}

class ActivatingButton : public UIButton {
public:
  bool handles = false;
  bool supports = true;
  int activations = 0;

protected:
  bool ownAccessibilityActivate() override {
    ++activations;
    return handles;
  }
  bool own_accessibilitySupportsActivateAction() const override { return supports; }
};

struct ActivateCase {
  const char *name;
  bool handles, supports;
  int activations, taps;
};

class InspectorActivateTest : public InspectorTest, public ::testing::WithParamInterface<ActivateCase> {};

TEST_P(InspectorActivateTest, ActivatesOrTapsTheActivationPoint) {
  const ActivateCase &c = GetParam();
  auto button = std::make_shared<ActivatingButton>();
  button->setFrame(CGRectMake(100, 100, 80, 40));
  button->handles = c.handles;
  button->supports = c.supports;
  int taps = 0;
  const auto target = std::make_shared<int>(0);
  button->addTargetActionForControlEvents(
      target, QStringLiteral("tapped:"), [&](const auto &, const auto &, const auto &) { ++taps; },
      UIControlEventTouchUpInside);
  window->addSubview(button);
  EXPECT_TRUE(inspector->activate(button));
  EXPECT_EQ(button->activations, c.activations);
  EXPECT_EQ(taps, c.taps);
}

INSTANTIATE_TEST_SUITE_P(Cases, InspectorActivateTest,
                         ::testing::Values(ActivateCase{"HandledByTheElement", true, true, 1, 0},
                                           ActivateCase{"NotHandledFallsBackToATap", false, true, 1, 1},
                                           ActivateCase{"UnsupportedGoesStraightToATap", true, false, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InspectorTest, EscapeGoesUpTheContainersUntilOneHandlesIt) {
  auto outer = std::make_shared<HookedView>();
  auto inner = std::make_shared<HookedView>();
  auto leaf = label(QStringLiteral("Leaf"));
  auto element = std::make_shared<UIAccessibilityElement>(leaf);
  window->addSubview(outer);
  outer->addSubview(inner);
  inner->addSubview(leaf);
  EXPECT_FALSE(inspector->escape(element));
  outer->escapes = true;
  EXPECT_TRUE(inspector->escape(element));
}

TEST_F(InspectorTest, ScrollsAnElementIntoSightOnlyWhenItIsOutOfIt) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 200));
  scroll->setContentSize(CGSizeMake(320, 1000));
  auto far = label(QStringLiteral("Far"), CGRectMake(0, 600, 100, 20));
  auto near = label(QStringLiteral("Near"), CGRectMake(0, 10, 100, 20));
  scroll->addSubview(far);
  scroll->addSubview(near);
  window->addSubview(scroll);
  EXPECT_FALSE(inspector->scrollToVisible(near));
  EXPECT_TRUE(inspector->scrollToVisible(far));
  EXPECT_GE(scroll->contentOffset().y, 420);
  EXPECT_LE(scroll->contentOffset().y, 600);
  // An element that is not a view scrolls through the views around its container.
  auto part = std::make_shared<UIAccessibilityElement>(near);
  part->setAccessibilityFrame(UIAccessibilityConvertFrameToScreenCoordinates(CGRectMake(0, 0, 10, 10), near));
  EXPECT_TRUE(inspector->scrollToVisible(part));
  EXPECT_LE(scroll->contentOffset().y, 10);
}

} // namespace
