#include "AEHighlightedTextLabel.h"

#include "AssetsEngine/AEAnnotation.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTFramesetter.h"
#include "CoreText/CTLine.h"
#include "CoreText/CTStringAttributes.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Text/NSAttributedString+QVAdditions.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIWindow.h"

#include <cmath>

namespace {

constexpr NSUInteger kCharactersPerLine = 45;

// What the image making reads of an annotation, taken on the main thread: the stored object
// itself stays there.
struct AnnotationLook : AEAnnotationProtocol {
  NSInteger style = 0;
  bool underline = false;
  NSInteger annotationType() const override { return 0; }
  QString annotationLocation() const override { return {}; }
  QString annotationNote() const override { return {}; }
  QString annotationRepresentativeText() const override { return {}; }
  QString annotationSelectedText() const override { return {}; }
  QString annotationUuid() const override { return {}; }
  std::optional<NSDate> annotationCreationDate() const override { return std::nullopt; }
  std::optional<NSDate> annotationModificationDate() const override { return std::nullopt; }
  NSInteger annotationStyle() const override { return style; }
  bool annotationIsUnderline() const override { return underline; }
};

// Core Text's direction for a run's highlight.
bool isRightToLeft(const CTRunRef &run) { return (CTRunGetStatus(run) & kCTRunStatusRightToLeft) != 0; }

bool carriesStyle(const CTRunRef &run) { return CTRunGetAttributes(run).contains(kAEAnnotationStyleAttributeName); }

// As much of the passage as the lines may show, its highlighted words marked.
std::shared_ptr<NSMutableAttributedString> annotatedPassage(const AEAnnotationProtocol &annotation,
                                                            NSInteger numberOfLines) {
  return AEAnnotation::annotatedAttributedStringForAnnotation(
      annotation, kCharactersPerLine * NSUInteger(std::max<NSInteger>(numberOfLines, 0)));
}

CGRect flipped(const CGRect &r, CGFloat height) {
  return CGRectMake(r.origin.x, height - r.origin.y - r.size.height, r.size.width, r.size.height);
}

} // namespace

// Text view

AEHighlightedTextLabelTextView::AEHighlightedTextLabelTextView(const CGRect &frame) : UIView(frame) {
  setContentMode(UIViewContentModeRedraw);
}

void AEHighlightedTextLabelTextView::drawRect(const CGRect &rect) {
  UIView::drawRect(rect);
  if (const auto delegate = m_delegate.lock()) delegate->drawLabelInRect(rect);
}

void AEHighlightedTextLabelTextView::setFrame(const CGRect &frame) {
  UIView::performWithoutAnimation([&] { UIView::setFrame(frame); });
}

// Label

NS_READABLE_KEYS(AEHighlightedTextLabel,
                 {"annotation", [](const AEHighlightedTextLabel &l) { return l.annotation(); }});

AEHighlightedTextLabelPtr AEHighlightedTextLabel::make(const CGRect &frame, bool generateHighlightAsynchronously) {
  auto label = std::make_shared<AEHighlightedTextLabel>(frame, generateHighlightAsynchronously);
  label->m_textView->setDelegate(std::static_pointer_cast<AEHighlightedTextLabelTextViewDelegate>(label));
  label->addSubview(label->m_textView);
  return label;
}

AEHighlightedTextLabel::AEHighlightedTextLabel(const CGRect &frame, bool generateHighlightAsynchronously)
    : UIView(frame), m_async(generateHighlightAsynchronously),
      m_highlightQueue(dispatch_queue_create("com.zelvar.AEHighlightedTextLabel.highlights")) {
  m_renderingController.setUseSinglePassRender(true);
  setContentMode(UIViewContentModeRedraw);
  setUserInteractionEnabled(false);
  // Transparent and not opaque, as views are until told otherwise.
  m_textView = std::make_shared<AEHighlightedTextLabelTextView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void AEHighlightedTextLabel::waitForHighlightWork() const {
  dispatch_sync(m_highlightQueue, [] {});
}

UIFontPtr AEHighlightedTextLabel::font() const { return m_font ? m_font : UIFont::systemFontOfSize(14); }

void AEHighlightedTextLabel::setAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation) {
  if (annotation == m_annotation) return;
  clearHighlights();
  m_annotation = annotation;
  setNeedsDisplay();
  m_textView->setNeedsDisplay();
}

void AEHighlightedTextLabel::setTheme(const QVThemePtr &theme) {
  if (theme == m_theme) return;
  m_theme = theme;
  const bool night = theme && theme->isNight();
  m_renderingController.setInvertedContent(night);
  setBackgroundColor(theme ? theme->contentBackgroundColor() : nullptr);
}

UIColorPtr AEHighlightedTextLabel::textColor() const {
  const UIColorPtr color = m_theme ? m_theme->contentTextColor() : nullptr;
  return color ? color : UIColor::blackColor();
}

void AEHighlightedTextLabel::clearHighlights() {
  if (!m_annotation) return;
  ++m_highlightGeneration;
  m_renderingController.removeHighlightForData(m_annotation->annotationUuid());
}

void AEHighlightedTextLabel::setFrame(const CGRect &frame) {
  UIView::performWithoutAnimation([&] { UIView::setFrame(frame); });
}

void AEHighlightedTextLabel::layoutSubviews() { m_textView->setFrame(bounds()); }

CGSize AEHighlightedTextLabel::sizeThatFits(const CGSize &size) const {
  return sizeForAnnotation(m_annotation, font(), size.width, m_numberOfLines);
}

NSUInteger AEHighlightedTextLabel::possibleLineLengthForAnnotation(const AEAnnotationProtocol *, CGSize) {
  return kCharactersPerLine;
}

void AEHighlightedTextLabel::collapseNewlinesForMutableAttributedString(NSMutableAttributedString &string) {
  const QString &text = string.string();
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    qsizetype start = i;
    while (start > 0 && (text[start - 1] == u'\r' || text[start - 1] == u'\n'))
      --start;
    string.replaceCharactersInRange(NSMakeRange(NSUInteger(start), NSUInteger(i - start + 1)), QStringLiteral("\n"));
    i = start;
  }
}

std::shared_ptr<NSMutableAttributedString> AEHighlightedTextLabel::prepareText(const NSAttributedString &annotated,
                                                                               const UIFontPtr &font,
                                                                               const UIColorPtr &color, CGFloat *ascent,
                                                                               CGFloat *descent, CGFloat *leading) {
  auto text = annotated.mutableCopy();
  const CTFontRef ctFont = CTFontCreateWithName(font->fontName(), font->pointSize(), nullptr);
  const UIFontPtr used = ctFont ? ctFont : font;
  *ascent = used->ascender();
  *descent = -used->descender();
  *leading = used->leading();
  const NSRange all = NSMakeRange(0, text->length());
  if (*leading > 0) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMaximumLineHeight(*ascent + *descent + *leading);
    // The gap between lines, at most a fifth of the line's height.
    style->setLineSpacing(std::min(*leading, 0.2 * (*ascent + *descent)));
    text->addAttribute(kCTParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)), all);
  }
  text->addAttribute(kCTFontAttributeName, QVariant::fromValue(used), all);
  if (color) text->addAttribute(kCTForegroundColorAttributeName, QVariant::fromValue(color->CGColor()), all);
  collapseNewlinesForMutableAttributedString(*text);
  return text;
}

CGSize AEHighlightedTextLabel::sizeForAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation,
                                                 const UIFontPtr &font, CGFloat width, NSInteger numberOfLines) {
  if (!annotation) return CGSizeZero;
  const UIFontPtr f = font ? font : UIFont::systemFontOfSize(14);
  const auto annotated = annotatedPassage(*annotation, numberOfLines);
  if (!annotated) return CGSizeZero;
  // The passage's layout follows from its text, the font and the line limit alone: the lists ask
  // the same passages again on every reload.
  const QString kind =
      QStringLiteral("highlight passage %1 %2 %3").arg(f->fontName()).arg(f->pointSize()).arg(numberOfLines);
  return QV::rememberedMeasureOfText(*annotated, CGSizeMake(width, 0), kind, [&] {
    CGFloat a = 0, d = 0, l = 0;
    const auto text = prepareText(*annotated, f, nullptr, &a, &d, &l);
    if (text->length() == 0) return CGSizeZero;
    CGFloat H = CGFloat(numberOfLines) * (std::ceil(a + d) + std::ceil(l));
    if (l == 0) H *= 1.5;
    const auto frame = CTFramesetterCreateFrame(CTFramesetterCreateWithAttributedString(*text), CFRangeMake(0, 0),
                                                CGPathCreateWithRect(CGRectMake(0, 0, width, H), nullptr));
    const auto &lines = CTFrameGetLines(frame);
    CGFloat right = 0, bottom = H;
    for (size_t i = 0; i < lines.size() && NSInteger(i) < numberOfLines; ++i) {
      CGFloat descent = 0;
      const CGFloat w = CGFloat(CTLineGetTypographicBounds(lines[i], nullptr, &descent, nullptr));
      right = std::max(right, w + frame->origins[i].x);
      bottom = std::min(bottom, frame->origins[i].y - descent);
    }
    return CGSizeMake(std::ceil(right), H - std::floor(bottom - 0.5));
  });
}

void AEHighlightedTextLabel::drawLabelInRect(const CGRect &rect) {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  clearHighlights();
  if (!m_annotation) return;
  const auto annotated = annotatedPassage(*m_annotation, m_numberOfLines);
  if (!annotated) return;
  CGFloat a = 0, d = 0, l = 0;
  const auto text = prepareText(*annotated, font(), textColor(), &a, &d, &l);
  if (text->length() == 0) return;

  CGContextSaveGState(context);
  CGContextSetTextMatrix(context, CGAffineTransformIdentity);
  CGContextTranslateCTM(context, 0, rect.size.height);
  CGContextScaleCTM(context, 1, -1);

  const auto frame =
      CTFramesetterCreateFrame(CTFramesetterCreateWithAttributedString(*text), CFRangeMake(0, 0),
                               CGPathCreateWithRect(CGRectMake(0, 0, rect.size.width, rect.size.height), nullptr));
  std::vector<CTLineRef> lines = CTFrameGetLines(frame);
  if (!lines.empty()) {
    // The last line holds the rest of the passage, cut at its end with an ellipsis that is
    // never highlighted.
    const CFRange lastRange = CTLineGetStringRange(lines.back());
    const NSUInteger from = NSUInteger(lastRange.location);
    const auto rest = text->attributedSubstringFromRange(NSMakeRange(from, text->length() - from));
    QVariantMap tokenAttributes = text->attributesAtIndex(0);
    tokenAttributes.remove(kAEAnnotationStyleAttributeName);
    const QString ellipsis =
        NSLocalizedStringWithDefaultValue(QStringLiteral("Email_Ellipsis"), {}, *NSBundle::mainBundle(), QString(), {});
    const CTLineRef token = CTLineCreateWithAttributedString(NSAttributedString(ellipsis, tokenAttributes));
    const CTLineRef truncated = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(*rest), rect.size.width,
                                                          kCTLineTruncationEnd, token);
    if (truncated) lines.back() = truncated;
  }

  std::vector<AEHighlightLinePtr> highlightLines;
  const CGFloat width = bounds().size.width;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CTLineRef &line = lines[i];
    const CGPoint origin = frame->origins[i];
    CGContextSetTextPosition(context, origin.x, origin.y);
    CGFloat ascent = 0, descent = 0;
    const CGFloat lineWidth = CGFloat(CTLineGetTypographicBounds(line, &ascent, &descent, nullptr));
    const CGRect box = CGRectIntegral(CGRectMake(0, origin.y - descent, width, ascent + descent));
    CGRect highlighted = CGRectNull;
    const auto &runs = CTLineGetGlyphRuns(line);
    if (runs.size() == 1) {
      if (carriesStyle(runs.front()))
        highlighted = CGRectMake(isRightToLeft(runs.front()) ? CGRectGetMaxX(box) - lineWidth : box.origin.x,
                                 box.origin.y, lineWidth, box.size.height);
    } else {
      for (const CTRunRef &run : runs) {
        if (!carriesStyle(run)) continue;
        const CGFloat runWidth = CGFloat(CTRunGetTypographicBounds(run, CFRangeMake(0, 0), nullptr, nullptr, nullptr));
        // Runs stand at their place in the line, which stands at its origin (right-aligned for
        // right-to-left text).
        const CGRect part =
            CGRectMake(origin.x + CTRunGetFirstPosition(run).x, box.origin.y, runWidth, box.size.height);
        highlighted = CGRectIsNull(highlighted) ? part : CGRectUnion(highlighted, part);
      }
    }
    CTLineDraw(line, context);
    if (CGRectIsNull(highlighted)) continue;
    auto highlightLine = std::make_shared<AEHighlightLine>();
    highlightLine->setFullLineRect(CGRectIntegral(flipped(box, rect.size.height)));
    CGRect current = flipped(highlighted, rect.size.height);
    current.origin.y -= 3;
    current.size.height += 2;
    current = CGRectIntegral(current);
    highlightLine->setCurrentLineRect(current);
    highlightLine->setUnderlinePosition(
        m_useOldUnderlineMetrics ? std::ceil(font()->ascender() + CGRectGetMinY(current) + 3) : CGRectGetMaxY(current));
    highlightLines.push_back(highlightLine);
  }
  CGContextRestoreGState(context);
  if (highlightLines.empty()) return;

  auto highlight = std::make_shared<AEHighlight>();
  highlight->setAnnotation(m_annotation);
  highlight->setLines(highlightLines);
  const QString key = m_annotation->annotationUuid();
  if (!m_async) {
    m_renderingController.addHighlight(highlight, key);
    insertHighlightLayers();
    return;
  }
  auto look = std::make_shared<AnnotationLook>();
  look->style = m_annotation->annotationStyle();
  look->underline = m_annotation->annotationIsUnderline();
  auto drawn = std::make_shared<AEHighlight>();
  drawn->setAnnotation(look);
  drawn->setLines(highlightLines);
  const bool night = m_renderingController.invertedContent();
  const bool single = m_renderingController.useSinglePassRender();
  const quint64 generation = m_highlightGeneration;
  const std::weak_ptr<AEHighlightedTextLabel> weak =
      std::static_pointer_cast<AEHighlightedTextLabel>(shared_from_this());
  dispatch_async(m_highlightQueue, [weak, generation, highlight, drawn, key, night, single] {
    std::vector<UIImagePtr> images;
    for (const AEHighlightLinePtr &line : drawn->lines())
      images.push_back(AEHighlightRenderingController::imageForLine(line, drawn, night, false, single));
    dispatch_async(dispatch_get_main_queue(), [weak, generation, highlight, key, images] {
      if (const auto label = weak.lock()) label->finishHighlight(generation, highlight, key, images);
    });
  });
}

void AEHighlightedTextLabel::finishHighlight(quint64 generation, const AEHighlightPtr &highlight, const QString &key,
                                             const std::vector<UIImagePtr> &images) {
  // A later draw or a clear replaced this highlight before its images were made.
  if (generation != m_highlightGeneration) return;
  m_renderingController.addHighlight(highlight, key, images);
  if (window()) insertHighlightLayers();
}

void AEHighlightedTextLabel::insertHighlightLayers() {
  const std::vector<CALayerPtr> layers = m_renderingController.highlightLayers();
  // Each at the bottom of the label's stack: under the text and under the earlier ones.
  for (const CALayerPtr &layer : layers)
    this->layer()->insertSublayerAtIndex(layer, 0);
}
