#include "UISearchBar.h"

#include "NSStringDrawing.h"
#include "UIGraphics.h"

#include "CoreGraphics/CGContext.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kFieldHeight = 28;
constexpr CGFloat kMargin = 8;
constexpr double kCancelDuration = 0.25;

// The magnifying glass left of the text.
class MagnifierView : public UIView {
public:
  MagnifierView() : UIView(CGRectMake(0, 0, 27, 14)) {}
  void drawRect(const CGRect &) override {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) return;
    c->draw([](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(142, 142, 147), 1.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(8.75, 0.75, 9.5, 9.5));
      p.drawLine(QPointF(16.5, 8.5), QPointF(21, 13));
    });
  }
};

} // namespace

// Turns the inner field's delegate calls into the bar's.
class UISearchBar::FieldDelegate : public UITextFieldDelegate {
public:
  explicit FieldDelegate(UISearchBar *bar) : m_bar(bar) {}

  bool textFieldShouldBeginEditing(const UITextFieldPtr &) override {
    const auto d = m_bar->delegate();
    return !d || d->searchBarShouldBeginEditing(m_bar->self());
  }
  void textFieldDidBeginEditing(const UITextFieldPtr &) override {
    if (const auto d = m_bar->delegate()) d->searchBarTextDidBeginEditing(m_bar->self());
  }
  bool textFieldShouldEndEditing(const UITextFieldPtr &) override {
    const auto d = m_bar->delegate();
    return !d || d->searchBarShouldEndEditing(m_bar->self());
  }
  void textFieldDidEndEditing(const UITextFieldPtr &) override {
    if (const auto d = m_bar->delegate()) d->searchBarTextDidEndEditing(m_bar->self());
  }
  bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &, NSRange range,
                                                      const QString &string) override {
    const auto d = m_bar->delegate();
    return !d || d->shouldChangeTextInRangeReplacementText(m_bar->self(), range, string);
  }
  bool textFieldShouldReturn(const UITextFieldPtr &field) override {
    const UISearchBarPtr bar = m_bar->self();
    if (const auto d = m_bar->delegate()) {
      if (!d->shouldChangeTextInRangeReplacementText(bar, field->selectedRange(), QStringLiteral("\n"))) return false;
      d->searchBarSearchButtonClicked(bar);
    }
    return false;
  }
  void textChanged() {
    if (const auto d = m_bar->delegate()) d->textDidChange(m_bar->self(), m_bar->text());
  }

private:
  UISearchBar *m_bar; // the bar owns this object
};

UISearchBar::UISearchBar(const CGRect &frame)
    : UIView(frame), m_field(std::make_shared<UITextField>()), m_fieldDelegate(std::make_shared<FieldDelegate>(this)) {
  m_field->setFont(UIFont::systemFontOfSize(14));
  m_field->setReturnKeyType(UIReturnKeySearch);
  m_field->setEnablesReturnKeyAutomatically(true);
  m_field->setAutocorrectionType(UITextAutocorrectionTypeNo);
  m_field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  m_field->setClearButtonMode(UITextFieldViewModeWhileEditing);
  auto magnifier = std::make_shared<MagnifierView>();
  magnifier->setOpaque(false);
  m_field->setLeftView(magnifier);
  m_field->setLeftViewMode(UITextFieldViewModeAlways);
  m_field->setDelegate(m_fieldDelegate);
  m_field->addTargetActionForControlEvents(
      std::shared_ptr<void>(m_fieldDelegate), QStringLiteral("textChanged:"),
      [](const std::shared_ptr<void> &target, const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
        static_cast<FieldDelegate *>(target.get())->textChanged();
      },
      UIControlEventEditingChanged);
  m_field->layer()->setCornerRadius(5);
  m_field->layer()->setMasksToBounds(true);
  applyStyle();
}

UISearchBar::~UISearchBar() = default;

UISearchBarPtr UISearchBar::self() { return std::static_pointer_cast<UISearchBar>(shared_from_this()); }

UITextFieldPtr UISearchBar::searchField() const {
  // Views take subviews only once they are shared, so the field joins the bar on first use.
  if (!m_fieldAttached) {
    m_fieldAttached = true;
    auto *bar = const_cast<UISearchBar *>(this);
    bar->setOpaque(false);
    bar->addSubview(m_field);
  }
  return m_field;
}

void UISearchBar::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  searchField();
}

void UISearchBar::applyStyle() {
  m_field->setBackgroundColor(m_style == UISearchBarStyleMinimal
                                  ? UIColor::colorWithRed(142 / 255.0, 142 / 255.0, 147 / 255.0, 0.12)
                                  : UIColor::whiteColor());
}

void UISearchBar::setSearchBarStyle(UISearchBarStyle style) {
  m_style = style;
  applyStyle();
  setNeedsDisplay();
}

void UISearchBar::ensureCancelButton() {
  if (m_cancelButton) return;
  m_cancelButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_cancelButton->setTitleForState(QStringLiteral("Cancel"), UIControlStateNormal);
  m_cancelButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  m_cancelButton->sizeToFit();
  m_cancelButton->setHidden(true);
  m_cancelButton->setAlpha(0);
  std::weak_ptr<UISearchBar> weak = std::static_pointer_cast<UISearchBar>(shared_from_this());
  m_cancelButton->addTargetActionForControlEvents(
      m_cancelButton, QStringLiteral("cancel:"),
      [weak](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
        if (const auto bar = weak.lock()) bar->cancelTapped();
      },
      UIControlEventTouchUpInside);
  addSubview(m_cancelButton);
}

void UISearchBar::cancelTapped() {
  if (const auto d = delegate()) d->searchBarCancelButtonClicked(self());
}

void UISearchBar::setShowsCancelButtonAnimated(bool shows, bool animated) {
  if (shows == m_showsCancelButton) return;
  m_showsCancelButton = shows;
  ensureCancelButton();
  searchField();
  layoutIfNeeded();
  if (shows) m_cancelButton->setHidden(false);
  const auto apply = [weak = std::weak_ptr<UISearchBar>(self()), shows] {
    const auto bar = weak.lock();
    if (!bar) return;
    bar->m_cancelButton->setAlpha(shows ? 1 : 0);
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
  };
  const auto done = [weak = std::weak_ptr<UISearchBar>(self())](bool) {
    const auto bar = weak.lock();
    // A later change may have shown it again meanwhile.
    if (bar && !bar->m_showsCancelButton) bar->m_cancelButton->setHidden(true);
  };
  if (animated) {
    UIView::animateWithDuration(kCancelDuration, apply, done);
  } else {
    apply();
    done(true);
  }
}

CGSize UISearchBar::sizeThatFits(const CGSize &size) const { return {size.width, kBarHeight}; }

void UISearchBar::layoutSubviews() {
  UIView::layoutSubviews();
  searchField();
  const CGRect b = bounds();
  const CGFloat height = std::min(kFieldHeight, b.size.height);
  CGFloat right = b.size.width - kMargin;
  if (m_cancelButton) {
    const CGSize size = m_cancelButton->frame().size;
    const CGFloat x = m_showsCancelButton ? b.size.width - kMargin - size.width : b.size.width;
    m_cancelButton->setFrame(CGRectMake(x, std::round((b.size.height - size.height) / 2), size.width, size.height));
    if (m_showsCancelButton) right = x - kMargin;
  }
  m_field->setFrame(
      CGRectMake(kMargin, std::round((b.size.height - height) / 2), std::max<CGFloat>(right - kMargin, 0), height));
}

void UISearchBar::drawRect(const CGRect &) {
  if (m_style == UISearchBarStyleMinimal) return;
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  c->draw([&](QPainter &p) {
    p.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), QColor(201, 201, 206));
  });
}
