#include "Controllers/Courses/EDInfoOverviewView.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <cmath>

namespace {

struct EDInfoOverviewView_Metrics {
  CGFloat margin, spacing, bottom;
  UIEdgeInsets headerInsets;
};
EDInfoOverviewView_Metrics EDInfoOverviewView_metrics() {
  if (QVDeviceIsPadIdiom()) return {50, 20, 30, {30, 50, 20, 50}};
  if (QVDeviceModelIsPhone7_1()) return {20, 20, 20, {20, 20, 20, 20}};
  return {15, 15, 15, {15, 15, 20, 15}};
}

QString EDInfoOverviewView_dateText(const std::optional<NSDate> &date) {
  return date ? QV::dateStringFromDate(*date, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, false) : QString();
}

} // namespace

void EDInfoOverviewView::setUp(const CGRect &frame) {
  setBackgroundColor(UIColor::whiteColor());
  m_scrollView = std::make_shared<UIScrollView>(frame);
  m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_scrollView->setAlwaysBounceVertical(true);
  addSubview(m_scrollView);
  m_headerView = EDInfoCourseHeaderView::make(frame);
  m_headerView->setContentInsets(EDInfoOverviewView_metrics().headerInsets);
  m_headerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  m_scrollView->addSubview(m_headerView);
  for (UILabelPtr *label :
       {&m_sessionLabel, &m_instructorLabel, &m_departmentLabel, &m_createDateLabel, &m_updateDateLabel}) {
    *label = std::make_shared<UILabel>();
    m_scrollView->addSubview(*label);
  }
  m_explicitImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("ExplicitRed")));
  m_explicitLabel = std::make_shared<UILabel>();
  m_explicitLabel->setAttributedText(std::make_shared<NSAttributedString>(
      NSLocalizedString(QStringLiteral("Contains Explicit Content")), metadataAttributes()));
  m_explicitLabel->sizeToFit();
  m_scrollView->addSubview(m_explicitImageView);
  m_scrollView->addSubview(m_explicitLabel);
  m_descriptionTextView = std::make_shared<UITextView>();
  m_descriptionTextView->setFont(UIFont::systemFontOfSize(16));
  m_descriptionTextView->setScrollEnabled(false);
  m_descriptionTextView->setEditable(false);
  m_descriptionTextView->setDataDetectorTypes(UIDataDetectorTypeAll);
  // So that the text lines up with the labels.
  m_descriptionTextView->setTextContainerInset({0, -5, 0, -5});
  m_scrollView->addSubview(m_descriptionTextView);
}

EDInfoOverviewViewPtr EDInfoOverviewView::make(const CGRect &frame) {
  auto view = std::make_shared<EDInfoOverviewView>(frame);
  view->setUp(frame);
  return view;
}

const QVariantMap &EDInfoOverviewView::metadataAttributes() {
  static const QVariantMap attributes = [] {
    auto style = ED::mutableParagraphStyleWithExactLineHeight(20);
    style->setLineBreakMode(NSLineBreakByTruncatingTail);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  }();
  return attributes;
}

NSAttributedStringPtr EDInfoOverviewView::metadataLine(const QString &formatKey, const QString &value) {
  if (value.isNull()) return nullptr;
  const QString line = NSStringWithFormat(NSLocalizedString(formatKey), value);
  auto attributed = std::make_shared<NSMutableAttributedString>(line, metadataAttributes());
  const qsizetype at = value.isEmpty() ? -1 : line.indexOf(value);
  if (at >= 0)
    attributed->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(0.4, 1)),
                             {NSUInteger(at), NSUInteger(value.size())});
  return attributed;
}

void EDInfoOverviewView::setLine(const UILabelPtr &label, const NSAttributedStringPtr &line) {
  if (line)
    label->setAttributedText(line);
  else
    label->setText(QString());
}

void EDInfoOverviewView::setSessionStartDateEndDate(const std::optional<NSDate> &start,
                                                    const std::optional<NSDate> &end) {
  const QString startText = EDInfoOverviewView_dateText(start), endText = EDInfoOverviewView_dateText(end);
  NSAttributedStringPtr line;
  if (!startText.isEmpty() && !endText.isEmpty())
    line = metadataLine(QStringLiteral("Session_Duration_Format"),
                        NSStringWithFormat(NSLocalizedString(QStringLiteral("Session_Date_Range")), startText, endText));
  setLine(m_sessionLabel, line);
  setNeedsLayout();
}

void EDInfoOverviewView::setSelfPaceDuration(NSInteger weeks) {
  NSAttributedStringPtr line;
  if (weeks > 0) {
    const QString format = NSLocalizedString(weeks == 1 ? QStringLiteral("Self_Pace_Duration_Week")
                                                        : QStringLiteral("Self_Pace_Duration_Weeks"));
    line = metadataLine(QStringLiteral("Self_Pace_Duration_Format"),
                        NSStringWithFormat(format, QVLocalizedStringFromInteger(weeks)));
  }
  setLine(m_sessionLabel, line);
}

void EDInfoOverviewView::setInstructorName(const QString &name) {
  setLine(m_instructorLabel, metadataLine(QStringLiteral("Instructor_Name_Format"), name));
  setNeedsLayout();
}

void EDInfoOverviewView::setDepartmentName(const QString &name) {
  setLine(m_departmentLabel, metadataLine(QStringLiteral("Department_Name_Format"), name));
  setNeedsLayout();
}

void EDInfoOverviewView::setCreateDate(const std::optional<NSDate> &date) {
  const QString text = EDInfoOverviewView_dateText(date);
  setLine(m_createDateLabel, text.isEmpty() ? nullptr : metadataLine(QStringLiteral("Create_Date_Format"), text));
  setNeedsLayout();
}

void EDInfoOverviewView::setUpdateDate(const std::optional<NSDate> &date) {
  const QString text = EDInfoOverviewView_dateText(date);
  setLine(m_updateDateLabel, text.isEmpty() ? nullptr : metadataLine(QStringLiteral("Update_Date_Format"), text));
  setNeedsLayout();
}

void EDInfoOverviewView::setCourseExplicitness(bool explicitContent) {
  if (explicitContent == m_courseExplicitness) return;
  m_courseExplicitness = explicitContent;
  setNeedsLayout();
}

void EDInfoOverviewView::setCourseDescription(const NSAttributedStringPtr &description) {
  if (!description || description->length() == 0) {
    m_descriptionTextView->setAttributedText(nullptr);
    m_descriptionTextView->setText(QString());
  } else {
    auto copy = description->mutableCopy();
    copy->addAttribute(NSParagraphStyleAttributeName,
                       QVariant::fromValue(NSParagraphStylePtr(ED::mutableParagraphStyleWithExactLineHeight(23))),
                       {0, copy->length()});
    m_descriptionTextView->setAttributedText(copy);
  }
  setNeedsLayout();
}

void EDInfoOverviewView::layoutSubviews() {
  UIView::layoutSubviews();
  const auto metrics = EDInfoOverviewView_metrics();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat width = bounds().size.width, m = metrics.margin;
  const CGFloat cw = std::floor(width - 2 * m);
  CGFloat headerBottom = 0;
  if (m_headerView) {
    const CGSize fit = m_headerView->sizeThatFits({width, CGFLOAT_MAX});
    m_headerView->setFrame({{0, 0}, {width, fit.height}});
    headerBottom = CGRectGetMaxY(m_headerView->frame());
  }
  const CGFloat y0 = std::ceil(headerBottom + metrics.spacing);
  const CGFloat e = pad ? std::floor(CGRectGetMidX(bounds())) : cw;
  const auto place = [](const UILabelPtr &label, CGFloat x, CGFloat y, CGFloat w) {
    const CGSize fit = label->text().isEmpty() ? CGSizeZero : label->sizeThatFits({w, CGFLOAT_MAX});
    label->setFrame({{x, y}, {w, fit.height}});
  };
  place(m_sessionLabel, m, y0, e - m);
  place(m_instructorLabel, m, CGRectGetMaxY(m_sessionLabel->frame()), e - m);
  place(m_departmentLabel, m, CGRectGetMaxY(m_instructorLabel->frame()), e - m);
  if (pad)
    place(m_createDateLabel, e, y0, width - e - m);
  else
    place(m_createDateLabel, m, CGRectGetMaxY(m_departmentLabel->frame()), e - m);
  const CGRect create = m_createDateLabel->frame();
  place(m_updateDateLabel, create.origin.x, CGRectGetMaxY(create), create.size.width);
  CGFloat t = pad ? CGRectGetMaxY(m_departmentLabel->frame()) : CGRectGetMaxY(m_updateDateLabel->frame());

  m_explicitImageView->setHidden(!m_courseExplicitness);
  m_explicitLabel->setHidden(!m_courseExplicitness);
  if (m_courseExplicitness) {
    const CGFloat labelHeight = m_explicitLabel->frame().size.height;
    m_explicitLabel->setFrame(
        {{create.origin.x + 12, CGRectGetMaxY(m_updateDateLabel->frame())}, {create.size.width - 12, labelHeight}});
    const CGSize own = m_explicitImageView->image() ? m_explicitImageView->image()->size() : CGSizeZero;
    m_explicitImageView->setFrame({{create.origin.x, m_explicitLabel->frame().origin.y + 7}, {own.width, own.height}});
    t = std::max(t, CGRectGetMaxY(m_explicitLabel->frame()));
  }
  const CGSize description = m_descriptionTextView->sizeThatFits({cw, CGFLOAT_MAX});
  m_descriptionTextView->setFrame({{m, std::floor(metrics.spacing + t)}, {cw, description.height}});
  m_scrollView->setContentSize({width, CGRectGetMaxY(m_descriptionTextView->UIView::frame()) + metrics.bottom});
}
