#pragma once
// A row of the course outline: the number, right-aligned so it ends 10 points before the title,
// and the topic's name indented by its level; top-level topics in bold.

#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <QVariantMap>

class EDInfoOutlineCell : public UITableViewCell {
public:
  explicit EDInfoOutlineCell(UITableViewCellStyle style = UITableViewCellStyleDefault, QString reuseIdentifier = {});

  CGFloat titleIndentationWidth() const { return m_titleIndentationWidth; }
  // Lays out again only for a real change.
  void setTitleIndentationWidth(CGFloat width);
  bool isTopLevel() const { return m_topLevel; }
  // Set before the title and number, which read it.
  void setTopLevel(bool topLevel) { m_topLevel = topLevel; }
  const UILabelPtr &outlineNumberLabel() const {
    makeLabels();
    return m_outlineNumberLabel;
  }
  const UILabelPtr &titleLabel() const {
    makeLabels();
    return m_titleLabel;
  }
  void setTitle(const QString &title);
  void setOutlineNumber(const QString &number);

  void setHighlightedAnimated(bool highlighted, bool animated) override;
  void layoutSubviews() override;

  // 10 points above and below the title wrapped to the room beside its indentation; 0 for nil.
  static CGFloat heightWithTitle(const QString &title, CGFloat maxWidth, CGFloat indentationWidth, bool topLevelItem);
  // Bold (top level) or regular system 16 on exact 23-point lines.
  static const QVariantMap &topLevelTitleAttributes();
  static const QVariantMap &subLevelTitleAttributes();
  // The margin before the number's room, per device.
  static CGFloat cellMargin();

private:
  // Made on first use: a view can take subviews only once it is shared.
  void makeLabels() const;

  CGFloat m_titleIndentationWidth = 0;
  bool m_topLevel = false;
  mutable UILabelPtr m_outlineNumberLabel;
  mutable UILabelPtr m_titleLabel;
};
using EDInfoOutlineCellPtr = std::shared_ptr<EDInfoOutlineCell>;
