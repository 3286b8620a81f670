#pragma once
// The course outline as the teacher edits it: one flat list of topics at levels 0 to 2, numbered
// in one of three formats, edited row by row and saved whole with its format in one request.
// Every structural change goes through commitChanges, which keeps the levels valid and moves the
// table's rows to match. In edit mode a topic moves with its children by dragging its grabber.

#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Controllers/Teacher/Info/EDPageEditDelegate.h"
#include "Shell/Controllers/EDSelectionViewController.h"
#include "Shell/Views/EDLabel.h"
#include "Teacher/LMRListTopic.h"

#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CADisplayLink.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LMRPage;

class EDInfoOutlineEditorViewController : public UIViewController,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate,
                                          public EDSelectionViewControllerDelegate,
                                          public EDInfoPageViewControllerProtocol,
                                          public EDInfoOutlineEditorCellDelegate {
public:
  enum Format : int { FormatDecimal = 0, FormatAlphanumeric = 1, FormatNone = 2 };
  static inline const QString kCellIdentifier = QStringLiteral("EDInfoOutlineEditorCell");
  static constexpr CGFloat kVerticalInset = 35;
  // The zone at the table's top and bottom edges in which a dragged block scrolls the table, and
  // the most it scrolls a frame.
  static constexpr CGFloat kAutoScrollZone = 35;
  static constexpr CGFloat kAutoScrollStep = 9;

  EDInfoOutlineEditorViewController() = default;
  ~EDInfoOutlineEditorViewController() override;

  std::shared_ptr<EDPageEditDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPageEditDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRPage> &page() const { return m_page; }
  void setPage(const std::shared_ptr<LMRPage> &page) { m_page = page; }

  std::vector<LMRListTopicPtr> &topics() { return m_topics; }
  std::vector<LMRListTopicPtr> &deletedTopics() { return m_deletedTopics; }
  int outlineFormat() const { return m_outlineFormat; }
  const UITableViewPtr &tableView();
  const EDLabelPtr &messageView();
  const UIViewPtr &disabledView() const { return m_disabledView; }
  const UIBarButtonItemPtr &outdentButton() const { return m_outdentButton; }
  const UIBarButtonItemPtr &indentButton() const { return m_indentButton; }
  const UIBarButtonItemPtr &formatButton() const { return m_formatButton; }
  const UIBarButtonItemPtr &doneButton() const { return m_doneButton; }
  const std::optional<NSIndexPath> &currentlySelectedIndexPath() const { return m_currentlySelectedIndexPath; }
  const EDSelectionViewControllerPtr &formatSelectionViewController() const { return m_formatSelection; }

  // EDInfoPageViewControllerProtocol: the list rebuilt from the session's current course.
  void reloadInfoPageData() override;
  void setInfoPageID(const QString &pageID) override { m_infoPageID = pageID; }
  QString infoPageID() const override { return m_infoPageID; }
  void setMoc(const NSManagedObjectContextPtr &) override {}

  // Keeps every level within 0…2 and at most one below the topic above, and gives each topic its
  // counters among its siblings.
  static void enforceTopicPositioningConstraints(std::vector<LMRListTopicPtr> &topics);
  void enforceTopicPositioningConstraints() { enforceTopicPositioningConstraints(m_topics); }
  // One structural change: run it, keep the levels valid, update the shown rows in place, then
  // insert, move and delete rows in one batch.
  void commitChanges(const std::function<void()> &change);
  void save();

  void setEditingAnimated(bool editing, bool animated) override;
  void updateToolbarControlsForCellAtIndexPath(const std::optional<NSIndexPath> &indexPath);
  void outdentTapped();
  void indentTapped();
  void formatTapped();
  void resignFirstResponders();
  void updateMessageView();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  // The keyboard's frame in the root view's coordinates; zero while it is hidden.
  CGRect keyboardRect() const { return m_keyboardRect; }
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  // A new width (a turn of the tablet, a resized pane) wraps the names anew: the rows are measured again.
  void viewDidLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  NSInteger indentationLevelForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  void selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &controller,
                                                   NSInteger index) override;

  void infoOutlineEditorCellDidChangeTopicName(const EDInfoOutlineEditorCellPtr &cell, const QString &name) override;
  void infoOutlineEditorCellShouldDeleteCellWithText(const EDInfoOutlineEditorCellPtr &cell,
                                                     const QString &text) override;
  void infoOutlineEditorCellShouldAddTopicAfterCell(const EDInfoOutlineEditorCellPtr &cell, const QString &text,
                                                    const QString &currentCellText, bool goToEndOfTheLine) override;
  void infoOutlineEditorCellDidBeginEditing(const EDInfoOutlineEditorCellPtr &cell) override;
  void infoOutlineEditorCellDidEndEditing(const EDInfoOutlineEditorCellPtr &cell) override;

  // Dragging a topic with its children: the grabber's long press starts it, the table's pan moves
  // the floating picture of the block, the release moves the block in one commit.
  void infoOutlineEditorCellLongPressGestureRecognized(const EDInfoOutlineEditorCellPtr &cell,
                                                       const UIGestureRecognizerPtr &recognizer) override;
  void dragGestureRecognized(const UIGestureRecognizerPtr &recognizer);
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;
  void startDragWithCell(const EDInfoOutlineEditorCellPtr &cell);
  void updateDragWithTranslation(CGPoint translation);
  void completeDragWithTranslation(CGPoint translation);
  void updateDropTargetWithTranslation(CGPoint translation);
  void autoScrollTimerTick(const CADisplayLinkPtr &link);
  // Where the dragged row's top now lies in the table.
  CGFloat yOffsetOfDraggedCellWithTranslation(CGPoint translation);
  // Negative from the table's top edge, positive from its bottom edge; never 0.
  CGFloat distanceFromEdgeWithTranslation(CGPoint translation);
  // Top to bottom, each at x 0; null for no images.
  static UIImagePtr horizontallyStackedImageFromImages(const std::vector<UIImagePtr> &images);
  std::vector<NSIndexPath> indexPathsForChildrenOfCellAtIndexPath(const NSIndexPath &indexPath) const;
  // The bars around the editor and the status-bar tap, which must not act mid-drag.
  void setInterferingElementsToEnabled(bool enabled);

  const std::shared_ptr<UIPanGestureRecognizer> &dragGestureRecognizer() const { return m_dragGestureRecognizer; }
  int draggedCellOffsetId() const { return m_draggedCellOffsetId; }
  int draggedCellChildrenCount() const { return m_draggedCellChildrenCount; }
  CGRect draggedCellFrame() const { return m_draggedCellFrame; }
  CGPoint initialTableViewContentOffset() const { return m_initialTableViewContentOffset; }
  const UIImageViewPtr &draggedCellImageView() const { return m_draggedCellImageView; }
  int dropOffsetId() const { return m_dropOffsetId; }
  const UIViewPtr &dropTargetView() const { return m_dropTargetView; }
  const CADisplayLinkPtr &autoScrollTimer() const { return m_autoScrollTimer; }

private:
  // The drag's own work, under the call sites above.
  void beginDragWithCell(const EDInfoOutlineEditorCellPtr &cell);
  void moveDropTargetWithTranslation(CGPoint translation);
  std::shared_ptr<EDInfoOutlineEditorViewController> self() {
    return std::static_pointer_cast<EDInfoOutlineEditorViewController>(shared_from_this());
  }
  EDInfoOutlineEditorCellPtr visibleCell(NSInteger row) const;
  std::optional<NSInteger> rowOfCell(const EDInfoOutlineEditorCellPtr &cell) const;
  void configureCell(const EDInfoOutlineEditorCellPtr &cell, const LMRListTopicPtr &topic) const;
  // The row at the path; without a table, `offTable` (or a fresh row when null) laid out as the
  // table would show it.
  EDInfoOutlineEditorCellPtr rowCell(const UITableViewPtr &tableView, const NSIndexPath &indexPath,
                                     const EDInfoOutlineEditorCellPtr &offTable);
  std::vector<UIBarButtonItemPtr> editingItems() const;
  void appendEmptyTopicWithCaret();
  void saveFinished(const NSErrorPtr &error);
  void lock();
  void unlock();
  void resetDragState();
  void stopAutoScrollTimer();
  bool isInDraggedBlock(NSInteger row) const;
  void setDraggedBlockLightened(bool lightened);

  std::weak_ptr<EDPageEditDelegate> m_delegate;
  std::shared_ptr<LMRPage> m_page;
  QString m_infoPageID;
  std::vector<LMRListTopicPtr> m_topics;
  // The rows' heights side by side, so that a batch (which asks every row) visits no topic: kept
  // while no row has been made or renamed or moved to another level since
  // (LMRListTopic::heightChanges), at one width and mode, each entry for the topic it names.
  struct RowHeights {
    quint64 changes = 0;
    CGFloat width = -1;
    bool editing = false;
    std::vector<const LMRListTopic *> topics;
    std::vector<CGFloat> heights;
  };
  RowHeights m_rowHeights;
  // The width the table last asked the rows' heights at; -1 before it asked.
  CGFloat m_tableHeightsWidth = -1;
  std::vector<LMRListTopicPtr> m_deletedTopics;
  int m_outlineFormat = FormatDecimal;
  UITableViewPtr m_tableView;
  EDLabelPtr m_messageView;
  UIViewPtr m_disabledView;
  UIBarButtonItemPtr m_outdentButton, m_indentButton, m_formatButton, m_doneButton;
  std::optional<NSIndexPath> m_currentlySelectedIndexPath;
  EDSelectionViewControllerPtr m_formatSelection;
  CGRect m_keyboardRect = CGRectZero;
  bool m_observingKeyboard = false;
  bool m_indentButtonPreviouslyEnabled = false, m_outdentButtonPreviouslyEnabled = false;

  std::shared_ptr<UIPanGestureRecognizer> m_dragGestureRecognizer;
  int m_draggedCellOffsetId = -1;
  int m_draggedCellChildrenCount = 0;
  CGRect m_draggedCellFrame = CGRectZero;
  CGPoint m_initialTableViewContentOffset = CGPointZero;
  UIImageViewPtr m_draggedCellImageView;
  int m_dropOffsetId = -1;
  UIViewPtr m_dropTargetView;
  CADisplayLinkPtr m_autoScrollTimer;
};
