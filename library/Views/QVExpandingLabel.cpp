#include "Views/QVExpandingLabel.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Text/NSAttributedString+QVAdditions.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"

#include <cmath>

NS_READABLE_KEYS(QVExpandingLabel, {"text", [](const QVExpandingLabel &l) { return l.text(); }},
                 {"moreButton", [](const QVExpandingLabel &l) { return l.moreButton(); }});

// A call site: accessibility lets go of what it keeps on the label.
QVExpandingLabel::~QVExpandingLabel() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [] {});
}

QVExpandingLabelPtr QVExpandingLabel::labelWithFrame(const CGRect &frame) {
  auto label = std::make_shared<QVExpandingLabel>(frame);
  label->finishInit();
  return label;
}

void QVExpandingLabel::finishInit() {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setContentMode(UIViewContentModeTop);
  setAutoresizesSubviews(true);

  m_textView = std::make_shared<UITextView>(bounds());
  m_textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_textView->setScrollEnabled(false);
  m_textView->setEditable(false);
  m_textView->textContainer()->setLineBreakMode(NSLineBreakByTruncatingTail);
  m_textView->textContainer()->setLineFragmentPadding(0);
  m_textView->setTextContainerInset(UIEdgeInsetsZero);
  m_textView->setContentInset(UIEdgeInsetsZero);
  m_textView->setBackgroundColor(UIColor::clearColor());
  m_textView->setDataDetectorTypes(UIDataDetectorTypeAll);

  m_gradientClearColor = UIColor::colorWithWhite(1, 0.1)->CGColor();
  m_gradientSemiClearColor = UIColor::colorWithWhite(1, 0.33)->CGColor();
  m_gradientSolidColor = UIColor::colorWithWhite(1, 1)->CGColor();
  m_gradientLayer = CAGradientLayer::layer();
  addSubview(m_textView);
}

void QVExpandingLabel::setText(const QString &text) {
  if (text == m_text && text.isNull() == m_text.isNull()) return;
  m_text = text;
  if (text.isNull()) {
    m_textView->setAttributedText(nullptr);
  } else {
    const bool html = m_textMode == kTextModeHTML || (m_textMode == kTextModeDetectHTML && QV::hasHTML(text));
    NSAttributedStringPtr shown;
    if (html) shown = QV::safeAttributedStringWithHTML(text, m_textAttributes);
    if (!shown) shown = std::make_shared<NSAttributedString>(text, m_textAttributes);
    m_textView->setAttributedText(shown);
  }
  setNeedsLayout();
}

void QVExpandingLabel::setMoreButton(const UIButtonPtr &button) {
  if (m_moreButton) {
    m_moreButton->removeTargetActionForControlEvents(std::static_pointer_cast<QVExpandingLabel>(shared_from_this()),
                                                     QStringLiteral("moreButtonTapped:"), UIControlEventTouchUpInside);
    m_moreButton->removeFromSuperview();
  }
  m_moreButton = button;
  if (m_moreButton) {
    addSubview(m_moreButton);
    m_moreButton->addTargetActionForControlEvents(std::static_pointer_cast<QVExpandingLabel>(shared_from_this()),
                                                  QStringLiteral("moreButtonTapped:"),
                                                  &QVExpandingLabel::moreButtonTapped, UIControlEventTouchUpInside);
  }
  setExpanded(false);
}

void QVExpandingLabel::moreButtonTapped(const UIButtonPtr &) { setExpanded(true); }

void QVExpandingLabel::setExpanded(bool expanded) {
  const bool wasExpanded = m_expanded;
  m_expanded = expanded;
  const NSTextContainerPtr &container = m_textView->textContainer();
  if (!expanded) {
    container->setMaximumNumberOfLines(m_numberOfLines);
    if (m_moreButton) m_moreButton->setHidden(false);
    setNeedsLayout();
    return;
  }
  container->setMaximumNumberOfLines(0);
  container->setExclusionPaths({});
  if (m_moreButton) m_moreButton->setHidden(true);
  setNeedsLayout();
  if (!wasExpanded)
    if (const auto d = delegate())
      d->expandingLabelShouldExpand(std::static_pointer_cast<QVExpandingLabel>(shared_from_this()));
}

void QVExpandingLabel::setNumberOfLines(NSUInteger lines) {
  m_numberOfLines = lines;
  if (!m_expanded) {
    m_textView->textContainer()->setMaximumNumberOfLines(lines);
    setNeedsLayout();
  }
}

void QVExpandingLabel::setHasGradient(bool hasGradient) {
  m_hasGradient = hasGradient;
  m_textView->layer()->setMask(hasGradient ? CALayerPtr(m_gradientLayer) : nullptr);
  setNeedsLayout();
}

void QVExpandingLabel::setGradientHeight(CGFloat height) {
  m_gradientHeight = height;
  setNeedsLayout();
}

CGFloat QVExpandingLabel::fittingHeight(CGFloat width) const {
  return m_textView->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height;
}

CGFloat QVExpandingLabel::heightForWidth(CGFloat width) const { return std::ceil(fittingHeight(width)); }

void QVExpandingLabel::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const NSTextContainerPtr &container = m_textView->textContainer();

  // A text that fits its lines needs no More button.
  if (m_moreButton && !m_expanded) {
    container->setExclusionPaths({});
    container->setMaximumNumberOfLines(0);
    const CGFloat whole = fittingHeight(b.size.width);
    container->setMaximumNumberOfLines(m_numberOfLines);
    const CGFloat limited = fittingHeight(b.size.width);
    if (std::fabs(std::ceil(whole) - std::ceil(limited)) < 0.1) {
      m_expanded = true;
      container->setMaximumNumberOfLines(0);
      m_moreButton->setHidden(true);
    }
  }

  if (!m_moreButton || m_expanded) {
    container->setExclusionPaths({});
  } else {
    const CGSize size = m_moreButton->bounds().size;
    const CGRect frame =
        CGRectMake(b.size.width - size.width, heightForWidth(b.size.width) - size.height, size.width, size.height);
    m_moreButton->setFrame(frame);
    container->setExclusionPaths({CGPathCreateWithRect(frame, nullptr)});
  }

  if (m_hasGradient) {
    const double a = b.size.height > 0 ? m_gradientHeight / b.size.height : 0;
    m_gradientLayer->setLocations({0, 1 - a, 1 - a / 3, 1 - a / 12});
    if (m_expanded)
      m_gradientLayer->setColors(
          {m_gradientSolidColor, m_gradientSolidColor, m_gradientSolidColor, m_gradientSolidColor});
    else
      m_gradientLayer->setColors(
          {m_gradientSolidColor, m_gradientSolidColor, m_gradientSemiClearColor, m_gradientClearColor});
    m_gradientLayer->setFrame(b);
  }
}
