#include "UIButton.h"

#include "UIScreen.h"

#include <QPainter>

#include <cmath>

NS_READABLE_KEYS(UIButton, {"_titleLabel", [](const UIButton &b) { return b.titleLabel(); }},
                 {"imageView", [](const UIButton &b) { return b.imageView(); }});

namespace {

CGFloat toPixels(CGFloat v) {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return std::round(v * scale) / scale;
}

} // namespace

UIButton::UIButton(const CGRect &frame) : UIControl(frame) {}

UIButton::UIButton(UIButtonType type, const CGRect &frame) : UIControl(frame), m_type(type) {}

UIButtonPtr UIButton::buttonWithType(UIButtonType type) {
  return std::make_shared<UIButton>(type == UIButtonTypeSystem ? UIButtonTypeSystem : UIButtonTypeCustom, CGRectZero);
}

void UIButton::changed() {
  if (m_titleLabel) applyTitle();
  setNeedsLayout();
}

void UIButton::applyTitle() const {
  const UILabelPtr &label = m_titleLabel;
  const QString title = currentTitle();
  if (label->text() != title) label->setText(title);
  label->setTextColor(currentTitleColor());
  label->setShadowColor(currentTitleShadowColor());
  const bool reversed = m_reversesShadow && isHighlighted();
  // The label keeps the offset given to it; reversing flips its sign while highlighted.
  if (reversed != m_shadowReversed) {
    const CGSize offset = label->shadowOffset();
    label->setShadowOffset({-offset.width, -offset.height});
    m_shadowReversed = reversed;
  }
  label->setHidden(title.isEmpty());
}

void UIButton::stateDidChange() { changed(); }

void UIButton::setTitleForState(const QString &title, UIControlState state) {
  StateValues &v = m_values[state];
  v.title = title;
  v.hasTitle = !title.isNull();
  changed();
}
void UIButton::setTitleColorForState(const UIColorPtr &color, UIControlState state) {
  m_values[state].titleColor = color;
  changed();
}
void UIButton::setTitleShadowColorForState(const UIColorPtr &color, UIControlState state) {
  m_values[state].shadowColor = color;
  changed();
}
void UIButton::setImageForState(const UIImagePtr &image, UIControlState state) {
  m_values[state].image = image;
  changed();
}
void UIButton::setBackgroundImageForState(const UIImagePtr &image, UIControlState state) {
  m_values[state].background = image;
  changed();
}

QString UIButton::titleForState(UIControlState state) const {
  const auto it = m_values.find(state);
  return it == m_values.end() ? QString() : it->second.title;
}
UIColorPtr UIButton::titleColorForState(UIControlState state) const {
  const auto it = m_values.find(state);
  return it == m_values.end() ? nullptr : it->second.titleColor;
}
UIColorPtr UIButton::titleShadowColorForState(UIControlState state) const {
  const auto it = m_values.find(state);
  return it == m_values.end() ? nullptr : it->second.shadowColor;
}
UIImagePtr UIButton::imageForState(UIControlState state) const {
  const auto it = m_values.find(state);
  return it == m_values.end() ? nullptr : it->second.image;
}
UIImagePtr UIButton::backgroundImageForState(UIControlState state) const {
  const auto it = m_values.find(state);
  return it == m_values.end() ? nullptr : it->second.background;
}

template <class T> T UIButton::current(T StateValues::*field) const {
  if (const auto it = m_values.find(state()); it != m_values.end() && it->second.*field) return it->second.*field;
  if (const auto it = m_values.find(UIControlStateNormal); it != m_values.end()) return it->second.*field;
  return T();
}

QString UIButton::currentTitleOrNull(bool *has) const {
  for (UIControlState s : {state(), UIControlStateNormal}) {
    if (const auto it = m_values.find(s); it != m_values.end() && it->second.hasTitle) {
      *has = true;
      return it->second.title;
    }
  }
  *has = false;
  return QString();
}

QString UIButton::currentTitle() const {
  bool has = false;
  return currentTitleOrNull(&has);
}

UIColorPtr UIButton::currentTitleColor() const {
  if (UIColorPtr c = current(&StateValues::titleColor)) {
    // A system button's own highlighted colour is shown as it is; the normal one fades.
    if (m_type == UIButtonTypeSystem && isHighlighted() && !titleColorForState(state()))
      return c->colorWithAlphaComponent(kHighlightedAlpha);
    return c;
  }
  if (m_type != UIButtonTypeSystem) return UIColor::whiteColor();
  if (!isEnabled()) return UIColor::colorWithWhite(0.5, 0.35);
  return isHighlighted() ? tintColor()->colorWithAlphaComponent(kHighlightedAlpha) : tintColor();
}

UIColorPtr UIButton::currentTitleShadowColor() const { return current(&StateValues::shadowColor); }
UIImagePtr UIButton::currentImage() const { return current(&StateValues::image); }
UIImagePtr UIButton::currentBackgroundImage() const { return current(&StateValues::background); }

UILabelPtr UIButton::titleLabel() const {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    m_titleLabel->setBackgroundColor(nullptr);
    applyTitle();
    const_cast<UIButton *>(this)->addSubview(m_titleLabel);
    const_cast<UIButton *>(this)->setNeedsLayout();
  }
  return m_titleLabel;
}

UIImageViewPtr UIButton::imageView() const {
  if (!m_imageView) {
    m_imageView = std::make_shared<UIImageView>();
    m_imageView->setRendersAutomaticAsTemplate(m_type == UIButtonTypeSystem);
    m_imageView->setHidden(true);
    auto *self = const_cast<UIButton *>(this);
    // Under the title, over the background.
    if (m_titleLabel)
      self->insertSubviewBelowSubview(m_imageView, m_titleLabel);
    else
      self->addSubview(m_imageView);
    self->setNeedsLayout();
  }
  return m_imageView;
}

void UIButton::setContentEdgeInsets(const UIEdgeInsets &insets) {
  m_contentEdgeInsets = insets;
  changed();
}
void UIButton::setTitleEdgeInsets(const UIEdgeInsets &insets) {
  m_titleEdgeInsets = insets;
  changed();
}
void UIButton::setImageEdgeInsets(const UIEdgeInsets &insets) {
  m_imageEdgeInsets = insets;
  changed();
}
void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
  m_adjustsWhenHighlighted = adjusts;
  changed();
}
void UIButton::setAdjustsImageWhenDisabled(bool adjusts) {
  m_adjustsWhenDisabled = adjusts;
  changed();
}
void UIButton::setReversesTitleShadowWhenHighlighted(bool reverses) {
  m_reversesShadow = reverses;
  changed();
}

CGRect UIButton::backgroundRectForBounds(const CGRect &bounds) const { return bounds; }

CGRect UIButton::contentRectForBounds(const CGRect &bounds) const {
  return UIEdgeInsetsInsetRect(bounds, m_contentEdgeInsets);
}

void UIButton::contentSizes(const CGRect &content, CGSize *image, CGSize *title) const {
  const UIImagePtr img = currentImage();
  *image = img ? img->size() : CGSizeZero;
  image->width = std::min(image->width, std::max<CGFloat>(0, content.size.width));
  image->height = std::min(image->height, std::max<CGFloat>(0, content.size.height));
  *title = CGSizeZero;
  if (currentTitle().isEmpty()) return;
  const CGFloat room = std::max<CGFloat>(0, content.size.width - image->width);
  const CGSize fit = titleLabel()->sizeThatFits({room, content.size.height});
  *title = {std::min(fit.width, room), std::min(fit.height, std::max<CGFloat>(0, content.size.height))};
}

CGRect UIButton::placed(const CGRect &c, CGSize size, CGFloat x, const UIEdgeInsets &in) const {
  CGRect r{{x, 0}, size};
  switch (contentHorizontalAlignment()) {
  case UIControlContentHorizontalAlignmentCenter: r.origin.x += (in.left - in.right) / 2; break;
  case UIControlContentHorizontalAlignmentLeft: r.origin.x += in.left; break;
  case UIControlContentHorizontalAlignmentRight: r.origin.x -= in.right; break;
  case UIControlContentHorizontalAlignmentFill:
    r.origin.x += in.left;
    r.size.width = std::max<CGFloat>(0, r.size.width - in.left - in.right);
    break;
  }
  switch (contentVerticalAlignment()) {
  case UIControlContentVerticalAlignmentCenter:
    r.origin.y = c.origin.y + (c.size.height - size.height) / 2 + (in.top - in.bottom) / 2;
    break;
  case UIControlContentVerticalAlignmentTop: r.origin.y = c.origin.y + in.top; break;
  case UIControlContentVerticalAlignmentBottom: r.origin.y = CGRectGetMaxY(c) - size.height - in.bottom; break;
  case UIControlContentVerticalAlignmentFill:
    r.origin.y = c.origin.y + in.top;
    r.size.height = std::max<CGFloat>(0, c.size.height - in.top - in.bottom);
    break;
  }
  r.origin = {toPixels(r.origin.x), toPixels(r.origin.y)};
  return r;
}

namespace {
// Where the image starts when image and title sit side by side in the content rectangle.
CGFloat groupStart(UIControlContentHorizontalAlignment alignment, const CGRect &c, CGFloat width) {
  switch (alignment) {
  case UIControlContentHorizontalAlignmentLeft:
  case UIControlContentHorizontalAlignmentFill: return c.origin.x;
  case UIControlContentHorizontalAlignmentRight: return CGRectGetMaxX(c) - width;
  case UIControlContentHorizontalAlignmentCenter: break;
  }
  return c.origin.x + (c.size.width - width) / 2;
}
} // namespace

CGRect UIButton::imageRectForContentRect(const CGRect &content) const {
  CGSize image, title;
  contentSizes(content, &image, &title);
  const CGFloat x = groupStart(contentHorizontalAlignment(), content, image.width + title.width);
  return placed(content, image, x, m_imageEdgeInsets);
}

CGRect UIButton::titleRectForContentRect(const CGRect &content) const {
  CGSize image, title;
  contentSizes(content, &image, &title);
  if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill)
    title.width = std::max<CGFloat>(0, content.size.width - image.width);
  const CGFloat x = groupStart(contentHorizontalAlignment(), content, image.width + title.width);
  return placed(content, title, x + image.width, m_titleEdgeInsets);
}

CGSize UIButton::sizeThatFits(const CGSize &) const {
  const UIImagePtr image = currentImage();
  const CGSize i = image ? image->size() : CGSizeZero;
  CGSize t = CGSizeZero;
  if (!currentTitle().isEmpty()) t = titleLabel()->sizeThatFits({CGFLOAT_MAX, CGFLOAT_MAX});
  const UIEdgeInsets &in = m_contentEdgeInsets;
  return {std::ceil(i.width + t.width) + in.left + in.right,
          std::ceil(std::max(i.height, t.height)) + in.top + in.bottom};
}

UIImagePtr UIButton::adjusted(const UIImagePtr &image, bool ownImage) const {
  if (!image || ownImage || m_type == UIButtonTypeSystem) return image;
  const bool darken = isHighlighted() && m_adjustsWhenHighlighted;
  const bool lighten = !isEnabled() && m_adjustsWhenDisabled;
  if (!darken && !lighten) return image;
  QImage pixels = image->uprightImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setOpacity(lighten ? 0.5 : 1.0);
  p.drawImage(0, 0, pixels);
  if (darken) {
    p.setOpacity(1.0);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), QColor(0, 0, 0, 85));
  }
  p.end();
  UIImagePtr result = UIImage::imageWithCGImage(std::make_shared<CGImage>(out), image->scale());
  if (image->capInsets() != UIEdgeInsetsZero)
    result = result->resizableImageWithCapInsets(image->capInsets(), image->resizingMode());
  return result->imageWithRenderingMode(image->renderingMode());
}

void UIButton::layoutSubviews() {
  const CGRect b = bounds();
  const UIControlState s = state();
  const bool ownState = s != UIControlStateNormal;

  if (const UIImagePtr background = currentBackgroundImage()) {
    if (!m_backgroundView) {
      m_backgroundView = std::make_shared<UIImageView>();
      insertSubviewAtIndex(m_backgroundView, 0);
    }
    m_backgroundView->setHidden(false);
    m_backgroundView->setImage(adjusted(background, ownState && backgroundImageForState(s)));
    m_backgroundView->setFrame(backgroundRectForBounds(b));
  } else if (m_backgroundView) {
    m_backgroundView->setHidden(true);
  }

  const CGRect content = contentRectForBounds(b);
  const UIImagePtr image = currentImage();
  if (image || m_imageView) {
    const UIImageViewPtr view = imageView();
    const bool own = ownState && imageForState(s);
    view->setImage(adjusted(image, own));
    view->setHidden(!image);
    // A system button's templates go grey with its title when disabled.
    if (m_type == UIButtonTypeSystem) view->setTintColor(isEnabled() ? nullptr : currentTitleColor());
    view->setAlpha(m_type == UIButtonTypeSystem && isHighlighted() && !own ? kHighlightedAlpha : 1);
    view->setFrame(imageRectForContentRect(content));
  }

  const QString title = currentTitle();
  if (!title.isEmpty() || m_titleLabel) {
    const UILabelPtr label = titleLabel();
    applyTitle();
    label->setFrame(titleRectForContentRect(content));
  }
}

void UIButton::tintColorDidChange() {
  if (m_type == UIButtonTypeSystem) setNeedsLayout();
}

QString UIButton::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  if (QString title = currentTitle(); !title.isEmpty()) return title;
  const UIImagePtr image = currentImage();
  return image ? image->accessibilityLabel() : QString();
}

UIAccessibilityTraits UIButton::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitButton | accessibilityStateTraits());
}
