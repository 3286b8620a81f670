#include "Controllers/Courses/EDInfoInstructorView.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Library/EDUtil.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"

#include <cmath>
#include <limits>

namespace {

struct EDInfoInstructorView_Metrics {
  CGFloat margin;
  CGRect photo;
  CGFloat gap, below, bottom, extra;
};

EDInfoInstructorView_Metrics EDInfoInstructorView_metrics() {
  if (QVDeviceIsPadIdiom()) return {50, {{50, 30}, {140, 140}}, 15, 20, 30, 115};
  if (QVDeviceModelIsPhone7_1()) return {20, {{20, 20}, {120, 120}}, 10, 20, 20, 250};
  return {15, {{15, 15}, {83, 83}}, 8, 15, 15, 250};
}

bool EDInfoInstructorView_buttonInTextColumn() { return QVDeviceIsPadIdiom() || QVDeviceModelIsPhone7_1(); }

void EDInfoInstructorView_setText(UILabel &label, const QString &text, const QVariantMap &attributes) {
  label.setAttributedText(text.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(text, attributes));
}

constexpr CGFloat kEDInfoInstructorViewUnbounded = std::numeric_limits<CGFloat>::max();

} // namespace

EDInfoInstructorViewPtr EDInfoInstructorView::make(const CGRect &frame) {
  auto view = std::make_shared<EDInfoInstructorView>(frame);
  view->setUp();
  return view;
}

void EDInfoInstructorView::setUp() {
  const auto metrics = EDInfoInstructorView_metrics();
  const auto theme = EDThemeNotebook::sharedTheme();
  setBackgroundColor(UIColor::whiteColor());
  m_scrollView = std::make_shared<UIScrollView>(CGRectZero);
  m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_scrollView->setAlwaysBounceVertical(true);
  addSubview(m_scrollView);

  m_instructorImageView = std::make_shared<UIImageView>(metrics.photo);
  m_instructorImageView->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  m_instructorImageView->setBackgroundColor(theme->assignmentMaterialDrilldownBackgroundColor());
  if (const auto border = theme->topBorderColor()) m_instructorImageView->layer()->setBorderColor(border->CGColor());
  m_instructorImageView->layer()->setCornerRadius(metrics.photo.size.width / 2);
  m_instructorImageView->setClipsToBounds(true);
  m_scrollView->addSubview(m_instructorImageView);

  m_instructorNameLabel = std::make_shared<UILabel>();
  m_instructorNameLabel->setNumberOfLines(2);
  m_instructorTitleLabel = std::make_shared<UILabel>();
  m_instructorTitleLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
  m_institutionLabel = std::make_shared<UILabel>();
  m_institutionLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
  for (const auto &label : {m_instructorNameLabel, m_instructorTitleLabel, m_institutionLabel})
    m_scrollView->addSubview(label);

  m_emailButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_emailButton->setTitleForState(NSLocalizedString(QStringLiteral("Email Instructor")), UIControlStateNormal);
  m_emailButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  m_emailButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  m_emailButton->sizeToFit();
  if (!EDInfoInstructorView_buttonInTextColumn()) {
    // A full-width row on small phones: hairlines along its top and bottom.
    const CGFloat px = EDUtil::onePixel();
    const CGSize size = m_emailButton->bounds().size;
    for (const CGFloat y : {CGFloat(0), size.height - px}) {
      auto line = std::make_shared<UIView>(CGRectMake(0, y, size.width, px));
      line->setBackgroundColor(theme->cellSeparatorColor());
      line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                (y > 0 ? UIViewAutoresizingFlexibleTopMargin : UIViewAutoresizingFlexibleBottomMargin));
      m_emailButton->addSubview(line);
    }
  }
  m_scrollView->addSubview(m_emailButton);

  m_contributorsLabel = std::make_shared<UILabel>();
  m_contributorsLabel->setFont(UIFont::systemFontOfSize(14));
  m_contributorsLabel->setNumberOfLines(0);
  m_scrollView->addSubview(m_contributorsLabel);

  m_bioTextView = std::make_shared<UITextView>(CGRectZero);
  m_bioTextView->setFont(UIFont::systemFontOfSize(16));
  m_bioTextView->setScrollEnabled(false);
  m_bioTextView->setEditable(false);
  m_bioTextView->setDataDetectorTypes(UIDataDetectorTypeAll);
  m_bioTextView->setTextContainerInset({0, -5, 0, -5});
  m_scrollView->addSubview(m_bioTextView);
}

void EDInfoInstructorView::setInstructorName(const QString &name) {
  EDInfoInstructorView_setText(*m_instructorNameLabel, name, EDInfoDetailViewController::defaultInfoPageTitleAttributes());
  setNeedsLayout();
}

void EDInfoInstructorView::setInstructorTitle(const QString &title) {
  EDInfoInstructorView_setText(*m_instructorTitleLabel, title,
                               EDInfoDetailViewController::defaultInfoPageSubtitleAttributes());
  setNeedsLayout();
}

void EDInfoInstructorView::setInstitutionName(const QString &name) {
  EDInfoInstructorView_setText(*m_institutionLabel, name, EDInfoDetailViewController::defaultInfoPageSubtitleAttributes());
  setNeedsLayout();
}

void EDInfoInstructorView::setContributorNames(const QStringList &names) {
  if (m_hasContributorNames && names == m_contributorNames) return;
  if (names.isEmpty()) {
    m_contributorsLabel->setAttributedText(nullptr);
  } else {
    const QString joined = names.join(QStringLiteral(", "));
    const QString format = NSLocalizedString(names.size() == 1 ? QStringLiteral("Contributor_List_Format")
                                                               : QStringLiteral("Contributors_List_Format"));
    const QString line = QString(format).replace(QStringLiteral("%@"), joined);
    auto text = std::make_shared<NSMutableAttributedString>(
        line, QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))}});
    if (const qsizetype at = line.indexOf(joined); at >= 0)
      text->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(0.4, 1)),
                         {NSUInteger(at), NSUInteger(joined.size())});
    m_contributorsLabel->setAttributedText(text);
  }
  m_contributorNames = names;
  m_hasContributorNames = true;
  setNeedsLayout();
}

void EDInfoInstructorView::setInstructorBio(const NSAttributedStringPtr &bio) {
  if (!bio || bio->length() == 0) {
    m_bioTextView->setAttributedText(nullptr);
  } else {
    auto copy = bio->mutableCopy();
    copy->addAttribute(NSParagraphStyleAttributeName,
                       QVariant::fromValue(NSParagraphStylePtr(ED::mutableParagraphStyleWithExactLineHeight(23))),
                       {0, copy->length()});
    m_bioTextView->setAttributedText(copy);
  }
  setNeedsLayout();
}

void EDInfoInstructorView::layoutSubviews() {
  UIView::layoutSubviews();
  const auto metrics = EDInfoInstructorView_metrics();
  const CGFloat width = bounds().size.width, m = metrics.margin, cw = width - 2 * m;
  const CGRect photo = m_instructorImageView->frame();
  const CGFloat x = CGRectGetMaxX(photo) + metrics.gap, tw = width - x - m;
  const CGSize name = m_instructorNameLabel->sizeThatFits({tw, kEDInfoInstructorViewUnbounded});
  m_instructorNameLabel->setFrame({{x, photo.origin.y}, {tw, name.height}});
  m_instructorTitleLabel->sizeToFit();
  m_instructorTitleLabel->setFrame(
      {{x, CGRectGetMaxY(m_instructorNameLabel->frame()) + 4}, {tw, m_instructorTitleLabel->frame().size.height}});
  m_institutionLabel->sizeToFit();
  m_institutionLabel->setFrame(
      {{x, CGRectGetMaxY(m_instructorTitleLabel->frame()) + 2}, {tw, m_institutionLabel->frame().size.height}});
  const CGFloat buttonHeight = m_emailButton->frame().size.height;
  if (!m_emailButton->isHidden()) {
    if (EDInfoInstructorView_buttonInTextColumn()) {
      m_emailButton->setFrame({{x, CGRectGetMaxY(m_institutionLabel->frame()) + 12}, {width - x, buttonHeight}});
    } else {
      m_emailButton->setFrame({{0, CGRectGetMaxY(photo) + 15}, {width, buttonHeight}});
      m_emailButton->setTitleEdgeInsets({0, m, 0, 0});
    }
  }
  CGFloat y = std::ceil(CGRectGetMaxY(photo) + metrics.below);
  if (!m_emailButton->isHidden() && CGRectGetMaxY(m_emailButton->frame()) > y)
    y = std::ceil(CGRectGetMaxY(m_emailButton->frame()));
  if (m_contributorsLabel->attributedText() && m_contributorsLabel->attributedText()->length() > 0) {
    const CGSize fit = m_contributorsLabel->sizeThatFits({cw, kEDInfoInstructorViewUnbounded});
    m_contributorsLabel->setFrame({{m, y}, {fit.width, fit.height}});
    y = std::ceil(CGRectGetMaxY(m_contributorsLabel->frame()) + metrics.below);
  } else {
    m_contributorsLabel->setFrame({{m, y}, {0, 0}});
  }
  const CGSize bio = m_bioTextView->sizeThatFits({cw, kEDInfoInstructorViewUnbounded});
  m_bioTextView->setFrame({{m, y}, {cw, bio.height}});
  m_scrollView->setContentSize({width, CGRectGetMaxY(m_bioTextView->UIView::frame()) + metrics.bottom});
}

CGSize EDInfoInstructorView::sizeThatFits(const CGSize &size) const {
  const CGFloat bottom = CGRectGetMaxY(m_bioTextView->UIView::frame());
  const CGFloat height =
      bottom >= 1 ? bottom : m_bioTextView->sizeThatFits(size).height + EDInfoInstructorView_metrics().extra;
  return {size.width, std::ceil(height)};
}
