/*
 * Draws one assignment as a single-line row that can expand to show more of its message and a
 * panel for the attached material. setData() stores an object ID or the object itself, and later
 * steps go back through assignment(), so values may differ from one call to the next.
 * heightWithBoundingWidth() and layoutSubviews() compute the same geometry separately from shared
 * metric functions and must be changed together, or text and panel no longer fit the row. A tap on
 * the row goes to the delegate, which decides whether to expand; setters that affect the height
 * clear the cached one.
 */
#include "EDAssignmentWidget.h"

#include "Controllers/Posts/EDAssignmentWidgetDetail.h"

#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITapGestureRecognizer.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>
#include <limits>

// Read by the accessibility overlays.
NS_READABLE_KEYS(
    EDAssignmentWidget,
    {"_checkButton", [](const EDAssignmentWidget &o) { return const_cast<EDAssignmentWidget &>(o).checkButton(); }},
    {"_titleLabel", [](const EDAssignmentWidget &o) { return const_cast<EDAssignmentWidget &>(o).titleLabel(); }},
    {"_dateLabel", [](const EDAssignmentWidget &o) { return const_cast<EDAssignmentWidget &>(o).dateLabel(); }},
    {"_accessoryView", [](const EDAssignmentWidget &o) { return o.accessoryView(); }},
    {"_hasAccessoryView", [](const EDAssignmentWidget &o) { return o.hasAccessoryView(); }},
    {"isPostDetail", [](const EDAssignmentWidget &o) { return o.isPostDetail(); }},
    {"shouldLimitAssignmentTitleHeight",
     [](const EDAssignmentWidget &o) { return o.shouldLimitAssignmentTitleHeight(); }},
    {"assignment", [](const EDAssignmentWidget &o) { return o.assignment(); }},
    {"detailWidget", [](const EDAssignmentWidget &o) { return o.detailWidget(); }},
    {"isExpanded", [](const EDAssignmentWidget &o) { return o.isExpanded(); }},
    {"supportsExpandGesture",
     [](const EDAssignmentWidget &o) { return const_cast<EDAssignmentWidget &>(o).supportsExpandGesture(); }});

namespace {
// The recognizers carry these names as their action, and performActionWithSenderForEvent()
// compares against them to pick the handler.
const QString EDAssignmentWidget_expandTapped = QStringLiteral("widgetExpandTapped:");
const QString EDAssignmentWidget_detailTapped = QStringLiteral("widgetDetailTapped:");
constexpr CGFloat EDAssignmentWidget_checkboxSize = 23;
constexpr CGFloat EDAssignmentWidget_glyphSize = 22;
constexpr CGFloat EDAssignmentWidget_detailHeight = 88;
// Caps the due text on the pad, where it shares a line with the title. The title's inset and the
// label's frame both apply the cap, so the space reserved matches the space used.
constexpr CGFloat EDAssignmentWidget_dueTextCap = 240;

bool pad() { return QVDeviceIsPadIdiom(); }

const UIFontPtr &titleFont() {
  static const UIFontPtr font = UIFont::boldSystemFontOfSize(15);
  return font;
}

// Built once and shared by every widget: lists ask for many heights.
const QVariantMap &titleAttributes() {
  static const QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(titleFont())},
                                      {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blackColor())}};
  return attributes;
}

const QVariantMap &placeholderAttributes() {
  static const QVariantMap attributes{
      {NSFontAttributeName, QVariant::fromValue(UIFont::italicSystemFontOfSize(15))},
      {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(128 / 255.0, 1))}};
  return attributes;
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// Nullopt stands for both a missing assignment and one without a specified due time; measuring and
// layout then leave out the date.
std::optional<NSDate> specifiedDueTime(const EDAssignmentDataSourcePtr &assignment) {
  if (!assignment || !assignment->hasSpecifiedDueTime()) return std::nullopt;
  return assignment->dueTime();
}
} // namespace

// Create widgets here and not with a bare make_shared: finishInit() hands out shared pointers to
// the widget, which is impossible while the constructor is still running.
EDAssignmentWidgetPtr EDAssignmentWidget::widgetWithFrame(const CGRect &frame) {
  auto widget = std::make_shared<EDAssignmentWidget>(frame);
  widget->finishInit();
  return widget;
}

EDAssignmentWidget::EDAssignmentWidget(const CGRect &frame) : UIView(frame), m_hasAccessoryView(pad()) {}

EDAssignmentWidget::~EDAssignmentWidget() {
  // The centre knows the observer by its raw address, so the registration must end before the
  // memory goes. The recognizers are shared objects and could outlive the widget, hence the
  // cleared delegates.
  if (m_observingSaves) NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_expandRecognizer) m_expandRecognizer->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>());
  if (m_detailRecognizer) m_detailRecognizer->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>());
}

std::shared_ptr<EDAssignmentWidget> EDAssignmentWidget::selfPtr() {
  return std::static_pointer_cast<EDAssignmentWidget>(shared_from_this());
}

void EDAssignmentWidget::finishInit() {
  contentView();
  topBorder();
  m_expandRecognizer = std::make_shared<UITapGestureRecognizer>(selfPtr(), EDAssignmentWidget_expandTapped);
  m_expandRecognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(selfPtr()));
  addGestureRecognizer(m_expandRecognizer);
  setClipsToBounds(true);
  setExclusiveTouch(true);
}

// Metrics.

CGFloat EDAssignmentWidget::checkboxLeftWithIsPostDetail(bool isPostDetail) {
  if (pad()) return 10;
  return isPostDetail ? 15 : 30;
}

CGFloat EDAssignmentWidget::checkboxTop() { return pad() ? 11 : 13; }

CGFloat EDAssignmentWidget::titleLeftGuideWithIsPostDetail(bool isPostDetail) {
  // Checkbox, then a gap of 16: a phone row gives 30 + 23 + 16 = 69, a phone post detail 15 + 23 +
  // 16 = 54, the pad 10 + 23 + 16 = 49.
  return checkboxLeftWithIsPostDetail(isPostDetail) + EDAssignmentWidget_checkboxSize + 16;
}

CGFloat EDAssignmentWidget::materialGlyphRightInsetIncludingChevron(bool chevron) {
  // The chevron is 44 wide and ends 9 points from the edge, which takes 53: on the phone the glyph
  // stops exactly where the chevron starts, on the pad 5 points earlier.
  if (chevron) return pad() ? 58 : 53;
  return pad() ? 20 : 14;
}

QString EDAssignmentWidget::dueStringWithDate(const NSDate &date) {
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Due %@")), QV::mediumDateStringFromDate(date));
}

CGFloat EDAssignmentWidget::titleRightInsetIncludingChevron(bool chevron, const std::optional<NSDate> &dueDate,
                                                            bool isPostDetail) {
  // A post detail hides the glyph and so keeps just a margin; a row reserves the glyph's 22 points
  // as well. A phone row without a chevron ends up with 14 + 22 + 16 = 52.
  CGFloat inset = isPostDetail ? (pad() ? 30 : 15) : materialGlyphRightInsetIncludingChevron(chevron) + 22;
  // On the pad the due text stands to the right of the title and takes width from it; on the phone
  // it has its own line below. A pad row with a chevron and a due text 100 wide gives 58 + 22 +
  // 100 + 15 + 16 = 211.
  if (pad() && dueDate) {
    const QVariantMap attributes{
        {NSFontAttributeName, QVariant::fromValue(EDThemeNotebook::sharedTheme()->postAssignmentTitleFont())}};
    const CGFloat width = std::floor(sizeWithAttributes(dueStringWithDate(*dueDate), attributes).width);
    inset += std::min(width, EDAssignmentWidget_dueTextCap) + 15;
  }
  return inset + 16;
}

CGFloat EDAssignmentWidget::detailWidgetTopGuide(CGFloat titleBottom, CGFloat dateBottom, bool hasDueDate,
                                                 bool isPostDetail) {
  // The panel follows the text but does not rise above a minimum that leaves room for the checkbox
  // and the pointer. In a phone row without a due date, a title ending at 36 gives 36 + 8 = 44, so
  // the minimum of 13 + 34 = 47 wins; a date ending at 81 gives 89. The pad ignores the date's
  // bottom, since the date stands beside the title.
  const CGFloat floor = isPostDetail ? (pad() ? 34 : 36) : checkboxTop() + 34;
  CGFloat candidate = pad() ? titleBottom + 4 : (hasDueDate ? dateBottom : titleBottom);
  if (!isPostDetail) candidate += 8;
  return std::max(floor, candidate);
}

NSInteger EDAssignmentWidget::numberOfLinesIfExpanded(bool expanded, bool limited) {
  if (!expanded) return 1;
  // Zero means no limit, both for the label and for measuredTitleHeight().
  return limited ? 3 : 0;
}

NSAttributedStringPtr EDAssignmentWidget::attributedTitleStringWithString(const QString &string) {
  // Text made up of white space alone counts as blank too. Measuring and display both come through
  // here, so the placeholder is also what gets measured.
  if (isBlank(string))
    return std::make_shared<NSAttributedString>(NSLocalizedString(QStringLiteral("No description")),
                                                placeholderAttributes());
  return std::make_shared<NSAttributedString>(string, titleAttributes());
}

CGFloat EDAssignmentWidget::measuredTitleHeight(const NSAttributedStringPtr &title, CGFloat width, NSInteger lines) {
  const CGFloat maxHeight =
      lines == 0 ? std::numeric_limits<CGFloat>::max() : CGFloat(lines) * titleFont()->lineHeight();
  // Insets can exceed a narrow view and make the width negative; it is raised to 1 before
  // measuring.
  const CGRect rect =
      boundingRectWithSize(*title, CGSizeMake(std::max<CGFloat>(width, 1), maxHeight), NSStringDrawingUsesLineFragmentOrigin);
  return std::ceil(std::min(rect.size.height, maxHeight) + 3);
}

CGFloat EDAssignmentWidget::heightWithBoundingWidth(CGFloat width, const EDAssignmentDataSourcePtr &assignment,
                                                    bool expanded, bool limitNumberOfLines, bool hasChevron,
                                                    bool isPostDetail) {
  const bool isPad = pad();
  // A width below 1 means that there is nothing to measure against yet, so even an expanded widget
  // answers the collapsed height. cachedHeight() would go on returning that value, which is why
  // the cache must be cleared once the real width is known.
  if (!expanded || width < 1) return isPad ? 44 : 48;
  const auto due = specifiedDueTime(assignment);
  const CGFloat titleLeft = titleLeftGuideWithIsPostDetail(isPostDetail);
  const CGFloat rightInset = titleRightInsetIncludingChevron(hasChevron, due, isPostDetail);
  const auto title = attributedTitleStringWithString(assignment ? assignment->message() : QString());
  // layoutSubviews() measures with the same 5 extra points. Both need the same width, or the text
  // may wrap differently and the row no longer fits its title.
  const CGFloat T = measuredTitleHeight(title, width - rightInset - titleLeft + 5,
                                        numberOfLinesIfExpanded(expanded, limitNumberOfLines));
  CGFloat titleBottom = 0, dateBottom = 0;
  if (isPad) {
    titleBottom = T + 13;
  } else {
    titleBottom = due ? T + 7 : T + 15;
    if (due)
      dateBottom = titleBottom + 1 + std::ceil(EDThemeNotebook::sharedTheme()->postAssignmentTitleFont()->lineHeight());
  }
  CGFloat height = (!isPad && due) ? dateBottom : titleBottom;
  if (assignment && assignment->hasMaterial())
    height = detailWidgetTopGuide(titleBottom, dateBottom, due.has_value(), isPostDetail) + EDAssignmentWidget_detailHeight;
  return height + 8;
}

// Subviews.

UIButtonPtr EDAssignmentWidget::checkboxButton() {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  // Template images take their colour from the button's tint, which setData() changes for teacher
  // mode.
  const auto image = [](const char *name) {
    const auto picture = UIImage::imageNamed(QString::fromLatin1(name));
    return picture ? picture->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
  };
  button->setImageForState(image("checkbox_off"), UIControlStateNormal);
  button->setImageForState(image("checkbox_on"), UIControlStateSelected);
  button->setAdjustsImageWhenHighlighted(false);
  button->setFrame(CGRectMake(0, 0, EDAssignmentWidget_checkboxSize, EDAssignmentWidget_checkboxSize));
  return button;
}

const UIViewPtr &EDAssignmentWidget::contentView() {
  if (!m_contentView) {
    m_contentView = std::make_shared<UIView>(bounds());
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_contentView->setClipsToBounds(false);
    addSubview(m_contentView);
  }
  return m_contentView;
}

const UIButtonPtr &EDAssignmentWidget::checkButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("checkButton"), [&]() -> UIButtonPtr {
    if (!m_checkButton) {
      m_checkButton = checkboxButton();
      // Top and size are settled here; layoutSubviews() afterwards corrects just the left edge,
      // which depends on the post detail mode.
      m_checkButton->setFrame(CGRectMake(checkboxLeftWithIsPostDetail(m_isPostDetail), checkboxTop(),
                                         EDAssignmentWidget_checkboxSize, EDAssignmentWidget_checkboxSize));
      m_checkButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("checkboxButtonWasChecked:"),
                                                     &EDAssignmentWidget::checkboxButtonWasChecked,
                                                     UIControlEventTouchUpInside);
      contentView()->addSubview(m_checkButton);
    }
    return m_checkButton;
  });
  // The function returns a reference, so it has to name the member; the pointer that the dispatch
  // yields is a temporary.
  return m_checkButton;
}

const EDHighlightLabelPtr &EDAssignmentWidget::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<EDHighlightLabel>();
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    // The label spaces its lines by its own font: the title's, so that the lines fit the measure.
    m_titleLabel->setFont(titleFont());
    m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    contentView()->addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const UILabelPtr &EDAssignmentWidget::dateLabel() {
  if (!m_dateLabel) {
    const auto theme = EDThemeNotebook::sharedTheme();
    m_dateLabel = std::make_shared<UILabel>();
    m_dateLabel->setFont(theme->postAssignmentTitleFont());
    m_dateLabel->setTextColor(theme->postAssignmentTitleColor());
    m_dateLabel->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(m_dateLabel);
  }
  return m_dateLabel;
}

const UIImageViewPtr &EDAssignmentWidget::materialImage() {
  if (!m_materialImage) {
    m_materialImage = std::make_shared<UIImageView>(
        CGRectMake(0, checkboxTop(), EDAssignmentWidget_glyphSize, EDAssignmentWidget_glyphSize));
    contentView()->addSubview(m_materialImage);
  }
  return m_materialImage;
}

const UIViewPtr &EDAssignmentWidget::topBorder() {
  if (!m_topBorder) {
    m_topBorder = std::make_shared<UIView>();
    m_topBorder->setBackgroundColor(UIColor::colorWithRed(0xD4 / 255.0, 0xD4 / 255.0, 0xD4 / 255.0, 1));
    // A border made late picks up the flag that was set before it existed.
    m_topBorder->setHidden(!m_shouldShowTopBorder);
    addSubview(m_topBorder);
  }
  return m_topBorder;
}

const EDTriangleViewPtr &EDAssignmentWidget::triangleView() {
  if (!m_triangleView) {
    m_triangleView = EDTriangleView::viewWithFrame(CGRectMake(0, 0, 22, 11));
    // setTriangleHidden() may have been called before there was a triangle; the stored flag
    // carries that choice over.
    m_triangleView->setHidden(m_triangleHidden);
    contentView()->addSubview(m_triangleView);
  }
  return m_triangleView;
}

// State.

EDAssignmentDataSourcePtr EDAssignmentWidget::assignment() const {
  // With an ID the lookup runs on each call, and the row may have been deleted since the last one.
  // Keep the result in a local for the length of one step and test it for null.
  if (m_assignmentObjectID) return EDAssignmentCellData::assignmentWithObjectID(m_assignmentObjectID);
  return m_assignmentDataSource;
}

void EDAssignmentWidget::setData(const EDAssignmentCellDataPtr &data) {
  m_teacherMode = data && data->teacherMode();
  // At most one of the two is set: the ID for a local assignment, the object for a teacher's. Null
  // data clears both, and assignment() then answers null.
  m_assignmentObjectID = data && !m_teacherMode ? data->assignmentObjectID() : nullptr;
  m_assignmentDataSource = data && m_teacherMode ? data->assignmentDataSource() : nullptr;
  clearCachedHeight();
  const auto current = assignment();
  titleLabel()->setAttributedText(attributedTitleStringWithString(current ? current->message() : QString()));
  if (data && data->mediumTypeIcon()) materialImage()->setImage(data->mediumTypeIcon());
  const auto &check = checkButton();
  if (m_teacherMode) {
    // The teacher's box is for display: it stays unticked and takes no taps.
    check->setUserInteractionEnabled(false);
    check->setSelected(false);
    check->setTintColor(EDThemeNotebook::sharedTheme()->assignmentMaterialBackgroundColor());
  } else {
    check->setUserInteractionEnabled(true);
    // Without a tint of its own the button inherits its superview's, which undoes the teacher
    // colour on a reused widget.
    check->setTintColor(nullptr);
    check->setSelected(current && current->isCompleted());
  }
  // The date label is built when there is a due time to show. Otherwise an existing label is
  // merely emptied, and layout hides a label without text.
  if (const auto due = specifiedDueTime(current)) {
    const QString text = dueStringWithDate(*due);
    if (!text.isNull()) dateLabel()->setText(text);
    checkForOverdue();
  } else if (m_dateLabel) {
    m_dateLabel->setText(QString());
  }
  // Kept for a panel that setExpanded() may build later; a panel that already exists gets the data
  // right away.
  m_data = data;
  if (m_detailWidget) m_detailWidget->setData(data);
  setNeedsLayout();
}

CGFloat EDAssignmentWidget::cachedHeight() {
  // Zero marks a height not yet measured. It cannot be a real result, because even an expanded row
  // adds fixed padding. The measure uses the current bounds, so set the width first and clear the
  // cache after changing it.
  if (m_cachedHeight == 0)
    m_cachedHeight = heightWithBoundingWidth(bounds().size.width, assignment(), m_expanded,
                                             m_shouldLimitAssignmentTitleHeight, hasChevron(), m_isPostDetail);
  return m_cachedHeight;
}

bool EDAssignmentWidget::shouldShowWidget() const {
  const auto current = assignment();
  return m_expanded && current && current->hasMaterial();
}

CGFloat EDAssignmentWidget::titleWidth() {
  const auto current = assignment();
  return bounds().size.width -
         titleRightInsetIncludingChevron(hasChevron(), specifiedDueTime(current), m_isPostDetail) -
         titleLeftGuideWithIsPostDetail(m_isPostDetail);
}

bool EDAssignmentWidget::supportsExpandGesture() {
  const auto current = assignment();
  // Expanding is allowed when it would reveal something: a material, or a title that needs more
  // than one line. The material is tested first because it spares the text measurement.
  if (current && current->hasMaterial()) return true;
  QString message = current ? current->message() : QString();
  if (message.isEmpty()) message = QStringLiteral("Placeholder");
  // Not yet laid out: the width the next layout gives the title.
  const CGFloat width = m_titleLabel && m_titleLabel->frame().size.width > 0 ? m_titleLabel->frame().size.width
                                                                               : titleWidth();
  const CGRect rect = boundingRectWithSize(message, CGSizeMake(std::max<CGFloat>(width, 1), std::numeric_limits<CGFloat>::max()),
                                           NSStringDrawingUsesLineFragmentOrigin, titleAttributes());
  // The half point absorbs rounding in the measure. With a line height of 18, one line of 18 stays
  // below 18.5 and two lines of 36 pass.
  return rect.size.height > titleFont()->lineHeight() + 0.5;
}

bool EDAssignmentWidget::materialCellNeedsInsets() const { return pad() && !m_isPostDetail && m_hasAccessoryView; }

void EDAssignmentWidget::checkForOverdue() {
  const auto theme = EDThemeNotebook::sharedTheme();
  // Builds the label if there is none. A tick on an assignment without a due time gets here too,
  // and layout keeps the empty label hidden.
  const auto &label = dateLabel();
  label->setFont(theme->postAssignmentTitleFont());
  const auto current = assignment();
  label->setTextColor(current && current->isOverdue() ? UIColor::colorWithRed(1, 0, 0, 1)
                                                      : theme->postAssignmentTitleColor());
  setNeedsLayout();
}

void EDAssignmentWidget::setSelected(bool selected) {
  // The press shows on the accessory alone; without one this does nothing.
  if (m_accessoryView) m_accessoryView->setHighlighted(selected);
}

void EDAssignmentWidget::setExpanded(bool expanded) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setExpanded:"), [&] {
    if (expanded == m_expanded) return;
    // An expansion that would reveal nothing is refused silently, so callers must read
    // isExpanded() back, as toggle() does. Collapsing is not refused.
    if (expanded && !supportsExpandGesture()) return;
    m_expanded = expanded;
    clearCachedHeight();
    if (expanded) {
      // Saves matter while the panel can be seen, so the observer lives from expanding to
      // collapsing.
      observeSaves(true);
      // Panel and recognizer are built once, at the first expansion. Collapsing leaves them in
      // place, and layout hides the panel.
      if (!m_detailWidget) {
        m_detailWidget = EDAssignmentWidgetDetail::detailWithFrame(CGRectZero);
        m_detailWidget->setClipsToBounds(false);
        contentView()->addSubview(m_detailWidget);
        m_detailRecognizer = std::make_shared<UITapGestureRecognizer>(selfPtr(), EDAssignmentWidget_detailTapped);
        m_detailRecognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(selfPtr()));
        m_detailWidget->addGestureRecognizer(m_detailRecognizer);
        // A tap in the panel runs only the material's action.
        m_expandRecognizer->requireGestureRecognizerToFail(m_detailRecognizer);
        m_detailWidget->setData(m_data);
      }
    } else {
      observeSaves(false);
    }
    setNeedsLayout();
  });
}

void EDAssignmentWidget::observeSaves(bool observe) {
  auto center = NSNotificationCenter::defaultCenter();
  // Removing the old registration first means that repeated calls with true still leave a single
  // observer.
  if (m_observingSaves) center->removeObserver(this, NSManagedObjectContextDidSaveNotification);
  m_observingSaves = observe;
  if (!observe) return;
  // A strong pointer in the centre's block would keep the widget alive for as long as it is
  // registered.
  const std::weak_ptr<EDAssignmentWidget> weak = selfPtr();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        // Saves come from any thread; the panel is refreshed later on the main thread (download
        // states and progress of the shown material).
        dispatch_async(dispatch_get_main_queue(), [weak] {
          // Between the save and this block the widget may have been destroyed or collapsed, so
          // both are checked again on the main thread.
          const auto self = weak.lock();
          if (self && self->m_detailWidget && self->m_expanded) self->m_detailWidget->setData(self->m_data);
        });
      },
      NSManagedObjectContextDidSaveNotification);
}

void EDAssignmentWidget::setIsPostDetail(bool isPostDetail) {
  // Entering the mode turns off the accessory and the line limit before expanding, and
  // setExpanded() can still refuse a one-line title without a material. Leaving the mode collapses
  // the widget but does not turn the two flags back on, so a caller that needs them sets them
  // again.
  if (isPostDetail == m_isPostDetail) return;
  m_isPostDetail = isPostDetail;
  if (isPostDetail) {
    m_hasAccessoryView = false;
    m_shouldLimitAssignmentTitleHeight = false;
  }
  clearCachedHeight();
  // A post detail shows its assignments expanded.
  setExpanded(isPostDetail);
  setNeedsLayout();
}

void EDAssignmentWidget::setHasAccessoryView(bool has) {
  m_hasAccessoryView = has;
  clearCachedHeight();
  setNeedsLayout();
}

void EDAssignmentWidget::setAccessoryView(const UIControlPtr &view) {
  // Setting the same view again keeps its place among the subviews and the cached height.
  if (view == m_accessoryView) return;
  if (m_accessoryView) m_accessoryView->removeFromSuperview();
  m_accessoryView = view;
  if (view) contentView()->addSubview(view);
  clearCachedHeight();
  setNeedsLayout();
}

void EDAssignmentWidget::setShouldShowTopBorder(bool show) {
  m_shouldShowTopBorder = show;
  topBorder()->setHidden(!show);
  setNeedsLayout();
}

void EDAssignmentWidget::setShouldLimitAssignmentTitleHeight(bool limit) {
  m_shouldLimitAssignmentTitleHeight = limit;
  clearCachedHeight();
  setNeedsLayout();
}

void EDAssignmentWidget::setTriangleHidden(bool hidden) {
  // The flag is stored even without a triangle. It is not the last word: layout also hides the
  // triangle in a post detail and while no panel shows.
  m_triangleHidden = hidden;
  if (m_triangleView) m_triangleView->setHidden(hidden);
}

void EDAssignmentWidget::prepareForReuse() {
  // Collapsing comes first, as it ends the observation of saves and clears the height. The views
  // removed below are rebuilt by their accessors when next needed, while the panel stays for the
  // next expansion.
  setExpanded(false);
  if (m_dateLabel) m_dateLabel->removeFromSuperview();
  m_dateLabel.reset();
  if (m_materialImage) m_materialImage->setImage(nullptr);
  m_data.reset();
  if (m_topBorder) m_topBorder->removeFromSuperview();
  m_topBorder.reset();
  if (m_triangleView) m_triangleView->removeFromSuperview();
  m_triangleView.reset();
}

// Layout.

void EDAssignmentWidget::layoutSubviews() {
  UIView::layoutSubviews();
  const bool isPad = pad();
  const CGFloat W = contentView()->bounds().size.width;
  const auto current = assignment();
  const auto due = specifiedDueTime(current);

  // Null until the first expansion; layout positions the panel but does not build it.
  const auto detail = m_detailWidget;
  if (detail && !m_teacherMode) {
    if (const auto cell = detail->studentMaterialCell()) {
      cell->setHideCustomSeparator(true);
      cell->setIsAssignmentView(true);
    }
  }

  const CGFloat checkboxLeft = checkboxLeftWithIsPostDetail(m_isPostDetail);
  const auto &check = checkButton();
  CGRect checkFrame = check->frame();
  checkFrame.origin.x = checkboxLeft;
  check->setFrame(checkFrame);

  if (m_shouldShowTopBorder) {
    const auto &border = topBorder();
    border->setHidden(false);
    border->setFrame(CGRectMake(checkboxLeft, 0, bounds().size.width - checkboxLeft, EDUtil::onePixel()));
  } else if (m_topBorder) {
    m_topBorder->setHidden(true);
  }

  const bool chevron = hasChevron();
  if (m_accessoryView) {
    m_accessoryView->setHidden(!m_hasAccessoryView);
    // With W = 768 the chevron starts at 768 - 9 - 44 = 715 and ends 9 points before the edge.
    if (chevron) m_accessoryView->setFrame(CGRectMake(W - 9 - 44, 0, 44, 44));
  }

  const CGFloat glyphInset = materialGlyphRightInsetIncludingChevron(chevron);
  CGFloat dateReserve = 0;
  if (m_isPostDetail) {
    if (m_materialImage) m_materialImage->setHidden(true);
    dateReserve = isPad ? 30 : 15;
  } else {
    if (m_materialImage && m_materialImage->image()) {
      m_materialImage->setHidden(false);
      m_materialImage->setFrame(CGRectMake(std::floor(W - glyphInset - EDAssignmentWidget_glyphSize), checkboxTop(),
                                           EDAssignmentWidget_glyphSize, EDAssignmentWidget_glyphSize));
    } else if (m_materialImage) {
      m_materialImage->setHidden(true);
    }
    // On the pad this is the distance from the right edge to the end of the due text. With a
    // chevron it is 58 + 22 + 15 = 95, so at W = 768 a text 100 wide starts at 573; the title's
    // inset of 211 ends the title at 557, which leaves 16 points between them.
    dateReserve = glyphInset + EDAssignmentWidget_glyphSize + (isPad ? 15 : 10);
  }

  const auto &title = titleLabel();
  const NSInteger lines = numberOfLinesIfExpanded(m_expanded, m_shouldLimitAssignmentTitleHeight);
  title->setNumberOfLines(lines);
  const CGFloat titleLeft = titleLeftGuideWithIsPostDetail(m_isPostDetail);
  const CGFloat rightInset = titleRightInsetIncludingChevron(chevron, due, m_isPostDetail);
  // These tops are repeated as offsets in heightWithBoundingWidth(). On the phone a due date moves
  // the title up from 15 to 7 to make room for the line below.
  const CGFloat titleTop = isPad ? 13 : (due ? 7 : 15);
  const auto text = title->attributedText() ? title->attributedText() : attributedTitleStringWithString(QString());
  // Measured 5 points wider than the frame set next, just as in heightWithBoundingWidth().
  const CGFloat titleHeight = measuredTitleHeight(text, W - rightInset - titleLeft + 5, lines);
  title->setFrame(CGRectMake(titleLeft, titleTop, W - rightInset - titleLeft, titleHeight));
  const CGFloat titleBottom = CGRectGetMaxY(title->frame());

  CGFloat dateBottom = 0;
  if (m_dateLabel) {
    // Layout can run inside the row-height animation, where the label would otherwise glide and
    // stretch from its old frame to the new one.
    UIView::performWithoutAnimation([&] {
      m_dateLabel->setHidden(m_dateLabel->text().isEmpty());
      m_dateLabel->sizeToFit();
      CGRect frame = m_dateLabel->frame();
      if (isPad) {
        // The same cap as in titleRightInsetIncludingChevron(), so a long date cannot run into the
        // title.
        frame.size.width = std::min(frame.size.width, EDAssignmentWidget_dueTextCap);
        frame.origin = CGPointMake(W - dateReserve - frame.size.width, 13);
      } else {
        frame.origin = CGPointMake(title->frame().origin.x, titleBottom + 1);
        frame.size.width = title->frame().size.width;
      }
      m_dateLabel->setFrame(frame);
    });
    // Uses the font's line height and not the frame's, because heightWithBoundingWidth() has no
    // label and must reach the same number.
    dateBottom = std::ceil(m_dateLabel->frame().origin.y + m_dateLabel->font()->lineHeight());
  }

  // Asked on each pass, because the material may be gone since the widget was expanded.
  const bool showPanel = shouldShowWidget();
  if (detail) detail->setHidden(!showPanel);
  // The triangle is built when a row first shows its panel; one that exists is also updated when
  // it has to disappear.
  if (m_triangleView || (showPanel && !m_isPostDetail)) triangleView()->setHidden(m_triangleHidden || m_isPostDetail || !showPanel);
  if (!showPanel || !detail) return;

  const CGFloat top = detailWidgetTopGuide(titleBottom, dateBottom, due.has_value(), m_isPostDetail);
  detail->setFrame(CGRectMake(checkboxLeft, top, W - checkboxLeft, EDAssignmentWidget_detailHeight));
  // In a post detail the panel blends into the widget's own background. In a row, panel and
  // triangle share one colour, so that they read as a single shape.
  const UIColorPtr panelColor =
      m_isPostDetail ? backgroundColor() : EDThemeNotebook::sharedTheme()->assignmentMaterialBackgroundColor();
  detail->setBackgroundColor(panelColor);
  if (const auto cell = detail->studentMaterialCell()) {
    cell->setBackgroundColor(panelColor);
    if (materialCellNeedsInsets()) {
      // Aligns the material row with the glyph above it. On the pad with a chevron and W = 768 the
      // glyph ends at 710, which gives a right inset of 768 - 710 - 20 = 38.
      const CGFloat glyphRight = m_materialImage ? CGRectGetMaxX(m_materialImage->frame()) : W - glyphInset;
      cell->setEdgeInsets(UIEdgeInsetsMake(0, 0, 0, W - glyphRight - 20));
    }
  }
  if (!m_isPostDetail) {
    const auto &triangle = triangleView();
    triangle->setTriangleColor(panelColor);
    // The pointer sits centred under the glyph with its base on the panel's top edge. A glyph from
    // 688 to 710 has its centre at 699, so the triangle starts at 699 - 11 = 688.
    const CGFloat glyphCentre =
        m_materialImage ? CGRectGetMidX(m_materialImage->frame()) : W - glyphInset - EDAssignmentWidget_glyphSize / 2;
    triangle->setFrame(CGRectMake(std::floor(glyphCentre - 11), top - 11, 22, 11));
  }
}

// Touches and actions.

bool EDAssignmentWidget::shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &touch) {
  // The checkbox, the accessory and the material row's buttons work on their own.
  return !std::dynamic_pointer_cast<UIButton>(touch ? touch->view() : nullptr);
}

bool EDAssignmentWidget::performActionWithSenderForEvent(const QString &action,
                                                         const std::shared_ptr<UIActionTarget> &sender,
                                                         const std::shared_ptr<UIEvent> &event) {
  if (action == EDAssignmentWidget_expandTapped || action == EDAssignmentWidget_detailTapped) {
    const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    // A recognizer counts once its gesture has ended; a sender that is no recognizer acts at once.
    // The action is reported as handled in either case, so earlier states do not fall through to
    // UIView.
    if (!recognizer || recognizer->state() == UIGestureRecognizerStateEnded) {
      if (action == EDAssignmentWidget_expandTapped)
        widgetExpandTapped();
      else
        widgetDetailTapped();
    }
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

void EDAssignmentWidget::widgetExpandTapped() {
  // The widget does not expand itself. The delegate may do so through
  // EDAssignmentExpansion::toggle(), which also records the state; without a delegate the tap has
  // no effect.
  if (const auto d = delegate()) {
    d->widgetWasTapped(this);
    setNeedsLayout();
  }
}

void EDAssignmentWidget::widgetDetailTapped() {
  // The panel's tap action is for students; in teacher mode, or once collapsed, the tap is
  // swallowed.
  if (m_expanded && !m_teacherMode && m_detailWidget) m_detailWidget->studentActionForWidgetMaterialTap();
}

void EDAssignmentWidget::checkboxButtonWasChecked(const std::shared_ptr<UIButton> &button) {
  const auto &check = button ? button : checkButton();
  // The box flips before the delegate is told, so the delegate can read the new tick or store it
  // with saveCheckButtonState(). The overdue colour comes last, because it depends on what the
  // delegate saved.
  check->setSelected(!check->isSelected());
  if (const auto d = delegate()) d->widgetCheckboxWasTapped(this);
  checkForOverdue();
}

void EDAssignmentWidget::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  // Highlights just those rows that a tap could expand.
  setSelected(supportsExpandGesture());
}

void EDAssignmentWidget::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setSelected(false);
}

void EDAssignmentWidget::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  setSelected(false);
}

void EDAssignmentWidget::saveCheckButtonState() {
  const auto item = assignment();
  const bool ticked = checkButton()->isSelected();
  // Does nothing when the row is gone or the tick already matches, so repeated calls do not save
  // again.
  if (!item || ticked == item->isCompleted()) return;
  item->setCompleted(ticked);
  item->saveChanges();
}
