#include "Controllers/Notes/EDNoteCell.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Posts/EDMeasuredTextHeights.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>
#include <limits>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDNoteCell, {"body", [](const EDNoteCell &o) { return const_cast<EDNoteCell &>(o).body(); }},
                 {"_dateLabel", [](const EDNoteCell &o) { return const_cast<EDNoteCell &>(o).dateLabel(); }});

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDNoteCell,
                 {"paginetLink", [](const EDNoteCell &o) { return const_cast<EDNoteCell &>(o).paginetLink(); }});

namespace {

constexpr int kNotesSearchResultType = 4;
constexpr CGFloat kBodyMaxHeight = 85;

constexpr CGFloat EDNoteCell_kBodyLinePitch = 30;

// The body measured as drawn: 16 points with lines 30 points apart (the font's lines are shorter,
// so at least 30 is exactly 30). Only as many lines are broken as reach the most the body shows.
CGFloat EDNoteCell_bodyHeight(const QString &text, CGFloat width) {
  if (text.isEmpty() || width <= 0) return 0;
  static const QVariantMap attributes = [] {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMinimumLineHeight(EDNoteCell_kBodyLinePitch);
    style->setMaximumLineHeight(EDNoteCell_kBodyLinePitch);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  }();
  const CGSize box{width, std::ceil(kBodyMaxHeight / EDNoteCell_kBodyLinePitch) * EDNoteCell_kBodyLinePitch};
  const CGFloat measured =
      ED::boundingHeightOfText(NSAttributedString(text, attributes), box, NSStringDrawingUsesLineFragmentOrigin);
  return std::min(std::ceil(measured), kBodyMaxHeight);
}

} // namespace

EDNoteCell::EDNoteCell(UITableViewCellStyle, const QString &reuseIdentifier)
    : EDTableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {}

void EDNoteCell::initCommon() {
  EDTableViewCell::initCommon();
  m_highlightBackground = std::make_shared<UIView>(bounds());
  m_highlightBackground->setBackgroundColor(UIColor::colorWithRed(1, 1, 0, 0.09));
  m_highlightBackground->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_highlightBackground->setHidden(true);
  contentView()->insertSubviewAtIndex(m_highlightBackground, 0);
  setCustomSeparatorLeftMargin(QVDeviceIsPadIdiom() ? 15 : 10);
}

const std::shared_ptr<UIButton> &EDNoteCell::paginetLink() {
  NSOverlayDispatch<std::shared_ptr<UIButton>()>(*this, NS_SELECTOR("paginetLink"), [&]() -> std::shared_ptr<UIButton> {
    if (!m_paginetLink) {
      m_paginetLink = UIButton::buttonWithType(UIButtonTypeSystem);
      m_paginetLink->setFrame(CGRectMake(0, 0, 1, 12));
      m_paginetLink->setBackgroundColor(UIColor::clearColor());
      m_paginetLink->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
      m_paginetLink->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
      m_paginetLink->titleLabel()->setFont(UIFont::systemFontOfSize(14));
      m_paginetLink->setTitleForState(linkText(), UIControlStateNormal);
      contentView()->addSubview(m_paginetLink);
    }
    return m_paginetLink;
  });
  return m_paginetLink;
}

const EDHighlightLabelPtr &EDNoteCell::body() {
  if (!m_body) {
    m_body = std::make_shared<EDHighlightLabel>();
    m_body->setFont(UIFont::systemFontOfSize(16));
    m_body->setTextColor(UIColor::blackColor());
    m_body->setBackgroundColor(UIColor::clearColor());
    m_body->setNumberOfLines(4);
    contentView()->addSubview(m_body);
  }
  return m_body;
}

const UILabelPtr &EDNoteCell::dateLabel() {
  if (!m_dateLabel) {
    m_dateLabel = std::make_shared<UILabel>();
    m_dateLabel->setFont(UIFont::systemFontOfSize(14));
    m_dateLabel->setTextColor(UIColor::colorWithRed(0.4, 0.4, 0.4, 1));
    m_dateLabel->setTextAlignment(NSTextAlignmentLeft);
    m_dateLabel->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(m_dateLabel);
  }
  return m_dateLabel;
}

const UIImageViewPtr &EDNoteCell::courseNoteImage() {
  if (!m_courseNoteImage) {
    m_courseNoteImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("mat-thumb_ipad_course")));
    contentView()->addSubview(m_courseNoteImage);
  }
  return m_courseNoteImage;
}

void EDNoteCell::setData(const EDTableCellDataPtr &data) { setData(std::dynamic_pointer_cast<EDNoteCellData>(data)); }

void EDNoteCell::setData(const EDNoteCellDataPtr &data) {
  m_data = data;
  body()->setText(data ? data->body() : QString());
  // Looked up once: the text is localized by the link's state.
  if (const QString link = measuresHeightOnly() ? QString() : linkText(); !link.isNull()) {
    const auto self = std::static_pointer_cast<EDNoteCell>(shared_from_this());
    paginetLink()->setTitleForState(link, UIControlStateNormal);
    paginetLink()->addTargetActionForControlEvents(self, QStringLiteral("linkClicked"), &EDNoteCell::linkClicked,
                                                   UIControlEventTouchUpInside);
  }
  dateLabel()->setText(data ? data->modDateString() : QString());
  dateLabel()->sizeToFit();
  if (data && data->type() == 0) {
    if (!m_chevron) m_chevron = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
    setAccessoryView(m_chevron);
  } else {
    setAccessoryView(nullptr);
  }
  setNeedsLayout();
}

bool EDNoteCell::measuresHeightOnly() const { return m_data && m_data->heightUsage() && !m_isHeaderView; }

CGFloat EDNoteCell::textWidth() const {
  const bool pad = QVDeviceIsPadIdiom();
  CGFloat width = bounds().size.width - (pad ? 60 : (accessoryView() ? 40 : 20));
  if (isEditingSwiped()) width -= 70;
  if (m_data && m_data->type() == 1) width -= pad ? 30 : 10;
  return width;
}

void EDNoteCell::updateSearchHighlight() {
  QString highlight;
  if (!m_isHeaderView && m_data && m_data->note())
    if (const auto search = EDSearchViewController::sharedController())
      if (const auto session = search->recentSearchSession())
        highlight = session->highlightStringForResultTypeAsset(kNotesSearchResultType, m_data->note()->annotationUuid());
  body()->setHighlightString(highlight);
  m_highlightBackground->setHidden(highlight.isEmpty());
}

CGRect EDNoteCell::bodyPlace() {
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat contentWidth = contentView()->bounds().size.width;
  const CGFloat width = pad ? std::ceil(contentWidth - 120) : textWidth();
  const CGFloat x = pad ? 110 : 10;
  CGFloat y = pad ? std::round(baseOrigin() - 4 + bodyDrop()) : std::ceil(baseOrigin() - 4 + bodyDrop());
  if (isCourseNoteCell() && !m_isHeaderView) y = 10;
  return CGRectMake(x, y, width, 0);
}

void EDNoteCell::layoutTopSubviews() {
  CGRect frame = bodyPlace();
  frame.size.height = EDNoteCell_bodyHeight(body()->text(), frame.size.width);
  body()->setFrame(frame);
}

void EDNoteCell::layoutBottomSubviews() {
  const bool pad = QVDeviceIsPadIdiom();
  const CGRect b = body()->frame();
  const CGFloat x = pad ? b.origin.x : 10;
  const CGFloat y = std::max(CGRectGetMaxY(b) + 2, CGFloat(15));
  CGFloat width = contentView()->bounds().size.width - x;
  if (m_paginetLink && !m_paginetLink->isHidden() && !linkText().isEmpty()) {
    // The line stops 10 points short of the link at its end.
    const CGRect link = m_paginetLink->frame();
    width = std::min(width, link.origin.x - 10 - x);
  }
  dateLabel()->setFrame(CGRectMake(x, y, std::max(width, CGFloat(0)), dateLabel()->frame().size.height));
}

void EDNoteCell::computeContentSize() { m_contentSize = CGSizeMake(bounds().size.width, height()); }

void EDNoteCell::layoutHeaderViews() {
  if (!m_isHeaderView || !isCourseNoteCell()) return;
  if (m_dateLabel) m_dateLabel->removeFromSuperview();
  setHideCustomSeparator(true);
}

CGFloat EDNoteCell::minHeight() const {
  if (!QVDeviceIsPadIdiom()) return isCourseNoteCell() ? 80 : 100;
  if (!isCourseNoteCell()) return 130;
  const CGFloat bodyHeight = m_body ? m_body->frame().size.height : 0;
  const CGFloat dateHeight = m_dateLabel ? m_dateLabel->frame().size.height : 0;
  return std::clamp(bodyHeight + dateHeight + 30, CGFloat(90), CGFloat(130));
}

CGFloat EDNoteCell::height() const {
  const CGFloat dateBottom = m_dateLabel ? CGRectGetMaxY(m_dateLabel->frame()) : 0;
  return std::max(minHeight(), dateBottom + 12);
}

void EDNoteCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const bool heightOnly = measuresHeightOnly();
  if (!heightOnly) updateSearchHighlight();
  layoutTopSubviews();
  layoutBottomSubviews();
  computeContentSize();
  layoutHeaderViews();
  if (isCourseNoteCell() && QVDeviceIsPadIdiom() && !m_isHeaderView && !heightOnly) {
    const auto &picture = courseNoteImage();
    const CGSize natural = picture->image() ? picture->image()->size() : CGSizeMake(0, 0);
    picture->setFrame(CGRectMake(20, 15, std::ceil(natural.width), std::ceil(natural.height)));
    if (picture->superview().get() != contentView().get()) contentView()->addSubview(picture);
  }
  if (m_paginetLink) m_paginetLink->setHidden(isEditing());
}

CGSize EDNoteCell::sizeThatFits(const CGSize &) const { return m_contentSize; }

void EDNoteCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  for (UIViewPtr view : {UIViewPtr(m_body), UIViewPtr(m_dateLabel), UIViewPtr(m_paginetLink), UIViewPtr(m_courseNoteImage)})
    if (view) view->removeFromSuperview();
  m_body.reset();
  m_dateLabel.reset();
  m_paginetLink.reset();
  m_courseNoteImage.reset();
  if (m_highlightBackground) m_highlightBackground->setHidden(true);
  m_data.reset();
}
