#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// A toolbar that centres a title view in the room its other items leave, as the kit's toolbar
// does: the room runs between the nearest item views on each side of the middle, less the fixed
// spaces and an inset of 6 points; the title is narrowed to it.
class TitleRoomToolbar : public UIToolbar {
public:
  void setTitleView(const UIViewPtr &view) {
    m_titleView = view;
    view->sizeToFit();
    m_titleItem = std::make_shared<UIBarButtonItem>(view);
  }
  void setSideItems(const std::vector<UIBarButtonItemPtr> &left, const std::vector<UIBarButtonItemPtr> &right) {
    std::vector<UIBarButtonItemPtr> items = left;
    const auto flexible = UIBarButtonItem::flexibleSpaceItem();
    items.push_back(flexible);
    items.push_back(m_titleItem);
    items.push_back(flexible);
    items.insert(items.end(), right.begin(), right.end());
    setItems(items);
  }
  void layoutSubviews() override {
    UIToolbar::layoutSubviews();
    if (!m_titleView) return;
    const CGFloat wanted = m_titleView->sizeThatFits(bounds().size).width;
    CGRect room = bounds();
    const CGFloat middle = CGRectGetMidX(room);
    for (const UIViewPtr &v : subviews()) {
      if (v == m_titleView || !CGRectIntersectsRect(v->frame(), room)) continue;
      if (CGRectGetMaxX(v->frame()) < middle) {
        const CGFloat right = CGRectGetMaxX(room);
        room.origin.x = CGRectGetMaxX(v->frame());
        room.size.width = right - room.origin.x;
      } else
        room.size.width = v->frame().origin.x - room.origin.x;
    }
    for (const UIBarButtonItemPtr &item : items())
      if (!item->customView() && item->width() > 0 && !item->target()) room.size.width -= item->width();
    room = CGRectInset(room, 6, 0);
    const CGFloat width = room.size.width > 0 ? std::min(room.size.width, wanted) : 0;
    if (m_titleItem->width() != width) {
      m_titleItem->setWidth(width);
      UIToolbar::layoutSubviews();
    }
  }
  UIViewPtr m_titleView;
  UIBarButtonItemPtr m_titleItem;
};

class Notes : public UITableViewController {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 12; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("note"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("note"));
    cell->textLabel()->setText(QStringLiteral("Note %1").arg(p.row() + 1));
    return cell;
  }
};

class UINavigationControllerGoldenTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
  }
};

// Two levels (the bar's back button names the first), the second a table under the translucent
// bars, and a toolbar whose long title is narrowed to the room between Edit and the two glyphs.
TEST_F(UINavigationControllerGoldenTest, StackWithAToolbarThatKeepsATitleRoom) {
  auto library = std::make_shared<UIViewController>();
  library->setTitle(QStringLiteral("Library"));
  auto notes = std::make_shared<Notes>();
  notes->setTitle(QStringLiteral("Notes"));
  notes->navigationItem()->setRightBarButtonItem(
      std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString()));

  auto navigation = std::make_shared<UINavigationController>(UINavigationController::NavigationBarClass{},
                                                             UINavigationController::toolbarClass<TitleRoomToolbar>());
  navigation->setViewControllers({library, notes});
  navigation->setToolbarHidden(false);
  const auto toolbar = std::dynamic_pointer_cast<TitleRoomToolbar>(navigation->toolbar());
  ASSERT_TRUE(toolbar);
  auto title = std::make_shared<UILabel>();
  title->setText(QStringLiteral("Twelve notes, newest first, from every material of the course"));
  title->setFont(UIFont::boldSystemFontOfSize(15));
  toolbar->setTitleView(title);
  toolbar->setSideItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, nullptr, QString())},
                        {std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, nullptr, QString()),
                         std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemTrash, nullptr, QString())});

  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setBackgroundColor(UIColor::whiteColor());
  window->addSubview(navigation->view());
  window->layoutIfNeeded();
  advance(1);
  window->layoutIfNeeded();

  // The title stays in its room: clear of the items on both sides, centred between them.
  const CGRect titleFrame = title->frame();
  EXPECT_GT(titleFrame.size.width, 100);
  for (const UIViewPtr &v : toolbar->subviews())
    if (v != title) {
      EXPECT_FALSE(CGRectIntersectsRect(v->frame(), titleFrame));
    }
  EXPECT_EQ(navigation->navigationBar()->backItem(), library->navigationItem());
  // The table's rows start under the bar and end above the toolbar; it rests at its top.
  EXPECT_EQ(notes->tableView()->contentInset().top, 64);
  EXPECT_EQ(notes->tableView()->contentInset().bottom, 44);
  EXPECT_EQ(notes->tableView()->contentOffset().y, -64); // resting at its top, under the bar
  window->layoutIfNeeded();

  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("stack-toolbar-title-room"), QStringLiteral("containers")));
  navigation->view()->removeFromSuperview();
}

} // namespace
