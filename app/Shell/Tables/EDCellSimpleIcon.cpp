#include "Shell/Tables/EDCellSimpleIcon.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCellSimpleIcon,
                 {"_titleLabel",
                  [](const EDCellSimpleIcon &c) { return const_cast<EDCellSimpleIcon &>(c).titleLabel(); }},
                 {"_countLabel",
                  [](const EDCellSimpleIcon &c) { return const_cast<EDCellSimpleIcon &>(c).countLabel(); }});

namespace {

std::shared_ptr<UILabel> EDCellSimpleIcon_label(CGFloat size, CGFloat white) {
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(size));
  label->setTextColor(UIColor::colorWithWhite(white / 255.0, 1));
  label->setBackgroundColor(UIColor::clearColor());
  label->setContentMode(UIViewContentModeLeft);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return label;
}

} // namespace

EDCellSimpleIcon::EDCellSimpleIcon(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

void EDCellSimpleIcon::initCommon() {
  EDTableViewCell::initCommon();
  imageView()->setAlpha(0.5);
  imageView()->setContentMode(UIViewContentModeScaleAspectFit);
  m_leftMargin = 15;
  applyValdoriaTheme();
}

const std::shared_ptr<UILabel> &EDCellSimpleIcon::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = EDCellSimpleIcon_label(17, 35);
    contentView()->addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const std::shared_ptr<UILabel> &EDCellSimpleIcon::countLabel() {
  if (!m_countLabel) {
    m_countLabel = EDCellSimpleIcon_label(16, 146);
    contentView()->addSubview(m_countLabel);
  }
  return m_countLabel;
}

void EDCellSimpleIcon::applyValdoriaTheme() {
  const auto theme = EDThemeNotebook::sharedTheme();
  for (const std::shared_ptr<UILabel> &label : {titleLabel(), textLabel(), detailTextLabel()}) {
    if (!label) continue;
    label->setFont(theme->textLabelFont());
    label->setTextColor(theme->textLabelColor());
    label->setHighlightedTextColor(theme->textLabelColor());
  }
  countLabel()->setFont(theme->countLabelFont());
  countLabel()->setTextColor(theme->countLabelColor());
  countLabel()->setHighlightedTextColor(theme->textLabelColor());
  for (const UIViewPtr &background : {selectedBackgroundView(), multipleSelectionBackgroundView()})
    if (background) background->setBackgroundColor(theme->cellSelectionColor());
  customSeparatorView()->setBackgroundColor(theme->cellSeparatorColor());
  imageView()->setAlpha(1);
}

void EDCellSimpleIcon::setData(const EDTableCellDataPtr &data) {
  const QVariantMap metadata = data ? data->metadata() : QVariantMap();
  const QString iconName = metadata.value(QStringLiteral("iconName")).toString();
  imageView()->setImage(iconName.isEmpty() ? nullptr
                                           : EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(iconName));
  if (metadata.contains(QStringLiteral("leftMargin"))) {
    m_leftMargin = metadata.value(QStringLiteral("leftMargin")).toDouble();
    setNeedsLayout();
  }
  titleLabel()->setText(data ? data->title() : QString());
  countLabel()->setText(data ? data->detailText() : QString());
}

void EDCellSimpleIcon::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  applyValdoriaLayout();
}

void EDCellSimpleIcon::applyValdoriaLayout() {
  const CGRect c = contentView()->bounds();
  imageView()->setContentMode(UIViewContentModeCenter);
  const auto &count = countLabel();
  count->sizeToFit();
  CGRect countFrame = count->frame();
  countFrame.origin = CGPointMake(c.size.width - countFrame.size.width - 10,
                                  std::round((c.size.height - countFrame.size.height) * 0.5));
  count->setFrame(countFrame);
  const auto &title = titleLabel();
  title->sizeToFit();
  CGRect titleFrame = title->frame();
  titleFrame.origin.x = m_leftMargin + (imageView()->image() ? imageView()->frame().size.width + 20 : 0);
  titleFrame.origin.y = std::round((c.size.height - titleFrame.size.height) * 0.5);
  titleFrame.size.width = CGRectGetMinX(countFrame) - 20;
  title->setFrame(titleFrame);
  CGRect separator = customSeparatorView()->frame();
  separator.origin.x = titleFrame.origin.x;
  customSeparatorView()->setFrame(separator);
}
