#include "UILabel.h"

#include "NSStringDrawingLayout.h"
#include "UIGraphics.h"
#include "UIScreen.h"

#include "QuartzCore/CACompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr CGFloat kDefaultFontSize = 17;

CGFloat ceilPoint(CGFloat v) { return std::ceil(v - 1e-9); }

// The text with every font scaled by `factor`.
NSAttributedString scaledFonts(const NSAttributedString &text, CGFloat factor) {
  NSMutableAttributedString out(text.string());
  for (const NSAttributedString::Run &r : text.runs()) {
    QVariantMap attributes = r.attributes;
    if (const UIFontPtr font = attributes.value(NSFontAttributeName).value<UIFontPtr>())
      attributes.insert(NSFontAttributeName, QVariant::fromValue(font->fontWithSize(font->pointSize() * factor)));
    out.setAttributes(attributes, {r.location, r.length});
  }
  return out;
}

} // namespace

UILabel::UILabel(const CGRect &frame)
    : UIView(frame), m_font(UIFont::systemFontOfSize(kDefaultFontSize)), m_textColor(UIColor::blackColor()) {
  setUserInteractionEnabled(false);
  // A resized label lays its text out again.
  setContentMode(UIViewContentModeRedraw);
}

QString UILabel::text() const { return m_attributedText ? m_attributedText->string() : m_text; }

void UILabel::setText(const QString &text) {
  if (!m_attributedText && text == m_text && text.isNull() == m_text.isNull()) return;
  m_attributedText.reset();
  m_text = text;
  changed();
}

NSAttributedStringPtr UILabel::attributedText() const {
  if (m_attributedText) return m_attributedText;
  if (m_text.isNull()) return nullptr;
  return std::make_shared<NSAttributedString>(textToLayOut());
}

void UILabel::setAttributedText(const NSAttributedStringPtr &text) {
  if (m_attributedText && text && m_attributedText->isEqualToAttributedString(*text)) return;
  // A copy: later edits of the caller's string do not reach the label.
  m_attributedText = text ? std::make_shared<NSAttributedString>(*text) : nullptr;
  m_text = text ? text->string() : QString();
  changed();
}

void UILabel::setFont(const UIFontPtr &font) {
  const UIFontPtr f = font ? font : UIFont::systemFontOfSize(kDefaultFontSize);
  // An equal font is kept as given but draws nothing new.
  const bool same = m_font && f->fontName() == m_font->fontName() && f->pointSize() == m_font->pointSize();
  m_font = f;
  if (!same) changed();
}

void UILabel::setTextColor(const UIColorPtr &color) {
  const UIColorPtr c = color ? color : UIColor::blackColor();
  const bool same = m_textColor && m_textColor->isEqual(c);
  m_textColor = c;
  if (!same) changed();
}

void UILabel::setHighlightedTextColor(const UIColorPtr &color) {
  m_highlightedTextColor = color;
  if (m_highlighted) changed();
}

void UILabel::setHighlighted(bool highlighted) {
  if (highlighted == m_highlighted) return;
  m_highlighted = highlighted;
  if (m_highlightedTextColor) changed();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  if (alignment == m_textAlignment) return;
  m_textAlignment = alignment;
  changed();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
  if (mode == m_lineBreakMode) return;
  m_lineBreakMode = mode;
  changed();
}

void UILabel::setNumberOfLines(NSInteger lines) {
  lines = std::max<NSInteger>(0, lines);
  if (lines == m_numberOfLines) return;
  m_numberOfLines = lines;
  changed();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
  if (adjusts == m_adjustsFontSizeToFitWidth) return;
  m_adjustsFontSizeToFitWidth = adjusts;
  changed();
}

void UILabel::setMinimumScaleFactor(CGFloat factor) {
  factor = std::clamp<CGFloat>(factor, 0, 1);
  if (factor == m_minimumScaleFactor) return;
  m_minimumScaleFactor = factor;
  changed();
}

void UILabel::setShadowColor(const UIColorPtr &color) {
  m_shadowColor = color;
  changed();
}

void UILabel::setShadowOffset(const CGSize &offset) {
  if (offset.width == m_shadowOffset.width && offset.height == m_shadowOffset.height) return;
  m_shadowOffset = offset;
  if (m_shadowColor) changed();
}

void UILabel::setPreferredMaxLayoutWidth(CGFloat width) { m_preferredMaxLayoutWidth = std::max<CGFloat>(0, width); }

void UILabel::changed() { setNeedsDisplay(); }

NSAttributedString UILabel::textToLayOut() const {
  const UIColorPtr color = m_highlighted && m_highlightedTextColor ? m_highlightedTextColor : m_textColor;
  QVariantMap defaults{{NSFontAttributeName, QVariant::fromValue(m_font)},
                       {NSForegroundColorAttributeName, QVariant::fromValue(color)}};
  if (!m_attributedText) return NSAttributedString(m_text, defaults);
  NSMutableAttributedString out(m_attributedText->string());
  for (const NSAttributedString::Run &r : m_attributedText->runs()) {
    QVariantMap attributes = defaults;
    attributes.insert(r.attributes);
    // Highlighting recolours the whole text.
    if (m_highlighted && m_highlightedTextColor)
      attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(color));
    out.setAttributes(attributes, {r.location, r.length});
  }
  return out;
}

namespace {

// Whether the text holds a line or paragraph break.
bool UILabel_breaksLine(const QString &text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
  });
}

} // namespace

std::shared_ptr<const NSStringDrawingLayout> UILabel::layoutFor(CGSize size, NSInteger numberOfLines) const {
  NSAttributedString text = textToLayOut();
  NSStringDrawingLayout::Options o;
  o.bounds = size;
  o.numberOfLines = numberOfLines;
  o.lineBreakMode = m_lineBreakMode;
  const bool styled = m_attributedText && m_attributedText->length() > 0 &&
                      m_attributedText->attributeAtIndex(NSParagraphStyleAttributeName, 0).isValid();
  if (!styled) o.alignment = m_textAlignment;
  const bool limitedWidth = size.width > 0 && size.width < CGFLOAT_MAX / 2;
  if (m_adjustsFontSizeToFitWidth && m_minimumScaleFactor > 0 && numberOfLines == 1 && limitedWidth) {
    NSStringDrawingLayout::Options whole = o;
    whole.bounds = {CGFLOAT_MAX, CGFLOAT_MAX};
    const CGFloat natural = NSStringDrawingLayout::cachedLayout(text, whole)->usedSize().width;
    if (natural > size.width) {
      // Glyphs scale in steps, not smoothly: the largest factor that fits, found by halving.
      auto fits = [&](CGFloat f) {
        return NSStringDrawingLayout::cachedLayout(scaledFonts(text, f), whole)->usedSize().width <= size.width;
      };
      CGFloat lo = m_minimumScaleFactor, hi = std::min<CGFloat>(1, size.width / natural * 1.1);
      if (fits(hi)) lo = hi;
      for (int step = 0; step < 8 && lo < hi && fits(lo); ++step) {
        const CGFloat mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
      }
      text = scaledFonts(text, lo);
    }
  }
  // One line starting at the left that fits lies where the unbounded layout (the one measuring the
  // label made) puts it: drawing then takes that one instead of laying the text out again.
  const bool startsLeft = m_textAlignment == NSTextAlignmentLeft ||
                          (m_textAlignment == NSTextAlignmentNatural && !text.string().isRightToLeft());
  if (numberOfLines == 1 && !styled && limitedWidth && startsLeft && !UILabel_breaksLine(text.string())) {
    NSStringDrawingLayout::Options whole = o;
    whole.bounds = {CGFLOAT_MAX, CGFLOAT_MAX};
    auto unbounded = NSStringDrawingLayout::cachedLayout(text, whole);
    if (unbounded->lines().size() <= 1 && unbounded->usedSize().width <= size.width &&
        unbounded->usedSize().height <= size.height)
      return unbounded;
  }
  // Lines all as tall that all fit in the box lie where the box's width without a height limit (the
  // label's measure) puts them: drawing takes that layout when the measure kept one.
  if (limitedWidth && size.height < CGFLOAT_MAX / 2) {
    NSStringDrawingLayout::Options measured = o;
    measured.bounds.height = CGFLOAT_MAX;
    if (auto kept = NSStringDrawingLayout::keptLayout(text, measured)) {
      const auto &lines = kept->lines();
      const bool even = std::all_of(lines.cbegin(), lines.cend(), [&](const NSStringDrawingLayout::Line &line) {
        return line.frame.size.height == lines.front().frame.size.height;
      });
      if (even && kept->usedSize().height <= size.height + 1e-6) return kept;
    }
  }
  return NSStringDrawingLayout::cachedLayout(text, o);
}

CGRect UILabel::textRectForBounds(const CGRect &bounds, NSInteger numberOfLines) const {
  if (text().isEmpty()) return {bounds.origin, {0, 0}};
  const CGSize used = layoutFor(bounds.size, numberOfLines)->usedSize();
  return {bounds.origin, {ceilPoint(used.width), ceilPoint(used.height)}};
}

void UILabel::drawTextInRect(const CGRect &rect) {
  if (text().isEmpty()) return;
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const auto layout = layoutFor(rect.size, m_numberOfLines);
  // Centred vertically, on a device pixel.
  const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
  const CGFloat y = rect.origin.y + std::round((rect.size.height - layout->usedSize().height) / 2 * scale) / scale;
  CGContextSaveGState(c);
  if (m_shadowColor) CGContextSetShadowWithColor(c, m_shadowOffset, 0, m_shadowColor->CGColor());
  const QColor color = m_textColor->toQColor();
  c->draw([&](QPainter &p) { layout->draw(p, {rect.origin.x, y}, color); });
  CGContextRestoreGState(c);
}

void UILabel::drawRect(const CGRect &) { drawTextInRect(bounds()); }

void UILabel::displayLayer(CALayer &layer, bool *handled) {
  if (redrawInShownPicture(layer)) {
    *handled = true;
    return;
  }
  UIView::displayLayer(layer, handled);
}

// A reused row's title changes text every time it comes back: drawn into the picture it shows, no
// fresh bitmap is allocated and cleared each time, and only the pixels the old text painted are
// cleared. Anything else (a part marked, another size or scale, a picture someone holds) draws as
// every view does.
bool UILabel::redrawInShownPicture(CALayer &layer) {
  const CGRect b = layer.bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  if (layer.needsDisplayRect() || !clearsContextBeforeDrawing() || isOpaque() || text().isEmpty() || scale <= 0 ||
      layer.contentsScale() != scale || b.size.width <= 0 || b.size.height <= 0)
    return false;
  const QSize size(int(std::ceil(b.size.width * scale - 1e-9)), int(std::ceil(b.size.height * scale - 1e-9)));
  {
    const CGImageRef shown = layer.contents();
    if (!shown || shown->qImage().size() != size || shown->qImage().format() != QImage::Format_ARGB32_Premultiplied ||
        shown->qImage().devicePixelRatio() != 1)
      return false;
  }
  CGImageRef taken = layer.takeSoleContents();
  if (!taken) return false;
  QImage pixels = taken->qImage();
  taken.reset();
  // Found before writing: the answer kept when the old picture was put down.
  const QRect painted = CACompositor::paintedExtents(pixels);
  auto context = std::make_shared<CGContext>(std::move(pixels),
                                             CGPixelLayoutForQImageFormat(QImage::Format_ARGB32_Premultiplied));
  // Written through here even when nothing is cleared: the picture takes a new cache key, so what
  // was found in the old one is never taken for the new.
  QImage &bitmap = context->bitmap();
  uchar *const bits = bitmap.bits();
  const qsizetype stride = bitmap.bytesPerLine();
  for (int y = painted.top(); y <= painted.bottom(); ++y)
    std::memset(bits + y * stride + qsizetype(painted.left()) * 4, 0, size_t(painted.width()) * 4);
  // Top-left origin in points, as an image context has it.
  context->setBaseCTM(CGAffineTransformMake(scale, 0, 0, -scale, 0, CGFloat(size.height())));
  CGContextTranslateCTM(context, -b.origin.x, -b.origin.y);
  UIGraphicsPushContext(context);
  drawRect(b);
  UIGraphicsPopContext();
  layer.setContents(CGBitmapContextCreateImage(context));
  return true;
}

CGSize UILabel::sizeThatFits(const CGSize &size) const {
  CGSize offer{CGFLOAT_MAX, CGFLOAT_MAX};
  if (m_numberOfLines != 1 && size.width > 0) offer.width = size.width;
  return textRectForBounds({{0, 0}, offer}, m_numberOfLines).size;
}

CGSize UILabel::intrinsicContentSize() const {
  CGFloat width = CGFLOAT_MAX;
  if (m_numberOfLines != 1) width = m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : bounds().size.width;
  if (width <= 0) width = CGFLOAT_MAX;
  return textRectForBounds({{0, 0}, {width, CGFLOAT_MAX}}, m_numberOfLines).size;
}

bool UILabel::ownIsAccessibilityElement() const {
  return accessibilitySettings().isElement.value_or(!text().isEmpty());
}

QString UILabel::ownAccessibilityLabel() const { return accessibilitySettings().label.value_or(text()); }

UIAccessibilityTraits UILabel::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitStaticText);
}
