#include "_UIBarButtonItemView.h"

#include "NSStringDrawing.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UIImageView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The system items drawn as glyphs, in a 22-point box, in the content colour.
void drawGlyph(QPainter &p, NSInteger item, const QRectF &box, const QColor &colour) {
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const qreal x = box.x(), y = box.y(), s = box.width();
  const auto at = [&](qreal fx, qreal fy) { return QPointF(x + fx * s, y + fy * s); };
  switch (item) {
  case UIBarButtonSystemItemAdd:
    p.drawLine(at(0.5, 0.1), at(0.5, 0.9));
    p.drawLine(at(0.1, 0.5), at(0.9, 0.5));
    break;
  case UIBarButtonSystemItemTrash:
    p.drawLine(at(0.15, 0.2), at(0.85, 0.2));
    p.drawPolyline(QPolygonF({at(0.38, 0.2), at(0.38, 0.08), at(0.62, 0.08), at(0.62, 0.2)}));
    p.drawPolyline(QPolygonF({at(0.22, 0.2), at(0.27, 0.92), at(0.73, 0.92), at(0.78, 0.2)}));
    p.drawLine(at(0.42, 0.35), at(0.42, 0.8));
    p.drawLine(at(0.58, 0.35), at(0.58, 0.8));
    break;
  case UIBarButtonSystemItemCompose:
    p.drawPolyline(QPolygonF({at(0.55, 0.15), at(0.1, 0.15), at(0.1, 0.9), at(0.85, 0.9), at(0.85, 0.45)}));
    p.drawLine(at(0.4, 0.6), at(0.9, 0.1));
    break;
  case UIBarButtonSystemItemReply:
    p.drawPolyline(QPolygonF({at(0.4, 0.2), at(0.1, 0.5), at(0.4, 0.8)}));
    p.drawPath([&] {
      QPainterPath path(at(0.1, 0.5));
      path.cubicTo(at(0.6, 0.5), at(0.9, 0.55), at(0.9, 0.85));
      return path;
    }());
    break;
  case UIBarButtonSystemItemAction:
    p.drawPolyline(
        QPolygonF({at(0.35, 0.38), at(0.2, 0.38), at(0.2, 0.95), at(0.8, 0.95), at(0.8, 0.38), at(0.65, 0.38)}));
    p.drawLine(at(0.5, 0.05), at(0.5, 0.62));
    p.drawPolyline(QPolygonF({at(0.33, 0.2), at(0.5, 0.05), at(0.67, 0.2)}));
    break;
  case UIBarButtonSystemItemOrganize:
    p.drawRect(QRectF(at(0.1, 0.35), at(0.9, 0.9)));
    p.drawPolyline(QPolygonF({at(0.1, 0.35), at(0.2, 0.15), at(0.8, 0.15), at(0.9, 0.35)}));
    break;
  case UIBarButtonSystemItemBookmarks:
    p.drawPolygon(QPolygonF({at(0.25, 0.1), at(0.75, 0.1), at(0.75, 0.9), at(0.5, 0.7), at(0.25, 0.9)}));
    break;
  case UIBarButtonSystemItemSearch:
    p.drawEllipse(QRectF(at(0.1, 0.1), at(0.65, 0.65)));
    p.drawLine(at(0.6, 0.6), at(0.9, 0.9));
    break;
  case UIBarButtonSystemItemRefresh:
    p.drawArc(QRectF(at(0.12, 0.12), at(0.88, 0.88)), 100 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({at(0.4, 0.02), at(0.55, 0.13), at(0.42, 0.26)}));
    break;
  case UIBarButtonSystemItemStop:
    p.drawLine(at(0.15, 0.15), at(0.85, 0.85));
    p.drawLine(at(0.85, 0.15), at(0.15, 0.85));
    break;
  case UIBarButtonSystemItemCamera:
    p.drawRoundedRect(QRectF(at(0.05, 0.3), at(0.95, 0.85)), 2, 2);
    p.drawEllipse(QRectF(at(0.35, 0.42), at(0.65, 0.72)));
    p.drawLine(at(0.35, 0.3), at(0.42, 0.18));
    p.drawLine(at(0.42, 0.18), at(0.58, 0.18));
    p.drawLine(at(0.58, 0.18), at(0.65, 0.3));
    break;
  case UIBarButtonSystemItemPlay:
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({at(0.25, 0.12), at(0.85, 0.5), at(0.25, 0.88)}));
    break;
  case UIBarButtonSystemItemPause:
    p.setBrush(colour);
    p.drawRect(QRectF(at(0.25, 0.15), at(0.4, 0.85)));
    p.drawRect(QRectF(at(0.6, 0.15), at(0.75, 0.85)));
    break;
  case UIBarButtonSystemItemRewind:
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({at(0.5, 0.2), at(0.05, 0.5), at(0.5, 0.8)}));
    p.drawPolygon(QPolygonF({at(0.95, 0.2), at(0.5, 0.5), at(0.95, 0.8)}));
    break;
  case UIBarButtonSystemItemFastForward:
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({at(0.05, 0.2), at(0.5, 0.5), at(0.05, 0.8)}));
    p.drawPolygon(QPolygonF({at(0.5, 0.2), at(0.95, 0.5), at(0.5, 0.8)}));
    break;
  default: break;
  }
}

bool drawsGlyph(const UIBarButtonItem &item) {
  return item.systemItem() >= 0 && !item.isSpace() && item.title().isEmpty() && !item.image();
}

// The colour with its alpha multiplied by `fade`.
UIColorPtr faded(const UIColorPtr &colour, CGFloat fade) {
  CGFloat a = 1;
  colour->getRed(nullptr, nullptr, nullptr, &a);
  return colour->colorWithAlphaComponent(a * fade);
}

UIImagePtr tinted(const UIImagePtr &image, const UIColorPtr &colour) {
  if (image->renderingMode() == UIImageRenderingModeAlwaysOriginal) return image;
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(UIImageView::templatePixels(*image, colour)),
                                   image->scale());
}

} // namespace

_UIBarButtonItemView::_UIBarButtonItemView(const UIBarButtonItemPtr &item, Kind kind, std::function<void()> tap)
    : m_item(item), m_kind(kind), m_tap(std::move(tap)) {
  setContentMode(UIViewContentModeRedraw);
}

_UIBarButtonItemViewPtr _UIBarButtonItemView::make(const UIBarButtonItemPtr &item, Kind kind,
                                                   std::function<void()> tap) {
  _UIBarButtonItemViewPtr view(new _UIBarButtonItemView(item, kind, std::move(tap)));
  view->setEnabled(kind == Back || item->isEnabled());
  view->addTargetActionForControlEvents(
      std::shared_ptr<void>(view, view.get()), QStringLiteral("_tapped:"),
      [](const std::shared_ptr<void> &target, const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
        const auto self = static_cast<_UIBarButtonItemView *>(target.get());
        if (self->m_tap) self->m_tap();
      },
      UIControlEventTouchUpInside);
  return view;
}

QString _UIBarButtonItemView::title() const { return m_kind == Back ? m_backTitle : m_item->title(); }

void _UIBarButtonItemView::setBackTitle(const QString &title) {
  if (m_backTitle == title) return;
  m_backTitle = title;
  setNeedsDisplay();
}

void _UIBarButtonItemView::setBarMetrics(UIBarMetrics metrics) {
  if (m_metrics == metrics) return;
  m_metrics = metrics;
  setNeedsDisplay();
}

UIColorPtr _UIBarButtonItemView::contentColor() const {
  const UIColorPtr colour = m_item->tintColor() ? m_item->tintColor() : tintColor();
  return isEnabled() ? colour : faded(colour, kDisabledAlpha);
}

QVariantMap _UIBarButtonItemView::titleAttributes() const {
  QVariantMap attributes = m_item->effectiveTitleTextAttributes(state());
  if (!attributes.contains(NSFontAttributeName))
    attributes.insert(NSFontAttributeName,
                      QVariant::fromValue(m_item->style() == UIBarButtonItemStyleDone && m_kind != Back
                                              ? UIFont::boldSystemFontOfSize(kTitleFontSize)
                                              : UIFont::systemFontOfSize(kTitleFontSize)));
  if (!attributes.contains(NSForegroundColorAttributeName))
    attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(contentColor()));
  return attributes;
}

UIImagePtr _UIBarButtonItemView::shownImage() const {
  if (UIBarMetricsIsCompact(m_metrics) && m_item->landscapeImagePhone()) return m_item->landscapeImagePhone();
  return m_item->image();
}

CGFloat _UIBarButtonItemView::contentWidth() const {
  if (m_kind != Back) {
    if (const UIImagePtr image = shownImage()) return image->size().width;
    if (drawsGlyph(*m_item)) return kGlyphSize;
  }
  const QVariantMap attributes = titleAttributes();
  CGFloat width = sizeWithAttributes(title(), attributes).width;
  if (m_kind != Back)
    for (const QString &possible : m_item->possibleTitles())
      width = std::max(width, sizeWithAttributes(possible, attributes).width);
  return std::ceil(width) + (m_kind == Back ? kChevronWidth : 0);
}

CGFloat _UIBarButtonItemView::preferredWidth() const {
  if (m_kind != Back && m_item->width() > 0) return m_item->width();
  return contentWidth() + 2 * kPadding;
}

void _UIBarButtonItemView::drawRect(const CGRect &) {
  const CGRect b = bounds();
  const UIControlState s = state();
  if (m_kind != Back)
    if (const UIImagePtr background = m_item->effectiveBackgroundImage(s, m_metrics)) {
      const CGFloat h = std::min(background->size().height, b.size.height);
      background->drawInRect(CGRectMake(0, (b.size.height - h) / 2, b.size.width, h));
    }
  const CGFloat fade = isHighlighted() ? kHighlightedAlpha : 1;
  const UIColorPtr colour = faded(contentColor(), fade);
  CGRect content = CGRectInset(b, kPadding, 0);
  if (m_kind == Back) {
    // The arrow, then the title beside it.
    const CGFloat mid = b.size.height / 2;
    UIGraphicsGetCurrentContext()->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(colour->toQColor(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(
          QPolygonF({QPointF(kPadding + 9, mid - 10), QPointF(kPadding + 1.5, mid), QPointF(kPadding + 9, mid + 10)}));
    });
    content.origin.x += kChevronWidth;
    content.size.width -= kChevronWidth;
  }
  if (const UIImagePtr image = m_kind == Back ? nullptr : shownImage()) {
    const CGSize size = image->size();
    const UIEdgeInsets insets = m_item->imageInsets();
    CGRect rect{{b.size.width / 2 - size.width / 2, b.size.height / 2 - size.height / 2}, size};
    rect.origin.x += insets.left - insets.right;
    rect.origin.y += insets.top - insets.bottom;
    tinted(image, colour)->drawInRect(rect);
    return;
  }
  if (m_kind != Back && drawsGlyph(*m_item)) {
    const QRectF box(b.size.width / 2 - kGlyphSize / 2, b.size.height / 2 - kGlyphSize / 2, kGlyphSize, kGlyphSize);
    const NSInteger glyph = m_item->systemItem();
    UIGraphicsGetCurrentContext()->draw([&](QPainter &p) { drawGlyph(p, glyph, box, colour->toQColor()); });
    return;
  }
  QVariantMap attributes = titleAttributes();
  if (isHighlighted()) {
    const UIColorPtr base = attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>();
    // A highlighted state of its own draws as given; otherwise the title fades.
    if (base && m_item->titleTextAttributesForState(UIControlStateHighlighted).isEmpty())
      attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(faded(base, fade)));
  }
  const CGSize size = sizeWithAttributes(title(), attributes);
  const UIOffset adjust = m_kind == Back ? UIOffsetZero : m_item->titlePositionAdjustmentForBarMetrics(m_metrics);
  const CGFloat x = m_kind == Back ? content.origin.x : content.origin.x + (content.size.width - size.width) / 2;
  drawInRect(title(),
             CGRectMake(x + adjust.horizontal, (b.size.height - size.height) / 2 + adjust.vertical,
                        std::min(size.width, content.size.width + kPadding), size.height),
             attributes);
}

namespace platform {

bool barsAreCompact() {
  const UIDeviceProfile &p = UIDeviceProfile::current();
  return p.idiom != UIUserInterfaceIdiomPad && p.isLandscape();
}

CGFloat navigationBarHeight() { return barsAreCompact() ? 32 : 44; }
CGFloat toolbarHeight() { return barsAreCompact() ? 32 : 44; }

UIColorPtr barBackgroundColor(UIBarStyle style, bool translucent, const UIColorPtr &barTint) {
  const CGFloat alpha = translucent ? 0.92 : 1;
  if (barTint) return faded(barTint, alpha);
  return style == UIBarStyleDefault ? UIColor::colorWithWhite(0.97, alpha) : UIColor::colorWithWhite(0.1, alpha);
}

UIColorPtr barHairlineColor(UIBarStyle style) {
  return style == UIBarStyleDefault ? UIColor::colorWithWhite(0, 0.3) : UIColor::colorWithWhite(0, 0.6);
}

CGFloat hairlineThickness() { return 1 / std::max<CGFloat>(1, UIDeviceProfile::current().scale); }

void relayoutBar(UIView &bar, bool animated, double duration) {
  bar.setNeedsLayout();
  if (!animated || !bar.window()) return;
  UIView *raw = &bar;
  UIView::transitionWithViewDurationOptionsAnimationsCompletion(
      std::static_pointer_cast<UIView>(bar.shared_from_this()), duration, UIViewAnimationOptionTransitionCrossDissolve,
      [raw] { raw->layoutIfNeeded(); }, {});
}

UIBarPosition askBarPosition(const UIView &bar, const std::shared_ptr<UIBarPositioningDelegate> &delegate) {
  if (!delegate) return UIBarPositionAny;
  const auto self = std::dynamic_pointer_cast<UIBarPositioning>(
      std::const_pointer_cast<UIResponder>(std::static_pointer_cast<const UIResponder>(bar.shared_from_this())));
  return self ? delegate->positionForBar(self) : UIBarPositionAny;
}

void BarImages::set(const UIImagePtr &image, NSInteger position, NSInteger metrics) {
  if (image)
    m_images[{position, metrics}] = image;
  else
    m_images.erase({position, metrics});
}

UIImagePtr BarImages::exact(NSInteger position, NSInteger metrics) const {
  const auto it = m_images.find({position, metrics});
  return it == m_images.end() ? nullptr : it->second;
}

UIImagePtr BarImages::lookUp(NSInteger position, NSInteger metrics) const {
  for (const NSInteger m : {metrics, NSInteger(UIBarMetricsDefault)})
    for (const NSInteger p : {position, NSInteger(UIBarPositionAny)})
      if (UIImagePtr image = exact(p, m)) return image;
  return nullptr;
}

BarItemViews::~BarItemViews() {
  if (const auto owner = m_owner.lock())
    for (const auto &entry : m_views)
      entry.second.first->removeChangeObserver(owner.get());
}

UIViewPtr BarItemViews::viewFor(const UIBarButtonItemPtr &item, _UIBarButtonItemView::Kind kind, UIBarMetrics metrics,
                                const std::function<void()> &tap) {
  auto it = m_views.find(item.get());
  if (it == m_views.end()) {
    item->addChangeObserver(m_owner, [changed = m_changed](const QString &key, bool) { changed(key); });
    it = m_views.emplace(item.get(), std::make_pair(item, nullptr)).first;
  }
  if (item->customView()) {
    item->setView(nullptr);
    return item->customView();
  }
  if (item->isSpace()) return nullptr;
  _UIBarButtonItemViewPtr &view = it->second.second;
  if (!view || view->kind() != kind) view = _UIBarButtonItemView::make(item, kind, tap);
  view->setEnabled(kind == _UIBarButtonItemView::Back || item->isEnabled());
  view->setBarMetrics(metrics);
  view->setNeedsDisplay();
  if (kind != _UIBarButtonItemView::Back) item->setView(view);
  return view;
}

void BarItemViews::keepOnly(const std::vector<UIBarButtonItemPtr> &items) {
  const auto owner = m_owner.lock();
  for (auto it = m_views.begin(); it != m_views.end();) {
    if (std::find(items.begin(), items.end(), it->second.first) != items.end()) {
      ++it;
      continue;
    }
    if (owner) it->second.first->removeChangeObserver(owner.get());
    it = m_views.erase(it);
  }
}

} // namespace platform

QString _UIBarButtonItemView::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  if (QString label = m_item ? m_item->accessibilityLabel() : QString(); !label.isEmpty()) return label;
  if (QString words = title(); !words.isEmpty()) return words;
  if (const UIImagePtr image = shownImage(); image && !image->accessibilityLabel().isEmpty())
    return image->accessibilityLabel();
  return m_item ? UIBarButtonItem::systemItemSpokenName(m_item->systemItem()) : QString();
}

UIAccessibilityTraits _UIBarButtonItemView::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitButton | accessibilityStateTraits());
}
