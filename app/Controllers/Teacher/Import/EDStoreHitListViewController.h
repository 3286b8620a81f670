#pragma once
// The part the store search and the list of one kind share: a table of result groups, one 98-point
// row per hit, the rows' delegate (add, View in store), the loading overlay and the message over
// an empty table.

#include "Controllers/Teacher/Import/EDStoreHitRows.h"
#include "Shell/Views/EDLabel.h"
#include "Shell/Views/EDLoadingView.h"
#include "Teacher/EDStoreSearchMaterial.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <QList>

#include <memory>

class UIAlertView;

class EDStoreHitListViewController : public UIViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public EDStoreHitCellDelegate {
public:
  const QList<LMRMaterialPtr> &teacherMaterials() const { return m_teacherMaterials; }
  void setTeacherMaterials(const QList<LMRMaterialPtr> &materials) { m_teacherMaterials = materials; }
  const QList<EDStoreSearchMaterialPtr> &tableViewDataSource() const { return m_tableViewDataSource; }

  const UITableViewPtr &tableView();
  const EDLoadingViewPtr &loadingView();
  const std::shared_ptr<EDLabel> &messageView();
  const UIBarButtonItemPtr &doneBarButtonItem();
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }
  // The viewer of the last "View in store": kept while its sheet is up.
  const std::shared_ptr<void> &materialViewer() const { return m_materialViewer; }

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  // Closes the whole modal search.
  void didTapDone();
  void reloadTableData();
  // The label shows only over a table without sections.
  void updateMessageViewWithText(const QString &text);

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  void lookupMaterialForCell(const EDStoreSearchMaterialMetadataPtr &hit, const std::shared_ptr<EDStoreHitCell> &cell);
  bool lookupMaterialByID(const QString &identifier) const;
  void updateMaterialImage(const UIImagePtr &image, const std::shared_ptr<EDStoreHitCell> &cell,
                           const EDStoreSearchMaterialMetadataPtr &hit);
  void didTapAddStoreItem(const std::shared_ptr<EDStoreHitCell> &cell) override;
  void didTapViewInWareloft(const std::shared_ptr<EDStoreHitCell> &cell) override;

protected:
  explicit EDStoreHitListViewController(QString cellIdentifier) : m_cellIdentifier(std::move(cellIdentifier)) {}
  std::shared_ptr<EDStoreHitListViewController> me();
  void setTableViewDataSource(const QList<EDStoreSearchMaterialPtr> &groups) { m_tableViewDataSource = groups; }
  EDStoreSearchMaterialMetadataPtr hitAt(const NSIndexPath &indexPath) const;
  // White, the dashboard header's bar colour, Done on the right.
  void setUpScreen();
  void showLoading();
  void hideLoading();
  // The message as large as the parent controller's view (the screen's own without one).
  void placeMessageView();

private:
  QString m_cellIdentifier;
  QList<LMRMaterialPtr> m_teacherMaterials;
  QList<EDStoreSearchMaterialPtr> m_tableViewDataSource;
  UITableViewPtr m_tableView;
  EDLoadingViewPtr m_loadingView;
  std::shared_ptr<EDLabel> m_messageView;
  UIBarButtonItemPtr m_doneBarButtonItem;
  std::shared_ptr<UIAlertView> m_alert;
  std::shared_ptr<void> m_materialViewer;
};
