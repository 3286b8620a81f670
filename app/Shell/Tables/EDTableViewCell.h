#pragma once
// The base of the application's list cells: a one-pixel separator of its own (the table draws
// none), the theme's selection colour, a now-playing marker for rows that play, the last state
// the table reported (to tell a swipe-to-delete from edit mode) and two labels filled from cell
// data.

#include "Shell/Tables/EDTableCellData.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDTableViewCell;
using EDTableViewCellPtr = std::shared_ptr<EDTableViewCell>;

class EDTableViewCell : public UITableViewCell {
public:
  // initWithStyle:reuseIdentifier:
  explicit EDTableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                           const QString &reuseIdentifier = {});

  // Views take subviews only once they are shared: make() finishes the cell at once; a cell made
  // otherwise finishes when it is first placed or laid out.
  template <class Cell = EDTableViewCell, class... Args> static std::shared_ptr<Cell> make(Args &&...args) {
    auto cell = std::make_shared<Cell>(std::forward<Args>(args)...);
    cell->finishInit();
    return cell;
  }

  // The row height; subclasses answer their own.
  static CGFloat cellHeight() { return 20; }

  // Title and detail labels from the snapshot.
  virtual void setData(const EDTableCellDataPtr &data);

  // Made on first use: the selected background while enabled (the theme's selection colour) and
  // while not (clear).
  UIViewPtr customSelectedBackgroundView();
  UIViewPtr customDisabledSelectedBackgroundView();
  // The one-pixel line along the bottom, made on first use in the content view.
  const UIViewPtr &customSeparatorView();
  void setCustomSeparatorView(const UIViewPtr &view);
  // The now-playing marker, made on first use (hidden); dropped by the first layout while the row
  // is not playing.
  const UIImageViewPtr &nowPlayingIcon();
  void setNowPlayingIcon(const UIImageViewPtr &icon) { m_nowPlayingIcon = icon; }
  bool hasNowPlayingIcon() const { return m_nowPlayingIcon != nullptr; }

  // Which selected background shows. A new cell answers NO yet shows the enabled background until
  // this is first called.
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  bool hideCustomSeparator() const { return m_hideCustomSeparator; }
  void setHideCustomSeparator(bool hide);
  CGFloat customSeparatorLeftMargin() const { return m_customSeparatorLeftMargin; }
  void setCustomSeparatorLeftMargin(CGFloat margin) { m_customSeparatorLeftMargin = margin; }
  // The last state mask the table reported (cleared on reuse before OS 8).
  UITableViewCellStateMask state() const { return m_lastState; }
  void setState(UITableViewCellStateMask state) { m_lastState = state; }

  // Rows of playable material answer whether the player plays them.
  virtual bool isPlaying() const { return false; }
  // The delete confirmation shows without the edit control: a swipe outside edit mode.
  bool isEditingSwiped() const;
  // The edit control shows, with the confirmation or in edit mode.
  bool isEditingNotSwiped() const;

  void willTransitionToState(UITableViewCellStateMask state) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void didMoveToSuperview() override;

  CGRect _nowPlayingFrame();

protected:
  // What needs the cell shared (labels, backgrounds). Overrides call the base first.
  virtual void initCommon();
  void finishInit();
  void didMakeDetailTextLabel(UILabel &detail) override;

private:
  // The flexible-width background views in a colour.
  static UIViewPtr makeBackgroundView(const UIColorPtr &color);
  void installSelectedBackground(const UIViewPtr &view);

  UIViewPtr m_customSelectedBackgroundView;
  UIViewPtr m_customDisabledSelectedBackgroundView;
  UIViewPtr m_customSeparatorView;
  UIImageViewPtr m_nowPlayingIcon;
  bool m_enabled = false;
  bool m_hideCustomSeparator = false;
  CGFloat m_customSeparatorLeftMargin = 0;
  UITableViewCellStateMask m_lastState = UITableViewCellStateDefaultMask;
  bool m_initDone = false;
};
