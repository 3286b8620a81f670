#pragma once
// A row of the Materials tab's filter list: a kind's icon, name and count, the selection image
// while selected, and on the feed row an info button (not while offline) whose tap goes to the
// delegate. The list fills the views and flags; the cell lays them out.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDFilterTableCell;

class EDFilterTableCellDelegate {
public:
  virtual ~EDFilterTableCellDelegate() = default;
  virtual void didTapInfoButtonFromCell(const UIButtonPtr &button, const std::shared_ptr<EDFilterTableCell> &cell) {
    (void)button, (void)cell;
  }
};

class EDFilterTableCell : public UITableViewCell {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("MaterialFilterCell");

  using UITableViewCell::UITableViewCell;

  std::shared_ptr<EDFilterTableCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDFilterTableCellDelegate> &delegate) { m_delegate = delegate; }
  // Each made on first use and added to the cell.
  const UIImageViewPtr &iconImageView();
  const UILabelPtr &title();
  const UILabelPtr &countLabel();
  const UIImageViewPtr &selectionImageView();
  const UIButtonPtr &infoButton();
  bool isRSS() const { return m_isRSS; }
  void setIsRSS(bool rss) { m_isRSS = rss; }
  bool isOffline() const { return m_isOffline; }
  void setIsOffline(bool offline) { m_isOffline = offline; }

  void infoTapped(const UIButtonPtr &button);
  void layoutSubviews() override;

private:
  std::weak_ptr<EDFilterTableCellDelegate> m_delegate;
  UIImageViewPtr m_iconImageView;
  UILabelPtr m_title;
  UILabelPtr m_countLabel;
  UIImageViewPtr m_selectionImageView;
  UIButtonPtr m_infoButton;
  bool m_isRSS = false;
  bool m_isOffline = false;
};
