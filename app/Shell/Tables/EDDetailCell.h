#pragma once
// A form row whose value is a right-aligned label (rows that open a chooser), grey with the
// placeholder while no value is set.

#include "Shell/Tables/EDTitleCell.h"

class EDDetailCell : public EDTitleCell {
public:
  explicit EDDetailCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const QString &reuseIdentifier = {});

  UIColorPtr detailColor() const override;

  const std::shared_ptr<UILabel> &detailLabel() const { return m_detailLabel; }
  bool isShowingPlaceholder() const { return m_showingPlaceholder; }

  // An empty text is a value: only nil shows the placeholder.
  void updateText() override;
  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  std::shared_ptr<UILabel> m_detailLabel;
  bool m_showingPlaceholder = false;
};
