#include "EDAccessDeniedView.h"

#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include <cfloat>

namespace {

// The platform's label font size.
constexpr CGFloat EDAccessDeniedView_labelFontSize = 17;

NSMutableParagraphStylePtr EDAccessDeniedView_centredWrapping() {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setAlignment(NSTextAlignmentCenter);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  return style;
}

const QVariantMap &EDAccessDeniedView_titleAttributes() {
  static const QVariantMap attributes{
      {NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(EDAccessDeniedView_labelFontSize))},
      {NSForegroundColorAttributeName, QVariant::fromValue(EDThemeNotebook::sharedTheme()->midGreyTextColor())},
      {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(EDAccessDeniedView_centredWrapping()))}};
  return attributes;
}

const QVariantMap &EDAccessDeniedView_messageAttributes() {
  static const QVariantMap attributes = [] {
    const auto style = EDAccessDeniedView_centredWrapping();
    style->setMinimumLineHeight(17);
    style->setMaximumLineHeight(17);
    style->setLineHeightMultiple(1.0);
    return QVariantMap{
        {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(15))},
        {NSForegroundColorAttributeName, QVariant::fromValue(EDThemeNotebook::sharedTheme()->midGreyTextColor())},
        {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  }();
  return attributes;
}

UILabelPtr EDAccessDeniedView_label() {
  auto label = std::make_shared<UILabel>();
  label->setNumberOfLines(0);
  return label;
}

} // namespace

EDAccessDeniedView::EDAccessDeniedView(const CGRect &frame)
    : UIView(frame), m_lockImageView(std::make_shared<UIImageView>(
                         UIImage::imageNamed(QStringLiteral("UIAccessDeniedViewLock.png")))),
      m_titleLabel(EDAccessDeniedView_label()), m_messageLabel(EDAccessDeniedView_label()) {}

EDAccessDeniedViewPtr EDAccessDeniedView::view(const CGRect &frame) {
  auto view = std::make_shared<EDAccessDeniedView>(frame);
  view->addSubview(view->m_lockImageView);
  view->addSubview(view->m_titleLabel);
  view->addSubview(view->m_messageLabel);
  view->setAutoresizesSubviews(false);
  return view;
}

NSAttributedStringPtr EDAccessDeniedView::attributedTitleStringWithTitle(const QString &title) {
  if (LMR::isEmptyString(title)) return nullptr;
  return std::make_shared<NSAttributedString>(title, EDAccessDeniedView_titleAttributes());
}

NSAttributedStringPtr EDAccessDeniedView::attributedMessageStringWithMessage(const QString &message) {
  if (LMR::isEmptyString(message)) return nullptr;
  return std::make_shared<NSAttributedString>(message, EDAccessDeniedView_messageAttributes());
}

void EDAccessDeniedView::setTitle(const QString &title) {
  m_titleLabel->setAttributedText(attributedTitleStringWithTitle(title));
  setNeedsLayout();
}

void EDAccessDeniedView::setMessage(const QString &message) {
  m_messageLabel->setAttributedText(attributedMessageStringWithMessage(message));
  setNeedsLayout();
}

void EDAccessDeniedView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width, height = bounds().size.height;
  const CGFloat textWidth = width - 20;
  const CGFloat title = m_titleLabel->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)).height;
  const CGFloat message = m_messageLabel->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)).height;
  const UIImagePtr lock = m_lockImageView->image();
  const CGSize lockSize = lock ? lock->size() : CGSizeZero;
  // 44: 10 above the lock, 18 under it, 6 under the title and 10 under the message.
  const CGRect lockFrame = CGRectMake(width / 2 - lockSize.width / 2,
                                      height / 2 - (lockSize.height + title + message + 44) / 2 + 10, lockSize.width,
                                      lockSize.height);
  m_lockImageView->setFrame(lockFrame);
  const CGRect titleFrame = CGRectMake(10, CGRectGetMaxY(lockFrame) + 18, textWidth, title);
  m_titleLabel->setFrame(titleFrame);
  m_messageLabel->setFrame(CGRectMake(10, CGRectGetMaxY(titleFrame) + 6, textWidth, message));
}
