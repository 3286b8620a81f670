#include "StoreUI/KUReviewsListingViewController.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kReviewMargin = 15;
constexpr CGFloat kReviewGap = 4;

// One review's three labels, laid out for a width; the sizing pass and the cell share it.
class KUReviewCell : public UITableViewCell {
public:
  static inline const QString kIdentifier = QStringLiteral("KUReview");

  KUReviewCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier) {
    setSelectionStyle(UITableViewCellSelectionStyleNone);
  }

  void setReview(const KUStoreReview &review) {
    // Made once the cell is shared: adding views needs it.
    if (!m_heading) {
      m_heading = label(UIFont::boldSystemFontOfSize(15), UIColor::blackColor());
      m_byline = label(UIFont::systemFontOfSize(12), UIColor::colorWithWhite(0.45, 1));
      m_text = label(UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.2, 1));
    }
    m_heading->setText(KUReviewsListingViewController::headingOfReview(review));
    m_byline->setText(KUReviewsListingViewController::bylineOfReview(review));
    m_text->setText(review.text);
    setNeedsLayout();
  }

  // The height the review takes at this width; lays the labels out there.
  CGFloat layOut(CGFloat width) {
    if (!m_heading) return 0;
    const CGFloat inner = std::max<CGFloat>(0, width - 2 * kReviewMargin);
    CGFloat y = 10;
    for (const auto &l : {m_heading, m_byline, m_text}) {
      const CGFloat h = l->text().isEmpty() ? 0 : std::ceil(l->sizeThatFits(CGSizeMake(inner, CGFLOAT_MAX)).height);
      l->setFrame(CGRectMake(kReviewMargin, y, inner, h));
      if (h > 0) y += h + kReviewGap;
    }
    return y - kReviewGap + 10;
  }

  void layoutSubviews() override {
    UITableViewCell::layoutSubviews();
    layOut(contentView()->bounds().size.width);
  }

private:
  std::shared_ptr<UILabel> label(const UIFontPtr &font, const UIColorPtr &colour) {
    auto l = std::make_shared<UILabel>();
    l->setFont(font);
    l->setTextColor(colour);
    l->setNumberOfLines(0);
    contentView()->addSubview(l);
    return l;
  }

  std::shared_ptr<UILabel> m_heading, m_byline, m_text;
};

} // namespace

QString KUReviewsListingViewController::headingOfReview(const KUStoreReview &review) {
  const int stars = std::clamp(review.rating, 0, 5);
  const QString rating = QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
  return review.title.isEmpty() ? rating : rating + QStringLiteral("  ") + review.title;
}

QString KUReviewsListingViewController::bylineOfReview(const KUStoreReview &review) {
  QStringList parts;
  if (!review.author.isEmpty()) parts << review.author;
  if (!review.date.isEmpty()) parts << review.date;
  return parts.join(QStringLiteral(" \u00b7 "));
}

UITableViewPtr KUReviewsListingViewController::tableView() {
  view();
  return m_tableView;
}

void KUReviewsListingViewController::showStorePage(const KUStorePagePtr &page) {
  m_page = page;
  if (page && !page->title().isEmpty()) setTitle(page->title());
  if (m_tableView) m_tableView->reloadData();
}

void KUReviewsListingViewController::loadView() {
  m_tableView = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), UITableViewStylePlain);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_tableView->setAllowsSelection(false);
  const auto self = shared_from_this();
  m_tableView->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self));
  m_tableView->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self));
  setView(m_tableView);
}

const KUStoreReview *KUReviewsListingViewController::reviewAt(const NSIndexPath &indexPath) const {
  if (!m_page || indexPath.section() != 0 || indexPath.row() < 0 ||
      std::size_t(indexPath.row()) >= m_page->reviews().size())
    return nullptr;
  return &m_page->reviews()[std::size_t(indexPath.row())];
}

NSInteger KUReviewsListingViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return m_page && section == 0 ? NSInteger(m_page->reviews().size()) : 0;
}

UITableViewCellPtr KUReviewsListingViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                         const NSIndexPath &indexPath) {
  auto cell = std::dynamic_pointer_cast<KUReviewCell>(tableView->dequeueReusableCellWithIdentifier(KUReviewCell::kIdentifier));
  if (!cell) cell = std::make_shared<KUReviewCell>();
  if (const KUStoreReview *review = reviewAt(indexPath)) cell->setReview(*review);
  return cell;
}

std::optional<CGFloat> KUReviewsListingViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                               const NSIndexPath &indexPath) {
  const KUStoreReview *review = reviewAt(indexPath);
  if (!review) return std::nullopt;
  // One cell kept for measuring: the same labels as on screen give the same heights.
  if (!m_sizingCell) m_sizingCell = std::make_shared<KUReviewCell>();
  const auto sizing = std::static_pointer_cast<KUReviewCell>(m_sizingCell);
  sizing->setReview(*review);
  return std::max<CGFloat>(44, sizing->layOut(tableView->bounds().size.width));
}
