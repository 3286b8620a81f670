#include "EDMaterialTableFooter.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDMaterialTableFooter,
                 {"_backingButton", [](const EDMaterialTableFooter &o) { return o.backingButton(); }},
                 {"_filterLabel", [](const EDMaterialTableFooter &o) { return o.filterLabel(); }},
                 {"selected", [](const EDMaterialTableFooter &o) { return o.selected(); }},
                 {"title", [](const EDMaterialTableFooter &o) { return o.title(); }},
                 {"selectedTitle", [](const EDMaterialTableFooter &o) { return o.selectedTitle(); }});

EDMaterialTableFooterPtr EDMaterialTableFooter::footerWithFrame(const CGRect &frame) {
  auto footer = std::make_shared<EDMaterialTableFooter>(frame);
  footer->setBackgroundColor(UIColor::whiteColor());
  footer->m_backingButton = UIButton::buttonWithType(UIButtonTypeCustom);
  footer->m_backingButton->addTargetActionForControlEvents(footer, QStringLiteral("tapped:"),
                                                           &EDMaterialTableFooter::tapped, UIControlEventTouchUpInside);
  footer->addSubview(footer->m_backingButton);
  footer->m_filterLabel = std::make_shared<UILabel>();
  footer->m_filterLabel->setFont(UIFont::systemFontOfSize(17));
  footer->m_filterLabel->setBackgroundColor(UIColor::clearColor());
  footer->m_filterLabel->setTextColor(EDThemeNotebook::sharedTheme()->keyColor());
  footer->addSubview(footer->m_filterLabel);
  footer->setSelected(false);
  // An overlay call site: the accessibility overlay adjusts the finished footer.
  NSOverlayDispatch<void()>(*footer, NS_SELECTOR("initWithFrame:"), [] {});
  return footer;
}

void EDMaterialTableFooter::setTitle(const QString &title) {
  m_title = title;
  m_filterLabel->setText(title);
}

void EDMaterialTableFooter::setSelected(bool selected) {
  m_selected = selected;
  m_filterLabel->setText(selected ? m_selectedTitle : m_title);
  m_filterLabel->sizeToFit();
  setNeedsLayout();
  setNeedsDisplay();
}

void EDMaterialTableFooter::tapped() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("tapped:"), [&] {
    setSelected(!m_selected);
    if (auto d = delegate()) d->materialFooterWasTapped(this);
  });
}

void EDMaterialTableFooter::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  m_backingButton->setFrame(CGRectMake(m_backingButton->frame().origin.x, 0, b.size.width, b.size.height - 1));
  m_filterLabel->sizeToFit();
  const CGSize size = m_filterLabel->frame().size;
  m_filterLabel->setFrame(CGRectMake(std::round(CGRectGetMidX(b) - size.width / 2),
                                     std::round(CGRectGetMidY(b) - size.height / 2), size.width, size.height));
}
