#pragma once
// An enhanced course's notebook on the tablet: four notebook pages (Info, Posts, Notes,
// Materials) behind a tab bar, each drawing its own bar. It opens on the waiting navigation URL's
// tab, else on the remembered one, remembers the tabs the user picks, hands navigation URLs to
// the page of their tab and takes every page's Library button back to the library.
//
// The pages come from other parts of the application and register their makers here by tab;
// until a page is registered its tab holds the bare page (bar and Library button, empty panes),
// said once in the log per tab.

#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"

#include "UIKit/UITabBarController.h"

#include <array>
#include <functional>

class EDEnhancedCourse;
class EDEnhancedNotebookViewController;
using EDEnhancedNotebookViewControllerPtr = std::shared_ptr<EDEnhancedNotebookViewController>;

class EDEnhancedNotebookViewController : public EDNotebookViewController,
                                         public EDNotebookPageViewControllerDelegate,
                                         public UITabBarControllerDelegate {
public:
  static constexpr int kTabCount = 4;
  enum Tab { InfoTab = 0, PostsTab = 1, NotesTab = 2, MaterialsTab = 3 };
  using PageMakerSignature = EDNotebookPageViewControllerPtr(const std::shared_ptr<EDEnhancedCourse> &course);
  using PageMaker = std::function<PageMakerSignature>;

  // initWithCourse: of the tab's page class, one registered hook per tab; an empty maker
  // unregisters. The page's folder sets it in its installer (EDCourseScreens::install()).
  static void setPageMaker(int tabIndex, PageMaker maker);

  explicit EDEnhancedNotebookViewController(const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDEnhancedNotebookViewController() override;

  std::shared_ptr<EDEnhancedCourse> enhancedCourse() const;
  const UITabBarControllerPtr &tabBarController() const { return m_tabBarController; }
  // The tab's page, made on first use; null outside 0..3.
  EDNotebookPageViewControllerPtr pageControllerForTabIndex(int index);
  void flipToTabIndex(int index);
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);

  void setTabIndex(NSUInteger index) override;
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  // The selected page refreshes its own bar.
  void updateToolbarItems() override;

  void notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &page) override;
  void didSelectViewController(const UITabBarControllerPtr &tabBarController,
                               const UIViewControllerPtr &viewController) override;

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;

private:
  // The tab bar's selection, 0 before it exists.
  NSUInteger selectedTabIndex() const;
  void selectTab(NSUInteger index);
  void rememberTab(NSUInteger index);

  std::array<EDNotebookPageViewControllerPtr, kTabCount> m_pages;
  UITabBarControllerPtr m_tabBarController;
};
