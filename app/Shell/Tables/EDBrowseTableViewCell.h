#pragma once
// A row of the posts sidebar: an optional icon, a title and a count at the right edge, in fixed
// fonts with margins by idiom.

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

class EDBrowseTableViewCell : public EDTableViewCell {
public:
  explicit EDBrowseTableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                 const QString &reuseIdentifier = {});

  const UIImageViewPtr &iconImageView() const { return m_iconImageView; }
  const std::shared_ptr<UILabel> &titleLabel() const { return m_titleLabel; }
  const std::shared_ptr<UILabel> &countLabel() const { return m_countLabel; }
  CGFloat cellLeftMargin() const { return m_cellLeftMargin; }
  void setCellLeftMargin(CGFloat margin) { m_cellLeftMargin = margin; }
  CGFloat cellRightMargin() const { return m_cellRightMargin; }
  void setCellRightMargin(CGFloat margin) { m_cellRightMargin = margin; }
  CGFloat iconTitleGap() const { return m_iconTitleGap; }
  void setIconTitleGap(CGFloat gap);

  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  UIImageViewPtr m_iconImageView;
  std::shared_ptr<UILabel> m_titleLabel, m_countLabel;
  CGFloat m_cellLeftMargin = 15;
  CGFloat m_cellRightMargin;
  CGFloat m_iconTitleGap = 10;
};
