#include "QVExpandingCoreTextView.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTLine.h"
#include "CoreText/CTStringAttributes.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITapGestureRecognizer.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cfloat>
#include <cmath>

namespace {
const QString QVExpandingCoreTextView_tappedAction = QStringLiteral("tapped:");
}

QVExpandingCoreTextViewPtr QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(const CGRect &frame,
                                                                                     const UIViewPtr &buttonView,
                                                                                     bool startsOpen) {
  auto view = std::make_shared<QVExpandingCoreTextView>(frame, buttonView, startsOpen);
  view->setContentMode(UIViewContentModeRedraw);
  view->setOpaque(false);
  view->m_recognizer = std::make_shared<UITapGestureRecognizer>(view, QVExpandingCoreTextView_tappedAction);
  view->m_recognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(view));
  if (buttonView) buttonView->addGestureRecognizer(view->m_recognizer);
  return view;
}

QVExpandingCoreTextView::QVExpandingCoreTextView(const CGRect &frame, const UIViewPtr &buttonView, bool startsOpen)
    : UIView(frame), m_open(startsOpen), m_buttonView(buttonView) {}

void QVExpandingCoreTextView::setHighlighted(bool highlighted) {
  if (highlighted == m_highlighted) return;
  m_highlighted = highlighted;
  setNeedsDisplay();
}

NSMutableAttributedStringPtr QVExpandingCoreTextView::newAttributedStringFromLabel1Label2(const UILabelPtr &label1,
                                                                                          const UILabelPtr &label2) {
  if (label1) m_font1 = CTFontCreateWithName(label1->font()->fontName(), label1->font()->pointSize(), nullptr);
  if (label2) m_font2 = CTFontCreateWithName(label2->font()->fontName(), label2->font()->pointSize(), nullptr);
  const QString second = label2 ? label2->text() : QString();
  const QString first = label1 ? label1->text() : QString();
  const QString text = label1 ? QStringLiteral("%1 - %2").arg(first, second) : second;
  auto string = std::make_shared<NSMutableAttributedString>(text);
  const NSUInteger length = string->length();
  const NSUInteger firstLength = label1 ? NSUInteger(first.size()) : 0;
  if (firstLength > 0 && m_font1)
    string->addAttribute(kCTFontAttributeName, QVariant::fromValue(m_font1), NSMakeRange(0, firstLength));
  if (length > firstLength) {
    const NSRange rest = NSMakeRange(firstLength, length - firstLength);
    if (m_font2) string->addAttribute(kCTFontAttributeName, QVariant::fromValue(m_font2), rest);
    if (label2) {
      const CTParagraphStyleRef style = CTParagraphStyleCreate(
          {{kCTParagraphStyleSpecifierMinimumLineHeight, label2->font()->lineHeight()}});
      string->addAttribute(kCTParagraphStyleAttributeName, QVariant::fromValue(style), rest);
    }
  }
  if (length > 0) string->addAttribute(kCTForegroundColorFromContextAttributeName, true, NSMakeRange(0, length));
  return string;
}

void QVExpandingCoreTextView::makeTruncationTokenFromLabel(const UILabelPtr &label) {
  if (m_truncationToken || !label) return;
  const CTFontRef font = CTFontCreateWithName(label->font()->fontName(), label->font()->pointSize(), nullptr);
  QVariantMap attributes{{kCTForegroundColorFromContextAttributeName, true}};
  if (font) attributes.insert(kCTFontAttributeName, QVariant::fromValue(font));
  m_truncationToken = CTLineCreateWithAttributedString(NSAttributedString(QString(QChar(0x2026)), attributes));
}

void QVExpandingCoreTextView::setLabel1Label2(const UILabelPtr &label1, const UILabelPtr &label2) {
  m_framesetter.reset();
  m_frame.reset();
  m_normalColor.reset();
  m_highlightedColor.reset();
  m_truncationToken.reset();

  const NSMutableAttributedStringPtr string = newAttributedStringFromLabel1Label2(label1, label2);
  setAccessibilityLabel(string->string());
  m_textLength = NSInteger(string->length());
  m_framesetter = CTFramesetterCreateWithAttributedString(*string);
  if (label2) {
    m_normalColor = label2->textColor();
    m_highlightedColor = label2->highlightedTextColor();
  }
  makeTruncationTokenFromLabel(label2);
  setNeedsLayout();
  if (m_open) tapped(nullptr);
}

// An overlay call site: the accessibility overlay announces the new layout after it.
void QVExpandingCoreTextView::tapped(const std::shared_ptr<UIActionTarget> &) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("tapped:"), [this] {
    if (!m_framesetter) return;
    m_fullSize = CTFramesetterSuggestFrameSizeWithConstraints(m_framesetter, CFRangeMake(0, 0), {},
                                                              CGSizeMake(bounds().size.width, CGFLOAT_MAX), nullptr);
    if (const auto d = delegate())
      d->buttonViewWasTappedAndWantsToBe(std::static_pointer_cast<QVExpandingCoreTextView>(shared_from_this()),
                                         std::ceil(m_fullSize.height));
  });
}

bool QVExpandingCoreTextView::shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &) { return true; }

bool QVExpandingCoreTextView::performActionWithSenderForEvent(const QString &action,
                                                              const std::shared_ptr<UIActionTarget> &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == QVExpandingCoreTextView_tappedAction) {
    tapped(sender);
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

void QVExpandingCoreTextView::layoutSubviews() {
  UIView::layoutSubviews();
  if (!m_framesetter) return;
  m_frame = CTFramesetterCreateFrame(m_framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(bounds(), nullptr));
  if (!m_open && m_buttonView) m_buttonView->setHidden(CTFrameGetVisibleStringRange(m_frame).length == m_textLength);
}

void QVExpandingCoreTextView::drawRect(const CGRect &) {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context || !m_frame) return;
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, 0, bounds().size.height);
  CGContextScaleCTM(context, 1, -1);
  CGContextSetTextMatrix(context, CGAffineTransformIdentity);
  const UIColorPtr fill = m_highlighted ? m_highlightedColor : m_normalColor;
  if (fill) CGContextSetFillColorWithColor(context, fill->CGColor());

  if (m_open) {
    CTFrameDraw(m_frame, context);
  } else {
    const std::vector<CTLineRef> &lines = CTFrameGetLines(m_frame);
    std::vector<CGPoint> origins(lines.size());
    if (!lines.empty()) CTFrameGetLineOrigins(m_frame, CFRangeMake(0, 0), origins.data());
    const CGRect rect = m_frame->rect;
    for (size_t i = 0; i < lines.size(); ++i) {
      CTLineRef line = lines[i];
      if (i + 1 == lines.size() && m_buttonView && !m_buttonView->isHidden()) {
        const double width = bounds().size.width - m_buttonView->bounds().size.width - 20;
        // A line that cannot hold even the token is not drawn.
        line = CTLineCreateTruncatedLine(line, width, kCTLineTruncationEnd, m_truncationToken);
      }
      if (!line) continue;
      CGContextSetTextPosition(context, rect.origin.x + origins[i].x, rect.origin.y + origins[i].y);
      CTLineDraw(line, context);
    }
  }
  CGContextRestoreGState(context);
}
