#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"

#include "Controllers/Notebook/EDCalendarUtil.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include "Runtime/QVRegisteredHook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UITabBarItem.h"

#include <array>

namespace {

const char *const EDEnhancedNotebookViewController_tabNames[] = {"Info", "Posts", "Notes", "Materials"};

// One maker per tab, each saying once that its page is missing.
QVRegisteredHook<EDEnhancedNotebookViewController::PageMakerSignature> &
EDEnhancedNotebookViewController_maker(int index) {
  using Hook = QVRegisteredHook<EDEnhancedNotebookViewController::PageMakerSignature>;
  const auto hook = [](int tab) {
    return Hook(QStringLiteral("Notebook: no %1 page registered; its tab shows the bare page")
                    .arg(QLatin1String(EDEnhancedNotebookViewController_tabNames[tab])));
  };
  static std::array<Hook, EDEnhancedNotebookViewController::kTabCount> makers{hook(0), hook(1), hook(2), hook(3)};
  return makers[std::size_t(index)];
}

// The tab's name, for the bare page of a tab whose page is not registered.
QString EDEnhancedNotebookViewController_tabName(int index) {
  return NSLocalizedString(QString::fromLatin1(EDEnhancedNotebookViewController_tabNames[index]));
}

} // namespace

void EDEnhancedNotebookViewController::setPageMaker(int tabIndex, PageMaker maker) {
  if (tabIndex < 0 || tabIndex >= kTabCount) return;
  EDEnhancedNotebookViewController_maker(tabIndex).set(std::move(maker));
}

EDEnhancedNotebookViewController::EDEnhancedNotebookViewController(const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookViewController(course) {}

EDEnhancedNotebookViewController::~EDEnhancedNotebookViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDEnhancedCourse> EDEnhancedNotebookViewController::enhancedCourse() const {
  return std::dynamic_pointer_cast<EDEnhancedCourse>(course());
}

EDNotebookPageViewControllerPtr EDEnhancedNotebookViewController::pageControllerForTabIndex(int index) {
  if (index < 0 || index >= kTabCount) return nullptr;
  auto &page = m_pages[std::size_t(index)];
  if (page) return page;
  if (const PageMaker maker = EDEnhancedNotebookViewController_maker(index).get()) page = maker(enhancedCourse());
  if (!page) {
    const QString name = EDEnhancedNotebookViewController_tabName(index);
    page = EDNotebookPageViewController::make(enhancedCourse());
    page->setTitle(name);
    page->tabBarItem()->setTitle(name);
  }
  page->setDelegate(std::static_pointer_cast<EDNotebookPageViewControllerDelegate>(
      std::static_pointer_cast<EDEnhancedNotebookViewController>(self())));
  page->setTheme(theme());
  return page;
}

// MARK: - Tabs

NSUInteger EDEnhancedNotebookViewController::selectedTabIndex() const {
  if (!m_tabBarController) return 0;
  const NSUInteger selected = m_tabBarController->selectedIndex();
  return selected == NSUInteger(NSNotFound) ? 0 : selected;
}

void EDEnhancedNotebookViewController::selectTab(NSUInteger index) {
  if (m_tabBarController && index < NSUInteger(kTabCount)) m_tabBarController->setSelectedIndex(index);
}

void EDEnhancedNotebookViewController::rememberTab(NSUInteger index) {
  if (const auto c = course()) c->setLastOpenedTab(NSInteger(index));
}

void EDEnhancedNotebookViewController::setTabIndex(NSUInteger index) {
  if (index <= 3) flipToTabIndex(int(index));
}

void EDEnhancedNotebookViewController::flipToTabIndex(int index) {
  if (NSUInteger(index) == selectedTabIndex()) return;
  rememberTab(NSUInteger(index));
  selectTab(NSUInteger(index));
}

void EDEnhancedNotebookViewController::didSelectViewController(const UITabBarControllerPtr &tabBarController,
                                                               const UIViewControllerPtr &) {
  if (tabBarController) rememberTab(tabBarController->selectedIndex());
}

// MARK: - Navigation URLs

void EDEnhancedNotebookViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  if (m_tabBarController) {
    const NSUInteger tab = url->notebookTabIndex();
    if (tab < NSUInteger(kTabCount) && tab != selectedTabIndex()) selectTab(tab);
  }
  if (isVisible())
    completeUINavigation(url);
  else
    setUiNavigationURL(url);
}

void EDEnhancedNotebookViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (const auto page = pageControllerForTabIndex(int(selectedTabIndex()))) page->openWithUINavigationURL(url);
}

// MARK: - Views

void EDEnhancedNotebookViewController::viewDidLoad() {
  EDNotebookViewController::viewDidLoad();
  m_tabBarController = std::make_shared<UITabBarController>();
  m_tabBarController->setDelegate(std::static_pointer_cast<UITabBarControllerDelegate>(
      std::static_pointer_cast<EDEnhancedNotebookViewController>(self())));
  std::vector<UIViewControllerPtr> pages;
  for (int i = 0; i < kTabCount; ++i)
    pages.push_back(pageControllerForTabIndex(i));
  m_tabBarController->setViewControllersAnimated(pages, false);
  addChildViewController(m_tabBarController);
  view()->addSubview(m_tabBarController->view());
  m_tabBarController->didMoveToParentViewController(self());
  m_tabBarController->view()->setBackgroundColor(UIColor::whiteColor());
}

void EDEnhancedNotebookViewController::viewWillLayoutSubviews() {
  EDNotebookViewController::viewWillLayoutSubviews();
  if (m_tabBarController) m_tabBarController->view()->setFrame(view()->bounds());
}

void EDEnhancedNotebookViewController::updateToolbarItems() {
  if (const auto page = pageControllerForTabIndex(int(selectedTabIndex()))) page->updateToolbarAnimated(true);
}

void EDEnhancedNotebookViewController::viewWillAppear(bool animated) {
  EDNotebookViewController::viewWillAppear(animated);
  if (const auto url = uiNavigationURL()) {
    const NSUInteger tab = url->notebookTabIndex();
    if (tab < NSUInteger(kTabCount) && tab != selectedTabIndex()) selectTab(tab);
    completeUINavigation(url);
    setUiNavigationURL(nullptr);
  } else {
    const QVariant remembered = course() ? course()->valueForKey(QStringLiteral("lastOpenedTab")) : QVariant();
    selectTab(remembered.isValid() ? NSUInteger(remembered.toLongLong()) : 0);
  }
  EDCalendarUtil::promptToAccessCalendarIfFirstInteractionWithInSessionCourse(course());
}

void EDEnhancedNotebookViewController::notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &) {
  onHomeButtonClick(nullptr);
}
