#pragma once
// A form row: a bold title in a fixed left column and, to its right, the value area that the
// subclasses fill with a label or an editor.

#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDTitleCell;
using EDTitleCellPtr = std::shared_ptr<EDTitleCell>;

class EDTitleCell : public UITableViewCell {
public:
  // initWithStyle:reuseIdentifier: — always the default style.
  explicit EDTitleCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const QString &reuseIdentifier = {});

  // Views take subviews only once they are shared: make() finishes the cell at once; a cell made
  // otherwise finishes when it is first placed or laid out.
  template <class Cell = EDTitleCell, class... Args> static std::shared_ptr<Cell> make(Args &&...args) {
    auto cell = std::make_shared<Cell>(std::forward<Args>(args)...);
    cell->finishInit();
    return cell;
  }

  // Class-level values, read through the cell's own class (kRowHeight for callers without a cell).
  static constexpr CGFloat kRowHeight = 44;
  virtual CGFloat rowHeight() const { return kRowHeight; }
  virtual UIFontPtr detailFont() const;
  virtual UIColorPtr detailColor() const;
  virtual UIColorPtr detailPlaceholderColor() const;

  const UIViewPtr &innerContentView() const { return m_innerContentView; }
  const std::shared_ptr<UILabel> &titleLabel() const { return m_titleLabel; }

  const QString &placeholderText() const { return m_placeholderText; }
  virtual void setPlaceholderText(const QString &placeholderText);
  const QString &text() const { return m_text; }
  virtual void setText(const QString &text);
  // Shows the value; nothing here.
  virtual void updateText() {}

  void layoutSubviews() override;
  void didMoveToSuperview() override;

protected:
  // What needs the cell shared (its content view, delegate links). Overrides call the base first.
  virtual void initCommon();
  void finishInit();

private:
  UIViewPtr m_innerContentView;
  std::shared_ptr<UILabel> m_titleLabel;
  QString m_placeholderText;
  QString m_text;
  bool m_initDone = false;
};
