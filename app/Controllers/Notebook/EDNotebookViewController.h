#pragma once
// The base of a course's notebook, the screen a student sees once a course is open: it holds the
// course, keeps its view the size of the screen, answers the study screen's entry points and goes
// back to the library with the cloud push. For a collection's materials list it also carries the
// tablet bar with edit mode (Select All / Select None, Remove), the settings popover, what a tap
// on a material does and the list's fetch. The enhanced notebooks put their own bars over it.
//
// The study screen makes the notebook of the course's kind and the idiom through make(): the
// four notebooks (enhanced and collection, tablet and phone) are made here.

#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Shell/Controllers/EDViewController.h"
#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPopoverController.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class EDBaseCourse;
class EDMaterial;
class EDMaterialsSettingsView;
class EDToggleBarButtonItem;
class EDUINavigationURL;
class EDNotebookViewController;
using EDNotebookViewControllerPtr = std::shared_ptr<EDNotebookViewController>;

class EDNotebookViewController : public EDViewController,
                                 public EDMaterialsViewControllerDelegate,
                                 public EDFetchedResultsControllerSetupDelegate {
public:
  // The four notebook classes, by course kind (legacy collection or enhanced course) and idiom.
  enum class Kind { Enhanced, EnhancedPhone, Legacy, LegacyPhone };

  static constexpr CGFloat kNowPlayingSpace = 26;
  static constexpr NSUInteger kMaterialsFetchBatchSize = 10;

  // initWithCourse: of the kind's class; null for an enhanced kind given another course.
  static EDNotebookViewControllerPtr make(Kind kind, const std::shared_ptr<EDBaseCourse> &course);

  // initWithCourse:, the family's designated initialiser; the theme is the notebook theme.
  explicit EDNotebookViewController(const std::shared_ptr<EDBaseCourse> &course);
  ~EDNotebookViewController() override;

  std::shared_ptr<EDBaseCourse> course() const { return m_course; }
  bool isLegacy() const { return m_legacy; }
  void setLegacy(bool legacy) { m_legacy = legacy; }
  // A navigation URL waiting for the next appearance.
  const std::shared_ptr<EDUINavigationURL> &uiNavigationURL() const { return m_uiNavigationURL; }
  void setUiNavigationURL(const std::shared_ptr<EDUINavigationURL> &url) { m_uiNavigationURL = url; }

  // Entry points of the study screen and other screens; the base does nothing with them.
  // 0 Info, 1 Posts, 2 Notes, 3 Materials.
  virtual void setTabIndex(NSUInteger index) { (void)index; }
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) { (void)url; }
  virtual void updateCurrentUIContext() {}
  virtual void presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) { (void)material; }
  // The collection's materials list; none in the base.
  virtual EDMaterialsViewControllerPtr materialsBrowser() { return nullptr; }
  virtual void onComposeButtonClick(const UIActionTargetPtr &sender) { (void)sender; }
  virtual void onSettingsButtonClick(const UIActionTargetPtr &sender) { (void)sender; }

  // The view takes the screen's size.
  virtual void layoutForOrientation(UIInterfaceOrientation orientation);
  virtual void setupNotebook();
  // Tablet: closes the settings popover, then the edit bar while editing, else the normal one.
  virtual void updateToolbar();
  virtual void updateToolbarItems();
  virtual void updateToolbarItemsEditing();
  virtual std::vector<UIBarButtonItemPtr> leftItems();
  virtual std::vector<UIBarButtonItemPtr> rightItems();
  virtual QString titleName() const;
  void updateCourseTitle();
  // The bar that shows the notebook's item: the stack's, unless the notebook has a bar of its own.
  virtual UINavigationBarPtr titleBar();
  static QVariantMap titleTextAttributes(bool editing);
  void updateSelectButtonEnabledState();

  // Bar actions.
  void onHomeButtonClick(const UIActionTargetPtr &sender);
  void onNowPlayingButtonClick(const UIActionTargetPtr &sender);
  void onEditButtonClick(const UIActionTargetPtr &sender);
  void onCancelButtonClick(const UIActionTargetPtr &sender);
  void selectButtonTap(const UIActionTargetPtr &sender);
  void removeButtonTap(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // Made on first use.
  const UIBarButtonItemPtr &removeButtonItem();
  const std::shared_ptr<EDToggleBarButtonItem> &selectButtonItem();
  // Null while no settings panel can be made.
  virtual const std::shared_ptr<EDMaterialsSettingsView> &settingsView();
  const UIPopoverControllerPtr &settingsPopoverController();
  bool hasSettingsPopoverController() const { return m_settingsPopoverController != nullptr; }

  // The materials list's delegate.
  void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *c, NSUInteger count) override;
  void materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool subscribed) override;
  void materialsViewControllerDidSelectCell(EDMaterialsViewController *c, const EDMaterialCellPtr &cell) override;
  void materialsViewControllerDidFetch(EDMaterialsViewController *c) override;

  // The materials list's fetch: the course's materials (downloaded ones only when the list shows
  // only those) by rank, creation date and title.
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) override;
  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *controller) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *controller) override;
  QString sectionNameKeyPathForController(EDCoreDataTableViewController *controller) override;

  // An overlay call site around the base's.
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

protected:
  EDNotebookViewControllerPtr self();
  void dismissSettingsPopover();

private:
  std::shared_ptr<EDBaseCourse> m_course;
  bool m_legacy = false;
  std::shared_ptr<EDUINavigationURL> m_uiNavigationURL;
  UIBarButtonItemPtr m_removeButtonItem;
  std::shared_ptr<EDToggleBarButtonItem> m_selectButtonItem;
  std::shared_ptr<EDMaterialsSettingsView> m_settingsView;
  UIPopoverControllerPtr m_settingsPopoverController;
};
