#pragma once
// A browse row with an optional icon (the theme's key-colour template of the metadata's
// "iconName"), a title and a count at the right edge, all in the theme's fonts and colours.

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UILabel.h"

class EDCellSimpleIcon : public EDTableViewCell {
public:
  explicit EDCellSimpleIcon(UITableViewCellStyle style = UITableViewCellStyleDefault,
                            const QString &reuseIdentifier = {});

  // Made on first use in the content view.
  const std::shared_ptr<UILabel> &titleLabel();
  const std::shared_ptr<UILabel> &countLabel();
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat leftMargin) { m_leftMargin = leftMargin; }

  void applyValdoriaTheme();
  void applyValdoriaLayout();

  // Metadata "iconName" (the icon) and "leftMargin" (a number).
  void setData(const EDTableCellDataPtr &data) override;
  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  std::shared_ptr<UILabel> m_titleLabel, m_countLabel;
  CGFloat m_leftMargin = 15;
};
