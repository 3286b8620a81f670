#pragma once
// The table of one course's materials: one material row per material, fed by the fetch its host
// describes. From the list the student downloads, buys, cancels, opens and plays materials, opens
// a material's info card (a popover on the tablet, a pushed screen on the phone), deletes
// downloaded ones singly or several at once, marks all watched or unwatched, and switches between
// all and downloaded items.

#include "Controllers/Courses/EDLegacyMaterialTableHeaderView.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialInfoPopover.h"
#include "Controllers/Courses/EDMaterialInfoView.h"
#include "Controllers/Courses/EDMaterialTableFooter.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "UIKit/UIPopoverController.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class EDBaseCourse;
class EDMaterial;
class EDMaterialsViewController;
using EDMaterialsViewControllerPtr = std::shared_ptr<EDMaterialsViewController>;

class EDMaterialsViewControllerDelegate {
public:
  virtual ~EDMaterialsViewControllerDelegate() = default;
  virtual void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *c, NSUInteger count) {
    (void)c, (void)count;
  }
  virtual void materialsViewControllerDidSelectHeader(EDMaterialsViewController *c,
                                                      const std::shared_ptr<EDBaseCourse> &course) {
    (void)c, (void)course;
  }
  virtual void materialsViewControllerDidSelectCell(EDMaterialsViewController *c, const EDMaterialCellPtr &cell) {
    (void)c, (void)cell;
  }
  virtual void materialsViewControllerDidTapInfo(EDMaterialsViewController *c) { (void)c; }
  virtual void materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool subscribed) {
    (void)c, (void)subscribed;
  }
  virtual void materialsViewControllerDidChangeAutodownload(EDMaterialsViewController *c, bool autodownload) {
    (void)c, (void)autodownload;
  }
  virtual void materialsViewControllerDidFetch(EDMaterialsViewController *c) { (void)c; }
};

// The host page that rebuilds the user-interface position.
class EDMaterialsFoundationController {
public:
  virtual ~EDMaterialsFoundationController() = default;
  virtual void updateCurrentUIContext() = 0;
};

class EDMaterialsViewController : public EDCoreDataTableViewController,
                                  public EDLegacyMaterialTableHeaderViewDelegate,
                                  public EDMaterialTableFooterDelegate,
                                  public EDMaterialCellDelegate,
                                  public UIPopoverControllerDelegate,
                                  public EDMaterialInfoViewDelegate,
                                  public EDMaterialsSettingsViewDelegate {
public:
  // initWithNibName:bundle:; the observations are set up in initCommon, which holds it weakly.
  static EDMaterialsViewControllerPtr make();
  explicit EDMaterialsViewController(Token token);
  ~EDMaterialsViewController() override;
  void initCommon() override;

  std::shared_ptr<EDMaterialsFoundationController> foundationController() const { return m_foundation.lock(); }
  void setFoundationController(const std::weak_ptr<EDMaterialsFoundationController> &c) { m_foundation = c; }
  std::shared_ptr<EDMaterialsViewControllerDelegate> selectionDelegate() const { return m_selectionDelegate.lock(); }
  void setSelectionDelegate(const std::weak_ptr<EDMaterialsViewControllerDelegate> &d) { m_selectionDelegate = d; }
  const UIPopoverControllerPtr &infoPopoverController() const { return m_infoPopover.infoPopoverController(); }
  const std::shared_ptr<EDBaseCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDBaseCourse> &course);
  const QString &materialType() const { return m_materialType; }
  void setMaterialType(const QString &type);
  bool showingDownloadedOnly() const { return m_showingDownloadedOnly; }
  void setShowingDownloadedOnly(bool value);
  bool previousShowingDownloadedOnly() const { return m_previousShowingDownloadedOnly; }
  const QString &navigationTitle() const { return m_navigationTitle; }
  void setNavigationTitle(const QString &title) { m_navigationTitle = title; }
  NSInteger cellStyle() const;

  // openWithUINavigationURL: with the URL's dictionaryRepresentation.
  void openWithUINavigationURL(const QVariantMap &navigation);
  void completeUINavigation(const QVariantMap &navigation);
  void setEditingAnimated(bool editing, bool animated) override;
  void selectAllRows();
  void selectNoRows();
  void removeSelectedRows();
  void updateSelectionCount();
  bool infoPopoverVisible() const;
  std::shared_ptr<EDMaterial> materialDisplayedInPopover() const;
  std::shared_ptr<EDMaterial> materialAtIndexPath(const NSIndexPath &indexPath);
  void reloadData() override;
  void infoDoneAction();
  void updateFetch();
  void updateFooterView();
  void updateNoContentView();
  void updateHeaderView();
  void subscriptionUpdated();
  const EDMaterialInfoViewPtr &infoView() const { return m_infoPopover.infoView(); }

  // Rows.
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                          const NSManagedObjectPtr &object) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;
  void willBeginEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didEndEditingRowAtIndexPath(const UITableViewPtr &tableView,
                                   const std::optional<NSIndexPath> &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didDeselectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // Row buttons.
  void materialCellDidTapInfoButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapPlayPauseButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapDownloadButton(EDMaterialCell *cell, UIButton *button) override;
  void materialCellDidTapCancelDownloadButton(EDMaterialCell *cell, UIButton *button) override;
  void presentMaterialDetailViewController(EDMaterialCell *cell);
  // The phone's store page for the material's store URL, pushed on the stack.
  static void pushStorePageForMaterial(const std::shared_ptr<EDMaterial> &material,
                                       const std::shared_ptr<UINavigationController> &navigation);
  void presentPopoverForMaterialCell(EDMaterialCell *cell);

  // The info card.
  void materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) override;
  void materialInfoViewMarkAsWatched(EDMaterialInfoView *view) override;
  void materialInfoViewDownloadMaterial(EDMaterialInfoView *view) override;
  void materialInfoViewDeleteMaterial(EDMaterialInfoView *view) override { (void)view; }
  bool materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) override;
  void materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) override;
  void didTapOnUrl(const NSURL &url) override;
  void didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) override;

  // Header, footer and settings panel.
  void headerMoreWasTapped(EDLegacyMaterialTableHeaderView *header) override;
  void headerWasTapped(EDLegacyMaterialTableHeaderView *header) override;
  void materialFooterWasTapped(EDMaterialTableFooter *footer) override;
  void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) override;
  void materialSettingsViewAutodownloadChanged(EDMaterialsSettingsView *view) override;
  void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) override;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popover) override;
  // The rows changed: a removed course is let go.
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  void handleEnterForeground();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

private:
  std::shared_ptr<EDMaterialsViewController> selfPtr();
  void popoverStateChanged();
  void markAll(NSInteger viewed);
  void deleteMaterialAndRemoveEmptyCourse(const std::shared_ptr<EDMaterial> &material,
                                          const NSManagedObjectIDPtr &courseObjectID);
  // The open course went away with the auto-removal: the list lets it go and the library shows.
  void dropRemovedCourse();
  void courseSettingsSubscriptionChanged(const QVariantMap &userInfo);
  EDMaterialCellPtr cellForRow(const NSIndexPath &indexPath);

  std::weak_ptr<EDMaterialsFoundationController> m_foundation;
  std::weak_ptr<EDMaterialsViewControllerDelegate> m_selectionDelegate;
  EDMaterialInfoPopover m_infoPopover;
  std::shared_ptr<EDBaseCourse> m_course;
  QString m_materialType;
  bool m_showingDownloadedOnly = false;
  bool m_previousShowingDownloadedOnly = false;
  QString m_navigationTitle;
  std::optional<QVariantMap> m_uiNavigationURL;
  std::optional<NSIndexPath> m_presentPopoverForMaterialAtIndexPath;
  bool m_PaginetStoreRestrictionOnBackground = false;
  bool m_observingAppearance = false;
};
