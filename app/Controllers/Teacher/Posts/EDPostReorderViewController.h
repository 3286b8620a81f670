#pragma once
// The Posts tab's list editor: the course's posts by top-level topic, dragged within and across
// topics and removed (published posts), or only removed (drafts). Nothing is sent until the
// owner's Done: then the whole order, each removal in turn and a refetch, one request at a time,
// stopping at the first failure with the screen as it was. Cancel is the owner's: it drops the
// screen with its unsent changes.

#include "Controllers/Posts/EDPostsTableDataControllerDelegate.h"
#include "Controllers/Posts/EDTeacherPostsTableDataController.h"
#include "Controllers/Teacher/Posts/EDPostReorderCell.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

class EDPostReorderViewController;
using EDPostReorderViewControllerPtr = std::shared_ptr<EDPostReorderViewController>;

class EDPostReorderViewControllerDelegate {
public:
  virtual ~EDPostReorderViewControllerDelegate() = default;
  virtual void postReorderViewControllerDidSave(EDPostReorderViewController *screen) = 0;
  virtual void addActivityIndicatorWithTitle(const QString &title) { (void)title; }
  virtual void removeActivityIndicator() {}
};

class EDPostReorderViewController : public UIViewController,
                                    public EDPostsTableDataControllerDelegate,
                                    public EDPostReorderCellDelegate,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
public:
  static constexpr CGFloat kHeaderHeight = 26;
  static constexpr CGFloat kPlaceholderHeight = 50;

  // initWithPublishedState:allowReorder: (1 published, 2 drafts). The posts are a snapshot of
  // the session's current course taken here.
  static EDPostReorderViewControllerPtr initWithPublishedState(std::int32_t publishedState, bool allowReorder);
  struct Token {
  private:
    Token() = default;
    friend class EDPostReorderViewController;
  };
  EDPostReorderViewController(Token token, std::int32_t publishedState, bool allowReorder);
  ~EDPostReorderViewController() override;

  // Held strongly: the tab's bridge holds the tab only weakly.
  const std::shared_ptr<EDPostReorderViewControllerDelegate> &delegate() const { return m_delegate; }
  void setDelegate(const std::shared_ptr<EDPostReorderViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const UIBarButtonItemPtr &doneBarButtonItem() const { return m_doneBarButtonItem; }
  // Takes over the item's target and action.
  void setDoneBarButtonItem(const UIBarButtonItemPtr &item);

  std::int32_t publishedState() const { return m_publishedState; }
  bool allowReorder() const { return m_allowReorder; }
  const std::vector<EDTeacherPostPtr> &deletedPosts() const { return m_deletedPosts; }
  const UITableViewPtr &tableView() const { return m_tableView; }
  const UIViewPtr &disabledView() const { return m_disabledView; }
  const EDTeacherPostsTableDataControllerPtr &dataController() const { return m_dataController; }
  bool isSaving() const { return m_saving; }

  void doneTapped(const UIActionTargetPtr &sender);
  void postReorderCellDidTapDelete(const EDPostReorderCellPtr &cell) override;
  void configureBottomBorderForIndexPath(const NSIndexPath &indexPath);
  void configureBottomBorderForCellWithIndexPath(const EDPostReorderCellPtr &cell, const NSIndexPath &indexPath);

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canMoveRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void moveRowAtIndexPathToIndexPath(const UITableViewPtr &tableView, const NSIndexPath &from,
                                     const NSIndexPath &to) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  NSIndexPath targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &from,
                                                                          const NSIndexPath &proposed) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // Ends a save: the cover and the indicator go, Done comes back; the owner hears of a success.
  void finish(bool success);

private:
  EDPostReorderViewControllerPtr me();
  EDTeacherPostPtr postAt(const NSIndexPath &indexPath) const;
  void configureBordersInSection(NSInteger section);

  std::shared_ptr<EDPostReorderViewControllerDelegate> m_delegate;
  UIBarButtonItemPtr m_doneBarButtonItem;
  std::int32_t m_publishedState;
  bool m_allowReorder;
  bool m_saving = false;
  std::vector<EDTeacherPostPtr> m_deletedPosts;
  UITableViewPtr m_tableView;
  UIViewPtr m_disabledView;
  EDTeacherPostsTableDataControllerPtr m_dataController;
};
