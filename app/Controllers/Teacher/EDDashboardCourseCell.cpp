#include "Controllers/Teacher/EDDashboardCourseCell.h"

#include "Controllers/Teacher/EDDashboardGeometry.h"
#include "Controllers/Teacher/EDDashboardRows.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRUtils.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/NSString+LMR.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSNumber.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDDashboardCourseCell,
                 {"_studentCountButton", [](const EDDashboardCourseCell &o) { return o.studentCountButton(); }},
                 {"_postCountButton", [](const EDDashboardCourseCell &o) { return o.postCountButton(); }},
                 {"_materialCountButton", [](const EDDashboardCourseCell &o) { return o.materialCountButton(); }},
                 {"_discussionsCountButton",
                  [](const EDDashboardCourseCell &o) { return o.discussionsCountButton(); }});

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDDashboardCellButton,
                 {"notificationLabel", [](const EDDashboardCellButton &o) { return o.notificationLabel(); }});

namespace {
const QString kShelfCover = QStringLiteral("defaultCourseCoverShelf");
const QString kListCover = QStringLiteral("defaultCourseCoverList");

EDLabelPtr EDDashboardCourseCell_label(const UIFontPtr &font) {
  auto label = std::make_shared<EDLabel>();
  label->setFont(font);
  return label;
}

// One formatter for every row: building one loads the locale's calendar data, which a scrolling
// frame cannot pay per row. It follows the user's locale and time zone as they change.
NSDateFormatter &EDDashboardCourseCell_lastUpdateFormatter() {
  thread_local const NSDateFormatterPtr formatter = [] {
    NSDateFormatterPtr made = LMRUtils::teacherUIDateFormatter();
    made->setLocale(NSLocale::autoupdatingCurrentLocale());
    made->setTimeZone(NSTimeZone::localTimeZone());
    return made;
  }();
  return *formatter;
}

} // namespace

// MARK: - Count button

std::shared_ptr<EDDashboardCellButton> EDDashboardCellButton::make(const CGRect &frame) {
  auto button = std::make_shared<EDDashboardCellButton>(frame);
  const auto theme = EDThemeNotebook::sharedTheme();
  button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  button->setAutoresizesSubviews(true);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  button->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  button->setTitleColorForState(theme->keyColor(), UIControlStateNormal);
  for (const UIControlState state : {UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled})
    button->setTitleColorForState(UIColor::grayColor(), state);
  button->setBackgroundColor(theme->dashboardCourseButtonBackgroundColor());
  button->m_notificationLabel = std::make_shared<UILabel>();
  button->m_notificationLabel->setFont(UIFont::systemFontOfSize(13));
  button->m_notificationLabel->setTextColor(UIColor::redColor());
  button->addSubview(button->m_notificationLabel);
  button->addTargetActionForControlEvents(button, QStringLiteral("buttonHighlight"),
                                          &EDDashboardCellButton::buttonHighlight,
                                          UIControlEventTouchDown | UIControlEventTouchDragEnter);
  button->addTargetActionForControlEvents(button, QStringLiteral("buttonNormal"), &EDDashboardCellButton::buttonNormal,
                                          UIControlEventTouchUpInside | UIControlEventTouchCancel |
                                              UIControlEventTouchDragExit);
  return button;
}

void EDDashboardCellButton::setText(const QString &text) {
  m_text = text;
  setTitleForState(text, UIControlStateNormal);
  setNeedsLayout();
}

void EDDashboardCellButton::setNotificationCount(int count) {
  m_notificationCount = count;
  if (count <= 0)
    m_notificationLabel->setText(QString());
  else
    m_notificationLabel->setText(NSStringWithFormat(
        NSLocalizedString(count == 1 ? QStringLiteral("SingleNew") : QStringLiteral("MultipleNew")),
        QVLocalizedStringFromNumber(count)));
  setNeedsLayout();
}

void EDDashboardCellButton::buttonHighlight() { setBackgroundColor(UIColor::lightGrayColor()); }

void EDDashboardCellButton::buttonNormal() {
  setBackgroundColor(EDThemeNotebook::sharedTheme()->dashboardCourseButtonBackgroundColor());
}

void EDDashboardCellButton::layoutSubviews() {
  UIButton::layoutSubviews();
  const auto title = titleLabel();
  CGRect titleFrame = title->frame();
  titleFrame.size = title->sizeThatFits(bounds().size);
  titleFrame.origin.x = (bounds().size.width - titleFrame.size.width) / 2;
  titleFrame.origin.y = (bounds().size.height - titleFrame.size.height) / 2;
  title->setFrame(ED::dashboardWholePoints(titleFrame));
  const CGSize fits = m_notificationLabel->sizeThatFits(bounds().size);
  m_notificationLabel->setFrame(ED::dashboardWholePoints(CGRectMake(
      (bounds().size.width - fits.width) / 2, CGRectGetMaxY(title->frame()) + 1, fits.width, fits.height)));
}

// MARK: - Course cell

std::shared_ptr<EDDashboardCourseCell> EDDashboardCourseCell::make(const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDDashboardCourseCell>(UITableViewCellStyleDefault, reuseIdentifier);
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIViewPtr &content = cell->contentView();
  cell->m_courseImageView = std::make_shared<UIImageView>(UIImage::imageNamed(kShelfCover));
  cell->m_courseImageView->setContentMode(UIViewContentModeScaleAspectFit);
  cell->m_topBorder = ED::dashboardLine(ED::dashboardColor(0xC8C7CC));
  cell->m_bottomBorder = ED::dashboardLine(ED::dashboardColor(0xC8C7CC));
  cell->m_studentCountButton = newButtonWithText(QString());
  cell->m_postCountButton = newButtonWithText(QString());
  cell->m_materialCountButton = newButtonWithText(QString());
  cell->m_discussionsCountButton = newButtonWithText(QString());
  for (auto *divider : {&cell->m_materialDivider, &cell->m_postsDivider, &cell->m_studentsDivider,
                        &cell->m_discussionsDivider})
    *divider = ED::dashboardLine(theme->dashboardCourseSeperatorColor());
  cell->m_descriptionContainerView = std::make_shared<UIView>(CGRectZero);
  cell->m_longDescriptionLabel = EDDashboardCourseCell_label(UIFont::boldSystemFontOfSize(16));
  cell->m_longDescriptionLabel->setNumberOfLines(2);
  cell->m_teacherLabel = EDDashboardCourseCell_label(UIFont::systemFontOfSize(15));
  cell->m_inSessionLabel = EDDashboardCourseCell_label(UIFont::systemFontOfSize(13));
  cell->m_inSessionLabel->setTextColor(ED::dashboardColor(0x0B7B1B));
  cell->m_lastUpdateLabel = EDDashboardCourseCell_label(UIFont::systemFontOfSize(13));
  cell->m_lastUpdateLabel->setTextColor(ED::dashboardColor(0x666666));

  for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{
           cell->m_courseImageView, cell->m_topBorder, cell->m_bottomBorder, cell->m_studentCountButton,
           cell->m_postCountButton, cell->m_materialCountButton, cell->m_discussionsCountButton,
           cell->m_materialDivider, cell->m_postsDivider, cell->m_studentsDivider, cell->m_discussionsDivider,
           cell->m_descriptionContainerView})
    content->addSubview(view);
  for (const UIViewPtr &label : std::initializer_list<UIViewPtr>{
           cell->m_longDescriptionLabel, cell->m_teacherLabel, cell->m_inSessionLabel, cell->m_lastUpdateLabel})
    cell->m_descriptionContainerView->addSubview(label);

  for (const auto &button : {cell->m_studentCountButton, cell->m_postCountButton, cell->m_materialCountButton,
                             cell->m_discussionsCountButton})
    button->addTargetActionForControlEvents(cell, QStringLiteral("didTapSomething:"),
                                            &EDDashboardCourseCell::didTapSomething, UIControlEventTouchUpInside);

  cell->m_loadingSpinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  cell->m_loadingSpinner->setHidden(true);
  cell->addSubview(cell->m_loadingSpinner);
  cell->makeDeletingViews();
  // An overlay call site: the initialiser's work is done above; overlays annotate after it.
  NSOverlayDispatch<void()>(*cell, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [] {});
  return cell;
}

void EDDashboardCourseCell::makeDeletingViews() {
  m_deletingView = std::make_shared<UIView>(contentView()->bounds());
  m_deletingView->setBackgroundColor(UIColor::whiteColor());
  m_deletingView->setAlpha(0.85);
  m_deletingSpinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_deletingLabel = std::make_shared<UILabel>();
  m_deletingLabel->setText(NSLocalizedString(QStringLiteral("Deleting...")));
  m_deletingLabel->setFont(UIFont::systemFontOfSize(15));
  m_deletingLabel->setTextColor(ED::dashboardColor(0x666666));
  m_deletingLabelContainer = std::make_shared<UIView>(CGRectZero);
  m_deletingLabelContainer->addSubview(m_deletingSpinner);
  m_deletingLabelContainer->addSubview(m_deletingLabel);
  m_deletingView->addSubview(m_deletingLabelContainer);
  m_deletingView->setHidden(!m_isDeleting);
  addSubview(m_deletingView);
}

std::shared_ptr<EDDashboardCellButton> EDDashboardCourseCell::newButtonWithText(const QString &text) {
  auto button = EDDashboardCellButton::make();
  button->setText(text);
  button->setExclusiveTouch(true);
  return button;
}

EDLabelPtr EDDashboardCourseCell::newLabelWithText(const QString &text) {
  auto label = std::make_shared<EDLabel>();
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(EDThemeNotebook::sharedTheme()->keyColor());
  label->setText(text);
  return label;
}

void EDDashboardCourseCell::setColumnWidth(CGFloat width) {
  m_columnWidth = width;
  setNeedsLayout();
}

void EDDashboardCourseCell::setIsFirstCell(bool first) {
  m_isFirstCell = first;
  setNeedsLayout();
}

void EDDashboardCourseCell::setIsDeleting(bool deleting) {
  m_isDeleting = deleting;
  m_deletingView->setHidden(!deleting);
  if (deleting)
    m_deletingSpinner->startAnimating();
  else
    m_deletingSpinner->stopAnimating();
  setNeedsLayout();
}

void EDDashboardCourseCell::setIsLoading(bool loading) {
  m_isLoading = loading;
  m_loadingSpinner->setHidden(!loading);
  m_courseImageView->setAlpha(loading ? 0.5 : 1);
  if (loading)
    m_loadingSpinner->startAnimating();
  else
    m_loadingSpinner->stopAnimating();
  setNeedsLayout();
}

void EDDashboardCourseCell::setCourse(const std::shared_ptr<LMRLiteCourse> &course) {
  m_course = course;
  if (!course) return;
  m_longDescriptionLabel->setText(course->longName());
  m_studentCountButton->setText(QVLocalizedStringFromNumber(course->studentCount()));
  m_studentCountButton->setNotificationCount(course->queueCount().toInt());
  m_postCountButton->setText(QVLocalizedStringFromNumber(course->postsCount()));
  m_materialCountButton->setText(QVLocalizedStringFromNumber(course->materialCount()));
  m_discussionsCountButton->setText(QVLocalizedStringFromNumber(course->discussionCount()));

  QString owner = EDUtil::localizedDisplayNameWithFirstName(course->ownerFirstName(), course->ownerLastName(),
                                                            course->ownerSalutaion());
  if (owner.isNull()) owner = QStringLiteral("");
  const int editors = course->editorCount().toInt();
  if (editors <= 0) {
    m_teacherLabel->setAttributedText(nullptr);
    m_teacherLabel->setText(owner);
  } else {
    // The contributors' count after the owner, in the key colour.
    const QString text = QStringLiteral("%1 +%2").arg(owner, QVLocalizedStringFromNumber(editors));
    auto attributed = std::make_shared<NSMutableAttributedString>(
        text, QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(15))}});
    attributed->addAttribute(NSForegroundColorAttributeName,
                             QVariant::fromValue(EDThemeNotebook::sharedTheme()->keyColor()),
                             NSMakeRange(NSUInteger(owner.size()), NSUInteger(text.size() - owner.size())));
    m_teacherLabel->setAttributedText(attributed);
  }

  QString lastUpdate;
  if (course->isExpired()) {
    m_inSessionLabel->setText(NSLocalizedString(QStringLiteral("Session Ended")));
    m_inSessionLabel->setTextColor(ED::dashboardColor(0x2E2E2E));
  } else if (NSNumber::boolValue(course->inSession())) {
    m_inSessionLabel->setText(NSLocalizedString(QStringLiteral("In-session")));
    m_inSessionLabel->setTextColor(ED::dashboardColor(0x0B7B1B));
  } else {
    m_inSessionLabel->setText(QString());
  }
  if (!m_inSessionLabel->text().isEmpty()) lastUpdate = QStringLiteral(" - ");
  lastUpdate += NSLocalizedString(QStringLiteral("Last update: "));
  if (const auto date = course->lastUpdate()) lastUpdate += EDDashboardCourseCell_lastUpdateFormatter().stringFromDate(*date);
  m_lastUpdateLabel->setText(lastUpdate);
  showCover();
  setNeedsLayout();
}

void EDDashboardCourseCell::showCover() {
  const QString url = m_course->imageUrl();
  if (LMR::isEmptyString(url)) return; // the shelf placeholder of a new or reused row stays
  if (const auto cached = LMRImageUtils::imageForKey(LMRImageUtils::imageCacheKeyForURL(url, kCoverSize))) {
    m_courseImageView->setImage(cached);
    return;
  }
  m_courseImageView->setImage(UIImage::imageNamed(kListCover));
  const std::weak_ptr<EDDashboardCourseCell> weak = std::static_pointer_cast<EDDashboardCourseCell>(shared_from_this());
  const QString forCourse = m_course->id();
  m_imageDownloadOperation = LMRImageUtils::imageForURL(url, kCoverSize, [weak, forCourse](const UIImagePtr &image) {
    if (!image) return;
    platform::runOnMain([weak, forCourse, image] {
      const auto cell = weak.lock();
      // Too late: the row went or shows another course now.
      if (!cell || !cell->m_course || cell->m_course->id() != forCourse) return;
      cell->m_courseImageView->setImage(image);
      cell->setNeedsDisplay();
    });
  });
}

void EDDashboardCourseCell::setEditingAnimated(bool editing, bool animated) {
  UITableViewCell::setEditingAnimated(editing, animated);
  updateDetailButtonEnabledStates();
}

void EDDashboardCourseCell::updateDetailButtonEnabledStates() {
  const bool editing = isEditing();
  m_studentCountButton->setEnabled(!editing && !(m_course && m_course->isPublicCourse()));
  m_postCountButton->setEnabled(!editing);
  m_materialCountButton->setEnabled(!editing);
  m_discussionsCountButton->setEnabled(!editing);
}

void EDDashboardCourseCell::didTapSomething(const std::shared_ptr<UIButton> &sender) {
  const auto delegate = m_delegate.lock();
  if (!delegate) return;
  if (sender == m_postCountButton)
    delegate->didTapPosts(m_course);
  else if (sender == m_materialCountButton)
    delegate->didTapMaterials(m_course);
  else if (sender == m_studentCountButton && m_studentCountButton->isEnabled())
    delegate->didTapStudents(m_course);
  else if (sender == m_discussionsCountButton)
    delegate->didTapDiscussions(m_course);
}

void EDDashboardCourseCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  if (m_imageDownloadOperation) m_imageDownloadOperation->cancel();
  m_imageDownloadOperation.reset();
  for (const EDLabelPtr &label : {m_longDescriptionLabel, m_teacherLabel, m_inSessionLabel, m_lastUpdateLabel}) {
    label->setAttributedText(nullptr);
    label->setText(QString());
  }
  for (const auto &button : {m_studentCountButton, m_postCountButton, m_materialCountButton, m_discussionsCountButton})
    button->setText(QString());
  m_courseImageView->setImage(UIImage::imageNamed(kShelfCover));
  m_isFirstCell = false;
  setIsDeleting(false);
  setIsLoading(false);
}

void EDDashboardCourseCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect content = contentView()->bounds();
  const CGFloat W = content.size.width, H = content.size.height, pixel = ED::onePixelForMainScreen();
  m_topBorder->setHidden(!m_isFirstCell);
  if (m_isFirstCell) m_topBorder->setFrame(CGRectMake(0, 0, W, pixel));
  m_bottomBorder->setFrame(CGRectMake(0, H - pixel, W, pixel));

  CGRect rest = content;
  m_materialCountButton->setFrame(ED::dashboardWholePoints(ED::dashboardCutFromRight(rest, m_columnWidth)));
  m_materialDivider->setFrame(ED::dashboardCutFromRight(rest, pixel));
  m_studentCountButton->setFrame(ED::dashboardWholePoints(ED::dashboardCutFromRight(rest, m_columnWidth)));
  m_studentsDivider->setFrame(ED::dashboardCutFromRight(rest, pixel));
  m_discussionsCountButton->setFrame(ED::dashboardWholePoints(ED::dashboardCutFromRight(rest, m_columnWidth)));
  m_discussionsDivider->setFrame(ED::dashboardCutFromRight(rest, pixel));
  m_postCountButton->setFrame(ED::dashboardWholePoints(ED::dashboardCutFromRight(rest, m_columnWidth)));
  m_postsDivider->setFrame(ED::dashboardCutFromRight(rest, pixel));

  const CGFloat x0 = isEditing() ? 31 : 0;
  if (isSelected()) {
    // The selection's highlight must not hide the dividers.
    const auto separator = EDThemeNotebook::sharedTheme()->dashboardCourseSeperatorColor();
    for (const UIViewPtr &divider : {m_materialDivider, m_postsDivider, m_studentsDivider, m_discussionsDivider})
      divider->setBackgroundColor(separator);
    if (m_isFirstCell) m_topBorder->setBackgroundColor(ED::dashboardColor(0xC8C7CC));
  }
  updateDetailButtonEnabledStates();
  m_descriptionContainerView->setFrame(
      ED::dashboardWholePoints(CGRectMake(x0 + 118, 0, rest.size.width - (x0 + 118), H)));
  const CGRect cover = ED::dashboardWholePoints(CGRectInset(CGRectMake(x0, rest.origin.y, 118, rest.size.height), 17, 14));
  m_courseImageView->setFrame(cover);
  m_loadingSpinner->setFrame(cover);
  layoutDescriptionItemsVertically();

  m_deletingView->setFrame(CGRectMake(0, 0, W, H));
  m_deletingLabel->sizeToFit();
  m_deletingSpinner->sizeToFit();
  const CGSize label = m_deletingLabel->frame().size, spinner = m_deletingSpinner->frame().size;
  const CGFloat width = label.width + spinner.width + 5;
  m_deletingLabelContainer->setFrame(
      ED::dashboardWholePoints(CGRectMake((W - width) / 2, (H - label.height) / 2, width, label.height)));
  m_deletingSpinner->setFrame(CGRectMake(0, (label.height - spinner.height) / 2, spinner.width, spinner.height));
  m_deletingLabel->setFrame(CGRectMake(width - label.width, 0, label.width, label.height));
}

void EDDashboardCourseCell::layoutDescriptionItemsVertically() {
  const CGFloat C = m_descriptionContainerView->bounds().size.width;
  const CGSize offer = CGSizeMake(C - 10, CGFLOAT_MAX);
  CGFloat y = 0, used = 0;
  auto slice = [&](CGFloat height, CGFloat moved) {
    const CGRect r = ED::dashboardWholePoints(CGRectMake(0, y + moved, C, height));
    y += height;
    used += height;
    return r;
  };
  m_longDescriptionLabel->setFrame(slice(m_longDescriptionLabel->sizeThatFits(offer).height, 0));
  y = CGRectGetMaxY(m_longDescriptionLabel->frame());
  m_teacherLabel->setFrame(slice(m_teacherLabel->sizeThatFits(offer).height, 1));
  y = CGRectGetMaxY(m_teacherLabel->frame());
  CGFloat statusHeight = m_inSessionLabel->sizeThatFits(offer).height;
  if (statusHeight < 1 || m_inSessionLabel->text().isEmpty()) statusHeight = m_lastUpdateLabel->sizeThatFits(offer).height;
  const CGRect status = slice(statusHeight, 6);
  m_inSessionLabel->setFrame(status);
  m_lastUpdateLabel->setFrame(status);
  m_inSessionLabel->sizeToFit();
  CGRect fitted = m_inSessionLabel->frame();
  if (fitted.size.width > status.size.width) fitted = status;
  if (m_inSessionLabel->text().isEmpty()) fitted.size.width = 0;
  m_inSessionLabel->setFrame(fitted);
  if (fitted.size.width > 0)
    m_lastUpdateLabel->setFrame(
        CGRectMake(CGRectGetMaxX(fitted), status.origin.y, status.size.width - fitted.size.width, status.size.height));
  CGRect container = m_descriptionContainerView->frame();
  container.size.height = used;
  container.origin.y = std::round(contentView()->bounds().size.height / 2 - used / 2);
  m_descriptionContainerView->setFrame(container);
}
