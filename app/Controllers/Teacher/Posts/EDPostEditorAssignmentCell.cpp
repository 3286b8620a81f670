#include "Controllers/Teacher/Posts/EDPostEditorAssignmentCell.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDContainerView.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIPopoverBackgroundView.h"
#include "UIKit/UIScreen.h"

#include <cmath>

namespace {

constexpr double kEDAssignmentScrollDelay = 0.1;

UIViewPtr EDPostEditorAssignmentCell_hairline() {
  auto line = std::make_shared<UIView>();
  line->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
  return line;
}

NSAttributedStringPtr EDPostEditorAssignmentCell_placeholder(const QString &text) {
  return std::make_shared<NSAttributedString>(
      text, QVariantMap{{NSForegroundColorAttributeName,
                         QVariant::fromValue(EDThemeNotebook::sharedTheme()->cellSeparatorColor())},
                        {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))}});
}

CGFloat EDPostEditorAssignmentCell_pixel(CGFloat value) {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return std::round(value * scale) / scale;
}

} // namespace

bool EDPostEditorAssignmentCell::isCourseInSession() {
  const auto course = LMRQXSession::currentCourse();
  return course && course->isInSession();
}

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDPostEditorAssignmentCell,
                 {"_deleteButton", [](const EDPostEditorAssignmentCell &o) { return o.deleteButton(); }});

EDPostEditorAssignmentCellPtr EDPostEditorAssignmentCell::make(UITableViewCellStyle style,
                                                               const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDPostEditorAssignmentCell>(style, reuseIdentifier);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto &content = cell->contentView();
  cell->m_inSession = isCourseInSession();
  cell->setBackgroundColor(UIColor::clearColor());

  cell->m_backgroundImageView = std::make_shared<UIImageView>(
      ED::roundedCornerRectangleWithColor(UIColor::whiteColor(), kEDFormCornerRadius));
  cell->addSubview(cell->m_backgroundImageView);
  cell->sendSubviewToBack(cell->m_backgroundImageView);

  auto remove = UIButton::buttonWithType(UIButtonTypeCustom);
  remove->setImageForState(UIImage::imageNamed(QStringLiteral("edit_remove")), UIControlStateNormal);
  remove->addTargetActionForControlEvents(cell, QStringLiteral("deleteButtonTapped:"),
                                          &EDPostEditorAssignmentCell::deleteButtonTapped, UIControlEventTouchUpInside);
  content->addSubview(remove);
  cell->m_deleteButton = std::move(remove);

  auto description = EDTeacherFormSheetConstants::newTextFieldWithTitle(
      NSLocalizedString(QStringLiteral("Description")), NSLocalizedString(QStringLiteral("Write a description")), cell);
  description->setFrame(CGRectMake(0, 0, 0, kLineHeight));
  description->leftLabel()->setFont(UIFont::systemFontOfSize(16));
  description->setLabelWidth(150);
  description->setLeftMarginLabel(14);
  description->setLabelColor(theme->postAssignmentTitleColor());
  description->setBorderInsets(UIEdgeInsets{});
  description->setTopBorderHidden(true);
  description->setBottomBorderHidden(true);
  const auto &field = description->rightTextField();
  field->setTextColor(UIColor::blackColor());
  field->setFont(UIFont::systemFontOfSize(16));
  field->setAttributedPlaceholder(
      EDPostEditorAssignmentCell_placeholder(NSLocalizedString(QStringLiteral("Write a description"))));
  field->addTargetActionForControlEvents(cell, QStringLiteral("textFieldDidChange:"),
                                         &EDPostEditorAssignmentCell::textFieldDidChange, UIControlEventEditingChanged);
  content->addSubview(description);
  cell->m_descriptionTextField = std::move(description);

  if (cell->m_inSession) {
    auto due = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Due Date")));
    due->setFrame(CGRectMake(0, 0, 0, kLineHeight));
    due->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    due->setTitleLabelWidth(150);
    due->setTitleLabelLeftMargin(14);
    due->setIsLabelLeftAligned(true);
    due->setTitleColor(theme->postAssignmentTitleColor());
    due->setRightTitleTextColor(UIColor::blackColor());
    due->setRightPlaceholderText(NSLocalizedString(QStringLiteral("Choose date (optional)")));
    due->setRightPlaceholderTextColor(theme->cellSeparatorColor());
    due->setBorderColor(theme->teacherDividerLineColor());
    due->setIsTopBorderHidden(true);
    due->setIsBottomBorderHidden(true);
    due->addTargetActionForControlEvents(cell, QStringLiteral("dueDateButtonTapped:"),
                                         &EDPostEditorAssignmentCell::dueDateButtonTapped, UIControlEventTouchUpInside);
    content->addSubview(due);
    cell->m_dueDateButton = std::move(due);
  }

  auto attach = UIButton::buttonWithType(UIButtonTypeSystem);
  attach->setTitleForState(NSLocalizedString(QStringLiteral("Attach Material")), UIControlStateNormal);
  attach->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  attach->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
  attach->addTargetActionForControlEvents(cell, QStringLiteral("attachMaterialButtonTapped:"),
                                          &EDPostEditorAssignmentCell::attachMaterialButtonTapped,
                                          UIControlEventTouchUpInside);
  content->addSubview(attach);
  cell->m_attachMaterialButton = std::move(attach);

  cell->m_teacherMaterialView = EDTeacherMaterialView::make();
  cell->m_teacherMaterialView->setDelegate(std::static_pointer_cast<EDTeacherMaterialViewDelegate>(cell));
  cell->m_teacherMaterialView->setShowDeleteButton(true);
  cell->m_teacherMaterialView->setShowInfoButton(true);
  cell->m_teacherMaterialView->setHidden(true);
  content->addSubview(cell->m_teacherMaterialView);

  auto details = EDCellButton::buttonWithFrame();
  details->setBackgroundColor(UIColor::clearColor());
  details->setHidden(true);
  details->setIsShowCarrot(false);
  details->setFrame(CGRectMake(0, 0, 0, kLineHeight));
  details->setBorderInsets(UIEdgeInsetsMake(0, 5, 0, 0));
  details->setIsTopBorderHidden(true);
  details->setIsBottomBorderHidden(true);
  details->setHideTitleLabel(true);
  details->setIsLabelLeftAligned(true);
  details->addTargetActionForControlEvents(cell, QStringLiteral("deepLinkDetailsButtonTapped:"),
                                           &EDPostEditorAssignmentCell::deepLinkDetailsButtonTapped,
                                           UIControlEventTouchUpInside);
  content->addSubview(details);
  cell->m_deepLinkDetailsButton = std::move(details);

  for (auto *line : {&cell->m_leftBorder, &cell->m_rightBorder, &cell->m_horizontalBorder1, &cell->m_horizontalBorder2,
                     &cell->m_horizontalBorder3}) {
    *line = EDPostEditorAssignmentCell_hairline();
    content->addSubview(*line);
  }
  cell->m_horizontalBorder2->setHidden(!cell->m_inSession);
  cell->m_horizontalBorder3->setHidden(true);

  const std::weak_ptr<EDPostEditorAssignmentCell> weak = cell;
  NSNotificationCenter::defaultCenter()->addObserver(
      cell.get(),
      [weak](const NSNotification &) {
        if (const auto row = weak.lock()) row->orientationChanged();
      },
      UIDeviceOrientationDidChangeNotification);
  // An overlay call site: the initialiser's work is done above; overlays annotate after it.
  NSOverlayDispatch<void()>(*cell, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [] {});
  return cell;
}

EDPostEditorAssignmentCell::~EDPostEditorAssignmentCell() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

CGFloat EDPostEditorAssignmentCell::heightForActivity(const LMRListActivityPtr &activity) {
  CGFloat height = isCourseInSession() ? 104 : 60;
  if (!activity) return height + kLineHeight;
  height += activity->hasMaterials() ? kMaterialHeight : kLineHeight;
  bool details = activity->showDeepLinkDetails();
  if (!details && activity->hasMaterials() && !activity->startMarker().isEmpty()) {
    // The list is made on each read: keep the material, not a reference into it.
    const LMRMaterialPtr material = activity->materialsList().front();
    const QString medium = material ? LMRMaterial::mediumTypeforMaterialType(material->mediaType()) : QString();
    details = medium == QLatin1String("book") ||
              ((medium == QLatin1String("audio") || medium == QLatin1String("video")) &&
               material->duration().toDouble() > 0);
  }
  return details ? height + kLineHeight : height;
}

void EDPostEditorAssignmentCell::setActivity(const LMRListActivityPtr &activity) {
  m_activity = activity;
  m_descriptionTextField->rightTextField()->setText(activity ? activity->message() : QString());
  showDueDate();
}

void EDPostEditorAssignmentCell::showDueDate() {
  if (!m_dueDateButton) return;
  const auto date = m_activity ? m_activity->dueDate() : std::nullopt;
  m_dueDateButton->setRightTitleText(
      date ? ED::keptDateStringFromDate(*date, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, false) : QString());
}

void EDPostEditorAssignmentCell::setDeepLinkMode(int mode) {
  m_deepLinkMode = mode;
  const bool shown = mode == DeepLinkModeChapter || mode == DeepLinkModeTimes;
  m_deepLinkDetailsButton->setHidden(!shown);
  m_horizontalBorder3->setHidden(!shown);
  if (shown)
    m_deepLinkDetailsButton->setRightTitleTextColor(mode == DeepLinkModeChapter ? EDThemeNotebook::sharedTheme()->keyColor()
                                                                                : UIColor::blackColor());
  setNeedsLayout();
}

void EDPostEditorAssignmentCell::setReordering(bool reordering) {
  m_reordering = reordering;
  // The card is its picture: a square one while the row is dragged.
  m_backgroundImageView->setImage(
      ED::roundedCornerRectangleWithColor(UIColor::whiteColor(), reordering ? 0 : kEDFormCornerRadius));
  setNeedsLayout();
}

bool EDPostEditorAssignmentCell::resignFirstResponder() {
  if (m_descriptionTextField->rightTextField()->isEditing()) return m_descriptionTextField->resignFirstResponder();
  return UITableViewCell::resignFirstResponder();
}

void EDPostEditorAssignmentCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect bounds = this->bounds();
  const CGFloat width = bounds.size.width - 88;
  const CGFloat height = bounds.size.height - 16;
  const CGFloat pixel = 1 / UIScreen::mainScreen()->scale();
  const CGFloat materialTop = m_inSession ? 96 : 52;

  m_backgroundImageView->setFrame(m_reordering ? bounds : CGRectMake(0, kCardInset, bounds.size.width, height));
  m_deleteButton->setFrame(CGRectMake(std::round(10.5), std::round(CGRectGetMidY(bounds) - 11.5), 23, 23));
  if (m_descriptionWrapper) {
    m_descriptionWrapper->setFrame(CGRectMake(44, kCardInset, width, kLineHeight));
    m_descriptionTextField->setFrame(CGRectMake(0, 0, width, kLineHeight));
  } else {
    m_descriptionTextField->setFrame(CGRectMake(44, kCardInset, width, kLineHeight));
  }
  if (m_dueDateButton) m_dueDateButton->setFrame(CGRectMake(44, 52, width, kLineHeight));

  const bool hasMaterial = !m_teacherMaterialView->title().isEmpty();
  m_attachMaterialButton->setHidden(hasMaterial);
  m_teacherMaterialView->setHidden(!hasMaterial);
  if (!hasMaterial) {
    m_attachMaterialButton->sizeToFit();
    m_attachMaterialButton->setFrame(
        CGRectMake(58, materialTop, m_attachMaterialButton->frame().size.width, kLineHeight));
  }
  m_teacherMaterialView->setFrame(CGRectMake(44, materialTop, width, kMaterialHeight));
  const CGFloat materialBottom = CGRectGetMaxY(m_teacherMaterialView->frame());
  m_deepLinkDetailsButton->setFrame(
      CGRectMake(95, std::round(materialBottom), std::round(width - 51), kLineHeight));

  using Px = CGFloat (*)(CGFloat);
  const Px px = EDPostEditorAssignmentCell_pixel;
  m_leftBorder->setFrame(CGRectMake(px(44), px(kCardInset), pixel, height));
  m_rightBorder->setFrame(CGRectMake(px(width + 44), px(kCardInset), pixel, height));
  m_horizontalBorder1->setFrame(CGRectMake(px(44), px(52), width, pixel));
  if (m_dueDateButton)
    m_horizontalBorder2->setFrame(CGRectMake(px(44), px(CGRectGetMaxY(m_dueDateButton->frame())), width, pixel));
  m_horizontalBorder3->setFrame(CGRectMake(px(95), px(materialBottom), width - 51, pixel));
}

void EDPostEditorAssignmentCell::deleteButtonTapped(const UIActionTargetPtr &) {
  if (const auto editor = delegate()) editor->postEditorAssignmentCellDidTapDelete(this);
}

void EDPostEditorAssignmentCell::attachMaterialButtonTapped(const UIActionTargetPtr &) {
  if (const auto editor = delegate()) {
    editor->resignFirstResponders();
    editor->postEditorAssignmentCellDidTapAttachMaterial(this, m_attachMaterialButton);
  }
}

void EDPostEditorAssignmentCell::deepLinkDetailsButtonTapped(const UIActionTargetPtr &) {
  CGRect rect = m_deepLinkDetailsButton->frame();
  rect.size.width = 100;
  if (const auto editor = delegate())
    editor->postEditorAssignmentCellDidTapDeepLinkDetailsButtonRectInView(this, rect, contentView());
}

void EDPostEditorAssignmentCell::textFieldDidChange(const UIActionTargetPtr &) {
  if (m_activity) m_activity->setMessage(m_descriptionTextField->rightTextField()->text());
  if (const auto editor = delegate()) editor->validate();
}

void EDPostEditorAssignmentCell::scrollIntoViewSoon() {
  const std::weak_ptr<EDPostEditorAssignmentCell> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kEDAssignmentScrollDelay * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   const auto row = weak.lock();
                   if (!row) return;
                   if (const auto editor = row->delegate())
                     editor->scrollRectToVisibleInViewVerticalPadding(row->contentView()->frame(), row, 5);
                 });
}

// The line moves into a scroll view of its own while edited, so the system's scrolling of the
// field into view moves the wrapper, not the row.
void EDPostEditorAssignmentCell::textFieldDidBeginEditing(const UITextFieldPtr &) {
  if (!m_descriptionWrapper) {
    const CGRect frame = m_descriptionTextField->frame();
    m_descriptionWrapper = std::make_shared<UIScrollView>(frame);
    contentView()->addSubview(m_descriptionWrapper);
    contentView()->bringSubviewToFront(m_leftBorder);
    m_descriptionWrapper->addSubview(m_descriptionTextField);
    m_descriptionTextField->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
  }
  scrollIntoViewSoon();
}

void EDPostEditorAssignmentCell::textFieldDidEndEditing(const UITextFieldPtr &) {
  if (!m_descriptionWrapper) return;
  const auto wrapper = std::move(m_descriptionWrapper);
  contentView()->addSubview(m_descriptionTextField);
  m_descriptionTextField->setFrame(wrapper->UIView::frame());
  contentView()->bringSubviewToFront(m_leftBorder);
  wrapper->removeFromSuperview();
}

bool EDPostEditorAssignmentCell::textFieldShouldReturn(const UITextFieldPtr &textField) {
  textField->resignFirstResponder();
  return true;
}

void EDPostEditorAssignmentCell::dueDateButtonTapped(const UIActionTargetPtr &) {
  if (const auto editor = delegate()) editor->resignFirstResponders();
  auto picker = std::make_shared<EDDateTimePickerViewController>(EDDateTimePickerViewController::ModeDate);
  picker->setDelegate(std::static_pointer_cast<EDDateTimePickerViewControllerDelegate>(me()));
  picker->setTitle(NSLocalizedString(QStringLiteral("Due Date")));
  const auto due = m_activity ? m_activity->dueDate() : std::nullopt;
  picker->setShowDeleteButton(due.has_value());
  picker->setDate(due ? *due : NSDate::date());
  m_dueDatePickerViewController = picker;
  const auto popover = picker->popover();
  popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  const auto label = m_dueDateButton->rightLabel();
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      label->frame(), m_dueDateButton, UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, true);
}

void EDPostEditorAssignmentCell::dateTimePickerViewControllerDidSelectDate(const EDDateTimePickerViewControllerPtr &,
                                                                           const std::optional<NSDate> &date) {
  if (m_activity) m_activity->setDueDate(date);
  showDueDate();
}

void EDPostEditorAssignmentCell::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) {
  m_dueDatePickerViewController.reset();
}

void EDPostEditorAssignmentCell::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &, CGRect *rect,
                                                                   UIViewPtr *view) {
  if (!m_dueDateButton) return;
  *rect = m_dueDateButton->rightLabel()->frame();
  *view = m_dueDateButton;
}

void EDPostEditorAssignmentCell::orientationChanged() {
  if (m_descriptionTextField->rightTextField()->isEditing()) {
    scrollIntoViewSoon();
    return;
  }
  const auto picker = m_dueDatePickerViewController;
  if (picker && picker->popover()->isPopoverVisible())
    if (const auto editor = delegate())
      editor->scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(contentView()->frame(), me(), 5, false);
}

void EDPostEditorAssignmentCell::teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *) {
  if (const auto editor = delegate()) editor->postEditorAssignmentCellDidTapMaterial(this);
}

void EDPostEditorAssignmentCell::teacherMaterialViewDidTapDelete(EDTeacherMaterialView *, const UIButtonPtr &) {
  if (const auto editor = delegate()) editor->postEditorAssignmentCellDidTapDeleteMaterial(this);
}

void EDPostEditorAssignmentCell::teacherMaterialViewDidTapInfo(EDTeacherMaterialView *, const UIButtonPtr &button) {
  if (const auto editor = delegate()) editor->postEditorAssignmentCellDidTapInfoInView(this, button, m_teacherMaterialView);
}

void EDPostEditorAssignmentCell::teacherMaterialViewDidTapDeepLink(EDTeacherMaterialView *, const UIButtonPtr &button) {
  if (const auto editor = delegate())
    editor->postEditorAssignmentCellDidTapDeepLinkInView(this, button, m_teacherMaterialView);
}
