#include "Controllers/Courses/EDMetadataView.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

EDMetadataViewPtr EDMetadataView::make(const CGRect &frame, const QStringList &titles, const QStringList &details,
                                      Look look) {
  auto view = std::make_shared<EDMetadataView>(frame, titles, details, look);
  view->setUp();
  return view;
}

void EDMetadataView::setUp() {
  const QStringList &titles = m_titles, &details = m_details;
  const bool card = m_look == Look::Card;
  const CGFloat size = card ? 13 : 14;
  for (qsizetype i = 0; i < titles.size(); ++i) {
    auto title = std::make_shared<UILabel>();
    title->setText(titles[i]);
    title->setTextAlignment(NSTextAlignmentRight);
    title->setFont(UIFont::systemFontOfSize(size));
    title->setTextColor(UIColor::colorWithWhite(card ? 146 / 255.0 : 0.4, 1));
    auto detail = std::make_shared<UILabel>();
    detail->setText(i < details.size() ? details[i] : QString());
    detail->setFont(UIFont::systemFontOfSize(size));
    detail->setTextColor(UIColor::blackColor());
    if (card) {
      title->setBackgroundColor(UIColor::clearColor());
      detail->setBackgroundColor(UIColor::clearColor());
    } else {
      detail->setTextAlignment(NSTextAlignmentNatural);
    }
    addSubview(title);
    addSubview(detail);
    m_titleLabels.push_back(title);
    m_detailLabels.push_back(detail);
  }
}

CGSize EDMetadataView::sizeThatFits(const CGSize &size) const { return {size.width, 20.0 * m_titles.size()}; }

void EDMetadataView::layoutSubviews() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("layoutSubviews"), [&] {
    UIView::layoutSubviews();
    const CGFloat width = bounds().size.width;
    const CGFloat column = m_look == Look::Card ? std::round(width * 0.35) : 100;
    for (size_t i = 0; i < m_titleLabels.size(); ++i) {
      m_titleLabels[i]->setFrame({{0, 20.0 * i}, {column, 20}});
      m_detailLabels[i]->setFrame({{column + 10, 20.0 * i}, {std::max<CGFloat>(0, width - column - 10), 20}});
    }
  });
}
