#include "AENoteEditorController.h"

#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIKeyboard.h"

#include <cmath>

namespace {

constexpr CGFloat kRulePitch = 29;

// Every line of the note takes exactly one rule's pitch, so the text sits on the rules whatever
// the font; typed text keeps the pitch through the typing attributes.
void setTextOnRules(const UITextViewPtr &textView, const QString &text) {
  auto style = NSMutableParagraphStyle::defaultParagraphStyle()->mutableCopy();
  style->setAlignment(textView->textAlignment());
  style->setMinimumLineHeight(kRulePitch);
  style->setMaximumLineHeight(kRulePitch);
  const QVariant value = QVariant::fromValue(NSParagraphStylePtr(style));
  textView->setText(text);
  auto ruled = textView->attributedText()->mutableCopy();
  if (ruled->length() > 0) ruled->addAttribute(NSParagraphStyleAttributeName, value, {0, ruled->length()});
  textView->setAttributedText(ruled);
  QVariantMap typing = textView->typingAttributes();
  typing.insert(NSParagraphStyleAttributeName, value);
  textView->setTypingAttributes(typing);
}

// The paper and the fades sit on the paper's own rectangle; the text keeps clear of the rounded edge.
constexpr CGFloat kTextInsetX = 12, kTextInsetTop = 10, kTextInsetBottom = 10, kFadeHeight = 12;
constexpr CGFloat kFirstRule = 31;

CGGradientRef twoColourGradient(const UIColorPtr &top, const UIColorPtr &bottom) {
  return CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(), {top->CGColor(), bottom->CGColor()}, {0, 1});
}

void strokeRoundedRect(const CGContextRef &c, const CGRect &r, const UIColorPtr &color) {
  CGContextAddPath(c, CGPathCreateWithRoundedRect(r, 9, 9, nullptr));
  CGContextSetStrokeColorWithColor(c, color->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextStrokePath(c);
}

} // namespace

// Lines

// Not opaque and without a background colour by default.
AENoteLinesView::AENoteLinesView(const CGRect &frame) : UIView(frame), m_lineColor(UIColor::lightGrayColor()) {
  setUserInteractionEnabled(false);
  setContentMode(UIViewContentModeRedraw);
}

void AENoteLinesView::setLineHeight(CGFloat height) {
  m_lineHeight = height;
  setNeedsDisplay();
}

void AENoteLinesView::setLineColor(const UIColorPtr &color) {
  m_lineColor = color;
  setNeedsDisplay();
}

void AENoteLinesView::setUseHalfPixelAdjustment(bool adjust) {
  m_useHalfPixelAdjustment = adjust;
  setNeedsDisplay();
}

std::vector<CGFloat> AENoteLinesView::ruleYs(CGFloat height) const {
  std::vector<CGFloat> ys;
  if (m_lineHeight <= 0) return ys; // no defined ruling
  const CGFloat d = m_useHalfPixelAdjustment ? 0.5 : 0;
  for (CGFloat y = 0; y < height; y += m_lineHeight)
    ys.push_back(y + d);
  return ys;
}

void AENoteLinesView::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || !m_lineColor) return;
  CGContextSetStrokeColorWithColor(c, m_lineColor->CGColor());
  const CGFloat width = bounds().size.width;
  for (const CGFloat y : ruleYs(bounds().size.height)) {
    CGContextMoveToPoint(c, 0, y);
    CGContextAddLineToPoint(c, width, y);
    CGContextStrokePath(c);
  }
}

// Editor

AENoteEditorController::AENoteEditorController() = default;

NS_READABLE_KEYS(AENoteEditorController, {"textView", [](const AENoteEditorController &c) { return c.textView(); }});

AENoteEditorController::~AENoteEditorController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [] {});
  releaseOutlets();
}

void AENoteEditorController::viewDidAppear(bool animated) {
  NSOverlayDispatch<void(bool)>(
      *this, NS_SELECTOR("viewDidAppear:"), [this](bool a) { AEAnnotationPopoverViewController::viewDidAppear(a); },
      animated);
}

void AENoteEditorController::viewWillDisappear(bool animated) {
  NSOverlayDispatch<void(bool)>(
      *this, NS_SELECTOR("viewWillDisappear:"),
      [this](bool a) { AEAnnotationPopoverViewController::viewWillDisappear(a); }, animated);
}

AENoteEditorControllerPtr AENoteEditorController::editor() {
  return std::static_pointer_cast<AENoteEditorController>(self());
}

void AENoteEditorController::loadView() {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, kPaperHeight + kArrowHeight - 1));
  v->setBackgroundColor(UIColor::clearColor());
  v->setOpaque(false);
  m_backgroundView = std::make_shared<UIImageView>(CGRectMake(0, 0, kWidth, kPaperHeight));
  m_arrowView = std::make_shared<UIImageView>(
      CGRectMake((kWidth - kArrowWidth) / 2, kPaperHeight - 1, kArrowWidth, kArrowHeight));
  const CGRect writing =
      CGRectMake(kTextInsetX, kTextInsetTop, kWidth - 2 * kTextInsetX, kPaperHeight - kTextInsetTop - kTextInsetBottom);
  m_textView = std::make_shared<UITextView>(writing);
  m_textView->setBackgroundColor(UIColor::clearColor());
  m_textView->setOpaque(false);
  m_topGradientView =
      std::make_shared<UIImageView>(CGRectMake(writing.origin.x, writing.origin.y, writing.size.width, kFadeHeight));
  m_bottomGradientView = std::make_shared<UIImageView>(
      CGRectMake(writing.origin.x, CGRectGetMaxY(writing) - kFadeHeight, writing.size.width, kFadeHeight));
  for (const UIViewPtr &sub : std::initializer_list<UIViewPtr>{m_backgroundView, m_arrowView, m_textView,
                                                               m_topGradientView, m_bottomGradientView})
    v->addSubview(sub);
  setView(v);
}

void AENoteEditorController::ownViewDidLoad() {
  AEAnnotationPopoverViewController::ownViewDidLoad();
  m_noteLinesView = std::make_shared<AENoteLinesView>(m_backgroundView->bounds());
  m_noteLinesView->setLineHeight(kRulePitch);
  if (theme()) m_noteLinesView->setLineColor(theme()->noteLinesColor());
  m_backgroundView->addSubview(m_noteLinesView);
  m_textView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(editor()));
  m_textView->setAlwaysBounceVertical(true);
  if (theme()) {
    m_textView->setTextColor(theme()->noteEditorTextColor());
    if (const UIFontPtr font = theme()->noteTextFont()) m_textView->setFont(font);
  }
  // The first line's baseline lands on the first rule, the next ones on the rules below it.
  const UIFontPtr &font = m_textView->font();
  UIEdgeInsets inset = m_textView->textContainerInset();
  inset.top = kFirstRule + 0.5 - kTextInsetTop - (kRulePitch + font->descender() - font->leading());
  m_textView->setTextContainerInset(inset);
  m_textView->setContentInset(UIEdgeInsetsMake(3, 0, 0, 0));
  m_textView->setScrollIndicatorInsets(UIEdgeInsetsMake(3, 0, 0, 0));
  m_textView->setTextAlignment(NSTextAlignmentNatural);
}

UIImagePtr AENoteEditorController::p_backgroundImage() const {
  const CGRect b = m_backgroundView->bounds();
  UIGraphicsBeginImageContextWithOptions(b.size, false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSaveGState(c);
  CGContextAddPath(c, CGPathCreateWithRoundedRect(CGRectInset(b, 1, 1), 9, 9, nullptr));
  CGContextClip(c);
  CGContextDrawLinearGradient(
      c, twoColourGradient(theme()->noteBackgroundTopColor(), theme()->noteBackgroundBottomColor()), CGPointMake(0, 0),
      CGPointMake(0, const_cast<AENoteEditorController *>(this)->view()->bounds().size.height), 0);
  CGContextRestoreGState(c);
  strokeRoundedRect(c, CGRectInset(b, 1.5, 1.5), theme()->noteInnerStrokeColor());
  strokeRoundedRect(c, CGRectInset(b, 0.5, 0.5), theme()->noteOuterStrokeColor());
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

UIImagePtr AENoteEditorController::p_arrowImage() const {
  const CGFloat w = m_arrowView->bounds().size.width, h = m_arrowView->bounds().size.height;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSaveGState(c);
  const CGMutablePathRef clip = CGPathCreateMutable();
  CGPathMoveToPoint(clip, nullptr, 0, 0);
  CGPathAddLineToPoint(clip, nullptr, 0, 2);
  CGPathAddLineToPoint(clip, nullptr, w / 2, h + 1);
  CGPathAddLineToPoint(clip, nullptr, w, 2);
  CGPathAddLineToPoint(clip, nullptr, w, 0);
  CGPathCloseSubpath(clip);
  CGContextAddPath(c, clip);
  CGContextClip(c);
  // The gradient runs from the popover's top, above the arrow's own origin.
  const CGFloat top = -m_arrowView->frame().origin.y;
  CGContextDrawLinearGradient(
      c, twoColourGradient(theme()->noteBackgroundTopColor(), theme()->noteBackgroundBottomColor()),
      CGPointMake(0, top), CGPointMake(0, h), 0);
  CGContextRestoreGState(c);
  // The slanted edges continue the paper's border.
  CGContextSetStrokeColorWithColor(c, theme()->noteInnerStrokeColor()->CGColor());
  CGContextSetLineWidth(c, 1.5);
  CGContextMoveToPoint(c, 0.5, 2);
  CGContextAddLineToPoint(c, w / 2, h + 0.5);
  CGContextAddLineToPoint(c, w - 0.5, 2);
  CGContextStrokePath(c);
  CGContextSetStrokeColorWithColor(c, theme()->noteOuterStrokeColor()->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextMoveToPoint(c, 0, 3);
  CGContextAddLineToPoint(c, w / 2, h + 1);
  CGContextAddLineToPoint(c, w, 3);
  CGContextStrokePath(c);
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

UIImagePtr AENoteEditorController::p_gradientImage(const UIViewPtr &fade, bool top) const {
  const CGSize size = fade->bounds().size;
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  const UIColorPtr colour = top ? theme()->noteBackgroundTopColor() : theme()->noteBackgroundBottomColor();
  const UIColorPtr clear = colour->colorWithAlphaComponent(0);
  CGContextDrawLinearGradient(c, top ? twoColourGradient(colour, clear) : twoColourGradient(clear, colour),
                              CGPointMake(0, 0), CGPointMake(0, size.height), 0);
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

CALayerPtr AENoteEditorController::paperMaskFor(const UIViewPtr &view, const UIImagePtr &paper) const {
  auto mask = CALayer::layer();
  mask->setContents(paper ? paper->CGImage() : nullptr);
  if (paper) mask->setContentsScale(paper->scale());
  CGRect frame = m_backgroundView->bounds();
  // In the masked view's space: the paper sits where the background view does.
  frame.origin = CGPointMake(m_backgroundView->frame().origin.x - view->frame().origin.x,
                             m_backgroundView->frame().origin.y - view->frame().origin.y);
  mask->setFrame(frame);
  return mask;
}

CGRect AENoteEditorController::p_currentLinesLayerFrame() const {
  const CGRect popover = const_cast<AENoteEditorController *>(this)->view()->frame();
  return CGRectMake(0, kFirstRule - m_textView->contentOffset().y,
                    const_cast<AENoteEditorController *>(this)->view()->bounds().size.width,
                    std::max(m_textView->contentSize().height, popover.size.height));
}

void AENoteEditorController::p_adjustNoteLinesPosition() {
  if (!m_noteLinesView) return;
  const CGRect frame = p_currentLinesLayerFrame();
  m_noteLinesView->setFrame(frame);
  // The mask stays on the paper while the rules move with the text.
  if (const CALayerPtr mask = m_noteLinesView->layer()->mask()) {
    CGRect f = mask->frame();
    f.origin.y = -frame.origin.y;
    mask->setFrame(f);
  }
}

void AENoteEditorController::ownPresentFromRect(const CGRect &rect, const UIViewPtr &host) {
  AEAnnotationPopoverViewController::ownPresentFromRect(rect, host);
  const UIImagePtr paper = p_backgroundImage();
  m_backgroundView->setImage(paper);
  m_arrowView->setImage(p_arrowImage());
  setTextOnRules(m_textView, annotation() ? annotation()->annotationNote() : QString());
  m_noteLinesView->setFrame(p_currentLinesLayerFrame());
  auto linesMask = CALayer::layer();
  linesMask->setContents(paper ? paper->CGImage() : nullptr);
  if (paper) linesMask->setContentsScale(paper->scale());
  linesMask->setFrame(m_backgroundView->bounds());
  m_noteLinesView->layer()->setMask(linesMask);
  m_topGradientView->setImage(p_gradientImage(m_topGradientView, true));
  m_topGradientView->layer()->setMask(paperMaskFor(m_topGradientView, paper));
  m_bottomGradientView->setImage(p_gradientImage(m_bottomGradientView, false));
  m_bottomGradientView->layer()->setMask(paperMaskFor(m_bottomGradientView, paper));
  p_adjustNoteLinesPosition();

  const CALayerPtr &layer = view()->layer();
  layer->setShadowRadius(theme()->noteShadowRadius());
  layer->setShadowColor(theme()->noteShadowColor()->CGColor());
  layer->setShadowOpacity(float(theme()->noteShadowOpacity()));
  layer->setShadowOffset(theme()->noteShadowOffset());

  // The arrow points at the middle of the target, also when the note was pushed sideways.
  CGRect arrow = m_arrowView->frame();
  arrow.origin.x = (kWidth - kArrowWidth) / 2 + (CGRectGetMidX(rect) - CGRectGetMidX(view()->frame()));
  m_arrowView->setFrame(arrow);
  m_arrowView->setHidden(position() == 1);

  auto pop = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
  pop->setValues({0.2, 1.0});
  pop->setKeyTimes({0, 1});
  pop->setDuration(0.15);
  pop->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
  layer->addAnimationForKey(pop, QStringLiteral("pop"));
}

void AENoteEditorController::ownDidShow() {
  AEAnnotationPopoverViewController::ownDidShow();
  m_desiredViewRect = view()->frame();
  const std::weak_ptr<AENoteEditorController> weak = editor();
  const auto observe = [&](const QString &name) {
    return NSNotificationCenter::defaultCenter()->addObserverForName(name, {}, NSNotificationDelivery{},
                                                                     [weak](const NSNotification &n) {
                                                                       if (const auto e = weak.lock())
                                                                         e->p_keyboardWillChangeFrame(n);
                                                                     });
  };
  m_keyboardShow = observe(UIKeyboardWillShowNotification);
  m_keyboardHide = observe(UIKeyboardWillHideNotification);
  if (m_editsOnLaunch) m_textView->becomeFirstResponder();
}

void AENoteEditorController::ownWillHide() {
  for (NSNotificationObserverToken *token : {&m_keyboardShow, &m_keyboardHide})
    if (*token) {
      NSNotificationCenter::defaultCenter()->removeObserver(*token);
      token->reset();
    }
  // Ends editing, which hands the delegate the text when editing was under way.
  if (m_textView) m_textView->endEditing(true);
  AEAnnotationPopoverViewController::ownWillHide();
}

void AENoteEditorController::ownReleaseOutlets() {
  AEAnnotationPopoverViewController::ownReleaseOutlets();
  for (NSNotificationObserverToken *token : {&m_keyboardShow, &m_keyboardHide})
    if (*token) {
      NSNotificationCenter::defaultCenter()->removeObserver(*token);
      token->reset();
    }
  if (m_textView && m_textView->isFirstResponder()) m_textView->resignFirstResponder();
  m_noteLinesView.reset();
  m_textView.reset();
  m_backgroundView.reset();
  m_topGradientView.reset();
  m_bottomGradientView.reset();
  m_arrowView.reset();
}

void AENoteEditorController::textViewDidEndEditing(const UITextViewPtr &textView) {
  if (const auto d = std::dynamic_pointer_cast<AENoteEditorControllerDelegate>(delegate()))
    d->editedAnnotationToText(editor(), annotation(), textView->text());
}

bool AENoteEditorController::shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                                                    const QString &text) {
  const qint64 length = qint64(textView->text().size()) - qint64(range.length) + qint64(text.size());
  return length <= qint64(kMaximumNoteLength);
}

void AENoteEditorController::textViewDidChange(const UITextViewPtr &) {
  if (!m_noteLinesView) return;
  if (std::abs(p_currentLinesLayerFrame().size.height - m_noteLinesView->frame().size.height) >= 0.01) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    p_adjustNoteLinesPosition();
    CATransaction::commit();
  }
}

void AENoteEditorController::scrollViewDidScroll(const UIScrollViewPtr &) {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  p_adjustNoteLinesPosition();
  CATransaction::commit();
}

void AENoteEditorController::p_keyboardWillChangeFrame(const NSNotification &notification) {
  const QVariantMap info = notification.userInfo();
  const double duration = info.value(UIKeyboardAnimationDurationUserInfoKey).toDouble();
  const NSInteger curve = info.value(UIKeyboardAnimationCurveUserInfoKey).toLongLong();
  const CGRect end = info.value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const UIViewPtr superview = view()->superview();
  const CGRect keyboard = superview ? superview->convertRectFromView(end, nullptr) : CGRectZero;
  const CGRect overlap = CGRectIntersection(m_desiredViewRect, keyboard);
  const CGFloat shift =
      CGRectIsNull(overlap) ? 0 : std::max(CGFloat(0), CGRectGetMaxY(overlap) - CGRectGetMinY(keyboard));
  const UIViewPtr v = view();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      duration, 0, NSUInteger(curve) << 16,
      [v, shift] { v->setTransform(CGAffineTransformMakeTranslation(0, -shift)); }, {});
}
