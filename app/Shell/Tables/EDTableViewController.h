#pragma once
// The base of most list screens: an EDTableView over an array of cell-data snapshots shown with
// one cell class, a selected row kept in step with the table, selections told to a delegate, and
// an optional footer pinned to the bottom of the table.

#include "Shell/Tables/EDTableCellData.h"
#include "Shell/Tables/EDTableView.h"

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UITableViewCell.h"
#include "ViewControllers/QVViewController.h"

#include <functional>
#include <memory>
#include <type_traits>

class EDTableViewController;
using EDTableViewControllerPtr = std::shared_ptr<EDTableViewController>;

// The kit's base controller: it tracks the visibility and rotation the list screens follow, and
// the controller makes its own table in loadView.
using EDTableViewControllerBase = QVViewController;

// A cell class: its name (the reuse identifier) and how a cell of it is made.
struct EDTableCellClass {
  QString name;
  std::function<UITableViewCellPtr(UITableViewCellStyle style, const QString &reuseIdentifier)> make;

  template <class Cell> static EDTableCellClass of() {
    static_assert(std::is_base_of_v<UITableViewCell, Cell>, "rows are table cells");
    return {NSClassNameFromTypeInfo(typeid(Cell)),
            [](UITableViewCellStyle style, const QString &reuseIdentifier) -> UITableViewCellPtr {
              if constexpr (requires { Cell::template make<Cell>(style, reuseIdentifier); })
                return Cell::template make<Cell>(style, reuseIdentifier);
              else
                return std::make_shared<Cell>(style, reuseIdentifier);
            }};
  }
  explicit operator bool() const { return bool(make); }
  friend bool operator==(const EDTableCellClass &a, const EDTableCellClass &b) { return a.name == b.name; }
};

class EDTableViewControllerDelegate {
public:
  virtual ~EDTableViewControllerDelegate() = default;
  // tableViewController:didSelectCell:atIndex: (optional: nothing when unanswered).
  virtual void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                       const UITableViewCellPtr &cell, NSUInteger index) {
    (void)controller, (void)cell, (void)index;
  }
};

class EDTableViewController : public EDTableViewControllerBase,
                              public UITableViewDataSource,
                              public UITableViewDelegate {
public:
  // initWithNibName:bundle: — no row selected, EDTableViewCell rows.
  explicit EDTableViewController(Token token, const QString &nibName = {},
                                 const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDTableViewController() override;

  // The view, loaded on first use.
  EDTableViewPtr tableView();

  bool hidesLastSeparatorInSection() const { return m_hidesLastSeparatorInSection; }
  void setHidesLastSeparatorInSection(bool hides) { m_hidesLastSeparatorInSection = hides; }
  const EDTableCellClass &cellClass() const { return m_cellClass; }
  void setCellClass(const EDTableCellClass &cellClass) { m_cellClass = cellClass; }
  template <class Cell> void setCellClass() { m_cellClass = EDTableCellClass::of<Cell>(); }

  const EDTableCellDataList &cellData() const { return m_cellData; }
  // Another array than the one shown reloads the table (when the view is loaded).
  void setCellData(const EDTableCellDataList &cellData);

  std::shared_ptr<EDTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTableViewControllerDelegate> &delegate) { m_delegate = delegate; }

  const UIViewPtr &footerView() const { return m_footerView; }
  void setFooterView(const UIViewPtr &footerView) { m_footerView = footerView; }

  const NSIndexPath &selectedIndexPath() const { return m_selectedIndexPath; }
  // Selects the row in the table too, when it has it.
  void setSelectedIndexPath(const NSIndexPath &indexPath);

  std::shared_ptr<UIScrollViewDelegate> additionalScrollViewDelegate() const {
    return m_additionalScrollViewDelegate.lock();
  }
  void setAdditionalScrollViewDelegate(const std::weak_ptr<UIScrollViewDelegate> &delegate) {
    m_additionalScrollViewDelegate = delegate;
  }

  // Selects selectedIndexPath in the table (scrolled to the top) when the table has that row.
  void syncTableSelection();
  // Pins the footer to the bottom of the table.
  virtual void layoutForOrientation(NSInteger orientation);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // UITableViewDataSource / UITableViewDelegate.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  // Subclasses vary the class by row.
  virtual EDTableCellClass cellClassForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath);
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &scrollView, CGPoint velocity,
                                                                CGPoint *targetContentOffset) override;

protected:
  // A dequeued or new cell of the row's class; not filled.
  UITableViewCellPtr dequeueCellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath);

private:
  bool m_hidesLastSeparatorInSection = false;
  EDTableCellClass m_cellClass;
  EDTableCellDataList m_cellData;
  std::weak_ptr<EDTableViewControllerDelegate> m_delegate;
  UIViewPtr m_footerView;
  NSIndexPath m_selectedIndexPath;
  std::weak_ptr<UIScrollViewDelegate> m_additionalScrollViewDelegate;
};
