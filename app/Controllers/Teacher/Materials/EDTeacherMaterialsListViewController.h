#pragma once
// The one list of teacher materials, in four modes: the course pane of the Materials tab (the
// course's materials, reordered and removed in the tab's edit mode), My Materials (the teacher's
// own library, with its own edit mode and deletion), the adding picker (the library, materials
// already in the course marked, several chosen and added to the course) and the post chooser (one
// material chosen for a post). It filters by kind, searches names ignoring case and diacritics,
// and covers itself while a request runs. A failed write is never shown as done: the overlay and
// the pull indicator end, the rows come back from the server, and the teacher hears of it once
// unless the transport already said so.

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"
#include "Controllers/Teacher/Materials/EDMaterialNameIndex.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialCell.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsPageViewController.h"
#include "Shell/Views/EDLabel.h"
#include "Shell/Views/EDLoadingView.h"
#include "Teacher/LMRMaterial.h"

#include "Foundation/NSError.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UITableViewController.h"

#include <QHash>
#include <QList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class EDUINavigationURL;
class LMRCourseService;
class LMRMaterialService;
class LMRMaterialViewer;
class EDTeacherMaterialsListViewController;
using EDTeacherMaterialsListViewControllerPtr = std::shared_ptr<EDTeacherMaterialsListViewController>;
// Shared, not copied, between the Materials tab and its panes: each sees the others' edits.
using EDMaterialList = std::shared_ptr<QList<LMRMaterialPtr>>;


class EDTeacherMaterialsListViewDelegate {
public:
  virtual ~EDTeacherMaterialsListViewDelegate() = default;
  virtual void didAddMaterials(const EDMaterialList &materials) = 0;
  virtual void didRemoveMaterials(const QList<LMRMaterialPtr> &materials) = 0;
  virtual void didSelectMaterials(const QList<LMRMaterialPtr> &materials) = 0;
};

class EDTeacherMaterialsListViewController : public UITableViewController,
                                             public UISearchBarDelegate,
                                             public UIPopoverControllerDelegate,
                                             public EDTeacherMaterialCellDelegate,
                                             public EDTeacherMaterialInfoViewControllerDelegate,
                                             public EDTeacherMaterialsPageDelegate,
                                             public EDAddMaterialsViewControllerDelegate,
                                             public EDTeacherAddMaterialDelegate {
public:
  static constexpr CGFloat kRowHeight = 98;
  static constexpr CGFloat kThumbnailSide = 70;
  static constexpr double kOverlayFade = 0.3;

  // initWithMyMaterialsMode:isSelectingMaterialForPost:.
  static EDTeacherMaterialsListViewControllerPtr initWithMyMaterialsMode(bool myMaterials, bool selectingForPost = false);
  struct Token {
  private:
    Token() = default;
    friend class EDTeacherMaterialsListViewController;
  };
  EDTeacherMaterialsListViewController(Token token, bool myMaterials, bool selectingForPost);
  ~EDTeacherMaterialsListViewController() override;

  bool isMyMaterialsMode() const { return m_isMyMaterialsMode; }
  bool isSelectingMaterialForPost() const { return m_isSelectingMaterialForPost; }
  bool isAddingFromTeacherMaterials() const { return m_isAddingFromTeacherMaterials; }
  void setIsAddingFromTeacherMaterials(bool adding) { m_isAddingFromTeacherMaterials = adding; }
  bool isTeachersMaterialsList() const { return m_isMyMaterialsMode || m_isAddingFromTeacherMaterials; }
  // The viewer of the material opened last; a new one for each opening.
  const std::shared_ptr<LMRMaterialViewer> &materialViewer() const { return m_materialViewer; }
  void setCourseMaterialsListViewController(const EDTeacherMaterialsListViewControllerPtr &list) {
    m_courseMaterialsListViewController = list;
  }
  std::shared_ptr<EDTeacherMaterialsListViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherMaterialsListViewDelegate> &delegate) { m_delegate = delegate; }
  const EDMaterialList &materialsDataSource() const { return m_materialsDataSource; }
  void setMaterialsDataSource(const EDMaterialList &materials) {
    m_materialsDataSource = materials;
    m_names.clear();
  }
  const QList<LMRMaterialPtr> &filteredTableData() const { return filteredRows(); }
  bool isFiltered() const { return m_isFiltered; }
  const QString &selectionType() const { return m_selectionType; }
  const QList<LMRMaterialPtr> &selectedMaterials() const { return m_selectedMaterials; }
  bool didReorder() const { return m_didReorder; }
  // What the table shows: the filter's or search's result, else the whole list.
  const QList<LMRMaterialPtr> &shownList() const;
  qsizetype shownCount() const;
  const LMRMaterialPtr &shownAt(qsizetype row) const;

  // Made on first use.
  const EDLabelPtr &messageView();
  const EDLoadingViewPtr &loadingView();
  const UISearchBarPtr &searchBar() const { return m_searchBar; }
  const UIBarButtonItemPtr &filterButton();
  const UIBarButtonItemPtr &addMaterialBarButtonItem() const { return m_addMaterialBarButtonItem; }
  const UIBarButtonItemPtr &addButton() const { return m_addButton; }
  const UIBarButtonItemPtr &editButton() const { return m_editButton; }
  const UIBarButtonItemPtr &trashBarButtonItem() const { return m_trashBarButtonItem; }
  const UIBarButtonItemPtr &doneEditButton() const { return m_doneEditButton; }
  const UIPopoverControllerPtr &listPopoverController() const { return m_listPopoverController; }
  // My Materials' add menu, made on demand and dropped by dissmissPopover.
  const EDAddMaterialsViewControllerPtr &addMaterialViewController();
  // The menu dismisses itself when a row opens its screen.
  void didTapAddMaterialButton(const UIButtonPtr &button) override { (void)button; }

  // Loading.
  void reloadTeacherMaterialsWithLoadingView(bool showLoading, bool markAdded = true);
  void refreshMaterials();
  void reloadMaterials();
  void refreshMaterialsByRank();
  void markMaterialsAddedToCourse();
  void showRemoveRefreshControl(bool remove);

  // Filters and search.
  void didTapFilterButton(const UIActionTargetPtr &sender);
  // The filter popover's choice.
  bool didSelectIndexPathWithSelectionType(const NSIndexPath &indexPath, const QString &type) override;
  // The info popover's Edit: the popover goes, then the material's edit form as a form sheet.
  void didTapEditButton(const LMRMaterialPtr &material) override;
  void presentViewControllerForEditingMaterial(const UIViewControllerPtr &form);
  void didSelectFilterType(const QString &type);
  void predicateForSelectionType(const QString &type);
  void updateMaterialCount();
  void defaultFilterAll();
  void searchbarSetup();
  void textDidChange(const UISearchBarPtr &searchBar, const QString &searchText) override;
  bool shouldChangeTextInRangeReplacementText(const UISearchBarPtr &searchBar, NSRange range,
                                              const QString &text) override;

  // Selection.
  void selectedRowAtIndex(const NSIndexPath &indexPath);
  void selectAllMaterials();
  void diselectAllMaterials();
  void selectAllRows();
  bool containsSelectedRows();
  void clearSelectedMaterials() { m_selectedMaterials.clear(); }
  void updateToolbarButtonsState();
  void updateNavigationbarsForSelectedMaterials(const QList<LMRMaterialPtr> &materials);
  void updateNavigationTitleWithSelectedMaterials();

  // Adding.
  void didTapAdd(const UIActionTargetPtr &sender);
  void setMaterialsToAdd(const QList<LMRMaterialPtr> &materials) { m_materialsToAdd = materials; }
  void updateTableView();
  void addmaterialsFromMyMaterials(const QList<LMRMaterialPtr> &materials);
  void updateAndInsertNewMaterials(const QList<LMRMaterialPtr> &materials);
  void didTapAddToTeacherMaterials(const UIActionTargetPtr &sender);
  void dissmissPopover();

  // Editing and removal.
  void didTapEditTeacherMaterials(const UIActionTargetPtr &sender);
  void updateNavigationBar();
  void didTapDelete(const UIActionTargetPtr &sender);
  void didTapDoneWithEditMode(const UIActionTargetPtr &sender);
  void deleteSelectedMaterials();
  void deleteMaterials();

  // Ordering, opening, editing.
  void didEndEditMode();
  void didTapInfoButton(const EDTeacherMaterialCellPtr &cell) override;
  bool answersInfo() const override { return true; }
  void didDisableView();
  void didEnableView();
  void didDismissViewController() override { didEnableView(); }

  // Navigation.
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);
  void scrollToSearchMaterialAndShowInfo();
  void didTapDone(const UIActionTargetPtr &sender);

  // Rows, empty state, overlay.
  static QString parsedMaterialTitle(const QString &title);
  void updateMaterialImage(const UIImagePtr &image, const EDTeacherMaterialCellPtr &cell, const LMRMaterialPtr &material);
  void updateMessageView();
  QString localizedEmptyTextForSelectionType(const QString &type) const;
  void showLoadingView();
  void hideLoadingView();
  void updateLoadingViewFrame();

  // The table.
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canMoveRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void moveRowAtIndexPathToIndexPath(const UITableViewPtr &tableView, const NSIndexPath &from,
                                     const NSIndexPath &to) override;
  bool shouldHighlightRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didDeselectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  static bool isReachable();

private:
  EDTeacherMaterialsListViewControllerPtr self();
  void navigationbarSetup();
  void setupNavigationForMyMaterials();
  void handleTeacherMaterials();
  void replaceWithCourseMaterials();
  void reachabilityChanged();
  void didAddMaterial(const LMRMaterialPtr &material);
  void didErrorOut(const NSErrorPtr &error);
  void materialAlreadyExists();
  void didUpdateMaterial();
  // A failed write: the overlay and pull indicator end and the teacher hears of it once.
  void endFailedRequest(const NSErrorPtr &error);
  void showServerError();
  // The material viewer, the info popover, the add menu and the edit forms are opened here.
  void openMaterial(const LMRMaterialPtr &material);
  void presentInfoForMaterial(const LMRMaterialPtr &material, const EDTeacherMaterialCellPtr &cell);
  void presentAddMenuForMyMaterials(const UIActionTargetPtr &sender);
  void presentFilterList(const UIActionTargetPtr &sender);

  bool m_isMyMaterialsMode;
  bool m_isSelectingMaterialForPost;
  bool m_isAddingFromTeacherMaterials = false;
  bool m_isFiltered = false;
  bool m_didReorder = false;
  EDMaterialList m_materialsDataSource = std::make_shared<QList<LMRMaterialPtr>>();
  // The filter's result; a search's is made from its matches when first asked for.
  mutable QList<LMRMaterialPtr> m_filteredTableData;
  QList<LMRMaterialPtr> &filteredRows() const;
  void dropSearchMatches();
  EDMaterialNameIndex m_names;
  // A search's matches as places in the list as it was then (the copy shares the list's storage):
  // a keystroke copies no material pointer, and the shown list is made of them when asked for.
  // The scratch keeps its room from one keystroke to the next. Then what the rows were made under.
  QList<LMRMaterialPtr> m_searchSource;
  std::vector<qsizetype> m_searchMatches, m_searchScratch;
  mutable bool m_searchPending = false;
  quint64 m_searchRowsStamp = 0;
  bool m_searchRowsOffline = false;
  QString m_selectionType = QStringLiteral("all");
  std::optional<NSIndexPath> m_materialsPageSelectedIndexPath;
  QList<LMRMaterialPtr> m_selectedMaterials;
  QList<LMRMaterialPtr> m_materialsToAdd;
  EDTeacherMaterialsListViewControllerPtr m_courseMaterialsListViewController;
  std::weak_ptr<EDTeacherMaterialsListViewDelegate> m_delegate;
  std::shared_ptr<LMRMaterialService> m_service;
  std::shared_ptr<LMRCourseService> m_courseService;
  UISearchBarPtr m_searchBar;
  UIBarButtonItemPtr m_filterButton;
  UIBarButtonItemPtr m_addMaterialBarButtonItem;
  UIBarButtonItemPtr m_addButton;
  UIBarButtonItemPtr m_editButton;
  UIBarButtonItemPtr m_trashBarButtonItem;
  UIBarButtonItemPtr m_doneEditButton;
  UIPopoverControllerPtr m_listPopoverController;
  EDAddMaterialsViewControllerPtr m_addMaterialViewController;
  std::optional<NSIndexPath> m_indexPathOfSearchMaterialToShow;
  std::mutex m_showInfoMutex;
  EDTeacherMaterialCellPtr m_selectedCell;
  std::shared_ptr<LMRMaterialViewer> m_materialViewer;
  EDLabelPtr m_messageView;
  EDLoadingViewPtr m_loadingView;
  UIViewPtr m_disableView;
  UIViewPtr m_disableViewNavigation;
};
