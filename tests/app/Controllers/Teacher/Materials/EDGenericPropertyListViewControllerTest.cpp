// The single-choice list over server constants, pushed and tapped as a teacher does.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Foundation/NSJSONSerialization.h"
#include "Teacher/LMRObjectMapper.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableViewCell.h"

using namespace lumora::test;

namespace {

class Picks : public EDCourseSettingPickerDelegate {
public:
  void didSelectCategoryForType(const LMRGenericPropertyPtr &category, int type) override {
    picked.push_back({category->name(), type});
  }
  std::vector<std::pair<QString, int>> picked;
};

class EDGenericPropertyListViewControllerTest : public TouchWindowTest {
protected:
  static QList<LMRGenericPropertyPtr> entries(const char *json) {
    const LMRObjectMapper mapper{1};
    QList<LMRGenericPropertyPtr> out;
    for (const QVariant &entry : NSJSONSerialization::JSONObjectWithData(json).toList())
      out << mapper.newObjectFromJSONObject<LMRGenericProperty>(entry);
    return out;
  }
  EDGenericPropertyListViewControllerPtr push(const QList<LMRGenericPropertyPtr> &list, bool courseSettings, int type,
                                              int selectedIndex = -1) {
    list_ = std::make_shared<EDGenericPropertyListViewController>(list, QStringLiteral("Choose a Language"));
    list_->setIsCourseSttingConfiguration(courseSettings);
    list_->setType(type);
    list_->setSelectedIndex(selectedIndex);
    list_->setDelegate(picks);
    // As the forms push it: below the bar, not under it.
    list_->setEdgesForExtendedLayout(UIRectEdgeNone);
    const auto first = std::make_shared<UIViewController>();
    navigation = std::make_shared<UINavigationController>(first);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewControllerAnimated(list_, false);
    advance(1);
    window->layoutIfNeeded();
    return list_;
  }
  QList<bool> checks() const {
    QList<bool> out;
    for (int row = 0; row < list_->categories().size(); ++row) {
      const auto cell = list_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
      out << (cell && cell->accessoryType() == UITableViewCellAccessoryCheckmark);
    }
    return out;
  }
  void tapRow(int row) {
    const auto cell = list_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    ASSERT_TRUE(cell);
    UIEventGenerator(window).tapView(cell);
    advance(1);
    window->layoutIfNeeded();
  }

  std::shared_ptr<Picks> picks = std::make_shared<Picks>();
  EDGenericPropertyListViewControllerPtr list_;
  std::shared_ptr<UINavigationController> navigation;
};

const char *kLanguages = R"([{"name":"English","code":"en"},{"name":"German","code":"de","localized":"Deutsch"},
                             {"name":"Deutsch","code":"de-AT"}])";

} // namespace

// Standard layout: no check mark until a tap; every tap is told, the same row again too; Back pops.
TEST_F(EDGenericPropertyListViewControllerTest, StandardListTapsAndBack) {
  const auto list = push(entries(kLanguages), false, 0);
  EXPECT_EQ(navigation->topViewController(), list);
  EXPECT_EQ(list->navigationItem()->title(), "Choose a Language");
  const CGSize size = list->view()->bounds().size;
  EXPECT_EQ(list->tableContainer()->frame(), CGRectMake(32, 0, size.width - 64, size.height));
  EXPECT_EQ(list->tableView()->UIView::frame().origin, CGPointMake(0, 0));
  EXPECT_EQ(list->tableView()->tableHeaderView()->frame().size.height, 32);
  EXPECT_EQ(checks(), (QList<bool>{false, false, false}));

  tapRow(1);
  tapRow(1);
  tapRow(0);
  EXPECT_EQ(picks->picked, (std::vector<std::pair<QString, int>>{{"German", 0}, {"German", 0}, {"English", 0}}));
  EXPECT_EQ(list->selectedCategory()->name(), "English");
  EXPECT_EQ(list->selectedIndex(), 0);
  EXPECT_EQ(checks(), (QList<bool>{true, false, false}));

  ASSERT_TRUE(list->navigationItem()->leftBarButtonItem());
  list->performActionWithSenderForEvent(QStringLiteral("didTapBack:"), nullptr, nullptr);
  advance(1);
  EXPECT_NE(navigation->topViewController(), list);
}

// The course settings' language list: 75 below the top, the table 40 up in its box, check marks by
// localised name, so two entries that read alike are both checked.
TEST_F(EDGenericPropertyListViewControllerTest, CourseSettingsLanguageLayoutAndCheckMarksByName) {
  const auto list = push(entries(kLanguages), true, 1);
  const CGSize size = list->view()->bounds().size;
  EXPECT_EQ(list->tableContainer()->frame(), CGRectMake(32, 75, size.width - 64, size.height - 75));
  EXPECT_EQ(list->tableView()->UIView::frame().origin, CGPointMake(0, -40));
  EXPECT_FALSE(list->tableView()->tableHeaderView());
  list->setSelectedCategory(list->categories()[1]);
  window->layoutIfNeeded();
  EXPECT_EQ(checks(), (QList<bool>{false, true, true}));

  // Other course-settings lists take the standard layout.
  const auto levels = push(entries(kLanguages), true, 2);
  EXPECT_EQ(levels->tableContainer()->frame().origin.y, 0);
}

// An empty list keeps its header and footer room; a preselected row is checked on opening.
TEST_F(EDGenericPropertyListViewControllerTest, EmptyAndPreselectedLists) {
  const auto empty = push({}, false, 0);
  EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(empty->tableView()->contentSize().height, 64);
  push(entries(kLanguages), false, 0, 2);
  EXPECT_EQ(checks(), (QList<bool>{false, false, true}));
  EXPECT_TRUE(picks->picked.empty()) << "a preselection is no choice";
}

// The standard list with a chosen row, and the course settings' language list.
TEST_F(EDGenericPropertyListViewControllerTest, PropertyListPictures) {
  push(entries(kLanguages), false, 0, 2);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("property-list"), QStringLiteral("teacher")));
  const auto languages = push(entries(kLanguages), true, 1);
  languages->setSelectedCategory(languages->categories()[1]);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("property-list-course-languages"),
                            QStringLiteral("teacher")));
}
