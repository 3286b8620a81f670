#include "EDDateView.h"

#include "Views/QVGeometry.h"

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDDateView, {"dateLabel", [](const EDDateView &v) { return v.dateLabel(); }},
                 {"timeLabel", [](const EDDateView &v) { return v.timeLabel(); }});

namespace {
UILabelPtr EDDateView_label(const UIFontPtr &font) {
  auto label = std::make_shared<UILabel>();
  label->setTextColor(UIColor::colorWithWhite(0.4, 1));
  label->setFont(font);
  label->setTextAlignment(NSTextAlignmentRight);
  label->setBackgroundColor(UIColor::clearColor());
  return label;
}
} // namespace

EDDateView::EDDateView(const CGRect &frame)
    : UIView(frame), m_dateLabel(EDDateView_label(UIFont::systemFontOfSize(12))),
      m_timeLabel(EDDateView_label(UIFont::boldSystemFontOfSize(12))) {}

EDDateViewPtr EDDateView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDDateView>(frame);
  view->addSubview(view->m_dateLabel);
  view->addSubview(view->m_timeLabel);
  return view;
}

void EDDateView::layoutSubviews() {
  const CGRect b = bounds();
  CGFloat x = b.size.width;
  const CGFloat bottom = CGRectGetMaxY(b);
  for (const UILabelPtr &label : {m_timeLabel, m_dateLabel}) {
    if (label->text().isEmpty()) continue;
    label->sizeToFit();
    const CGSize size = label->frame().size;
    x -= size.width;
    label->setFrame(QVRectCeil(CGRectMake(x, bottom - size.height, size.width, size.height)));
    m_contentWidth = b.size.width - x;
  }
}

CGSize EDDateView::sizeThatFits(const CGSize &) const {
  auto *self = const_cast<EDDateView *>(this);
  self->layoutSubviews();
  return CGSizeMake(m_contentWidth, m_timeLabel->font()->lineHeight());
}
