#include "Controllers/Courses/EDMetadataView.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIFont.h"

EDMetadataViewPtr EDMetadataView::make(const CGRect &frame, const QStringList &titles, const QStringList &details) {
  auto view = std::make_shared<EDMetadataView>(frame, titles, details);
  view->setUp();
  return view;
}

void EDMetadataView::setUp() {
  const QStringList &titles = m_titles, &details = m_details;
  for (qsizetype i = 0; i < titles.size(); ++i) {
    auto title = std::make_shared<UILabel>();
    title->setText(titles[i]);
    title->setTextAlignment(NSTextAlignmentRight);
    title->setFont(UIFont::systemFontOfSize(14));
    title->setTextColor(UIColor::colorWithWhite(0.4, 1));
    auto detail = std::make_shared<UILabel>();
    detail->setText(i < details.size() ? details[i] : QString());
    detail->setTextAlignment(NSTextAlignmentNatural);
    detail->setFont(UIFont::systemFontOfSize(14));
    detail->setTextColor(UIColor::blackColor());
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
    for (size_t i = 0; i < m_titleLabels.size(); ++i) {
      m_titleLabels[i]->setFrame({{0, 20.0 * i}, {100, 20}});
      m_detailLabels[i]->setFrame({{110, 20.0 * i}, {width - 110, 20}});
    }
  });
}
