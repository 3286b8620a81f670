#include "Controllers/Courses/EDInfoOutlineCell.h"

#include "Device/QVDevice.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

QVariantMap EDInfoOutlineCell_attributes(bool bold, NSTextAlignment alignment) {
  auto style = ED::mutableParagraphStyleWithExactLineHeight(23);
  style->setAlignment(alignment);
  return {{NSFontAttributeName, QVariant::fromValue(bold ? UIFont::boldSystemFontOfSize(16) : UIFont::systemFontOfSize(16))},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
}

} // namespace

EDInfoOutlineCell::EDInfoOutlineCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
  setSelectionStyle(UITableViewCellSelectionStyleNone);
}

void EDInfoOutlineCell::makeLabels() const {
  if (m_titleLabel) return;
  // Marks the cell for layout, which needs the cell shared too.
  const_cast<EDInfoOutlineCell *>(this)->setIndentationWidth(20);
  m_outlineNumberLabel = std::make_shared<UILabel>();
  m_outlineNumberLabel->setTextAlignment(NSTextAlignmentRight);
  m_outlineNumberLabel->setHighlightedTextColor(tintColor());
  contentView()->addSubview(m_outlineNumberLabel);
  m_titleLabel = std::make_shared<UILabel>();
  m_titleLabel->setNumberOfLines(0);
  m_titleLabel->setHighlightedTextColor(tintColor());
  contentView()->addSubview(m_titleLabel);
}

CGFloat EDInfoOutlineCell::cellMargin() {
  if (QVDeviceIsPadIdiom()) return 50;
  return QVDeviceModelIsPhone7_1() ? 20 : 15;
}

const QVariantMap &EDInfoOutlineCell::topLevelTitleAttributes() {
  static const QVariantMap attributes = EDInfoOutlineCell_attributes(true, NSTextAlignmentNatural);
  return attributes;
}

const QVariantMap &EDInfoOutlineCell::subLevelTitleAttributes() {
  static const QVariantMap attributes = EDInfoOutlineCell_attributes(false, NSTextAlignmentNatural);
  return attributes;
}

void EDInfoOutlineCell::setTitleIndentationWidth(CGFloat width) {
  if (std::fabs(width - m_titleIndentationWidth) <= FLT_EPSILON) return;
  m_titleIndentationWidth = width;
  setNeedsLayout();
}

void EDInfoOutlineCell::setTitle(const QString &title) {
  titleLabel()->setAttributedText(
      title.isEmpty() ? nullptr
                      : std::make_shared<NSAttributedString>(
                            title, m_topLevel ? topLevelTitleAttributes() : subLevelTitleAttributes()));
  setNeedsLayout();
}

void EDInfoOutlineCell::setOutlineNumber(const QString &number) {
  static const QVariantMap bold = EDInfoOutlineCell_attributes(true, NSTextAlignmentRight);
  static const QVariantMap regular = EDInfoOutlineCell_attributes(false, NSTextAlignmentRight);
  outlineNumberLabel()->setAttributedText(
      number.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(number, m_topLevel ? bold : regular));
  setNeedsLayout();
}

void EDInfoOutlineCell::setHighlightedAnimated(bool highlighted, bool animated) {
  UITableViewCell::setHighlightedAnimated(highlighted, animated);
  outlineNumberLabel()->setHighlighted(highlighted);
  titleLabel()->setHighlighted(highlighted);
}

void EDInfoOutlineCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize content = contentView()->bounds().size;
  const CGFloat m = cellMargin(), i = m_titleIndentationWidth;
  const CGFloat titleWidth = content.width - 2 * m - i;
  const CGFloat titleHeight = titleLabel()->sizeThatFits({titleWidth, std::numeric_limits<CGFloat>::max()}).height;
  titleLabel()->setFrame({{m + i, std::floor((content.height - titleHeight) / 2)}, {titleWidth, titleHeight}});
  outlineNumberLabel()->sizeToFit();
  outlineNumberLabel()->setFrame(
      {{0, titleLabel()->frame().origin.y}, {m + i - 10, outlineNumberLabel()->frame().size.height}});
}

CGFloat EDInfoOutlineCell::heightWithTitle(const QString &title, CGFloat maxWidth, CGFloat indentationWidth,
                                           bool topLevelItem) {
  if (title.isNull()) return 0;
  const CGRect bounds = boundingRectWithSize(
      title, {maxWidth - 2 * cellMargin() - indentationWidth, std::numeric_limits<CGFloat>::max()},
      NSStringDrawingUsesLineFragmentOrigin, topLevelItem ? topLevelTitleAttributes() : subLevelTitleAttributes());
  return std::ceil(bounds.size.height) + 20;
}
