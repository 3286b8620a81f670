/*
 * Hosts one assignment widget in a table row and relays the widget's taps to the cell's delegate,
 * handing over the cell in place of the widget. Data passes straight through to the widget, while
 * layout gives it the row's width first and then the height it measures for that width. Reuse
 * drops the widget, and the next call to assignmentView() builds and wires another, so reach it
 * through that accessor and do not hold on to the pointer across reuse.
 */
#include "EDAssignmentDetailedCell.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIButton.h"

EDAssignmentDetailedCell::EDAssignmentDetailedCell(UITableViewCellStyle, const QString &reuseIdentifier)
    : EDTableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setSelectionStyle(UITableViewCellSelectionStyleNone);
}

void EDAssignmentDetailedCell::initCommon() {
  EDTableViewCell::initCommon();
  setClipsToBounds(true);
}

const EDAssignmentWidgetPtr &EDAssignmentDetailedCell::assignmentView() {
  NSOverlayDispatch<EDAssignmentWidgetPtr()>(*this, NS_SELECTOR("assignmentView"), [&]() -> EDAssignmentWidgetPtr {
    if (!m_assignmentView) {
      finishInit();
      m_assignmentView = EDAssignmentWidget::widgetWithFrame(CGRectZero);
      // shared_from_this() needs a cell that a shared pointer already owns, so this accessor must
      // not be reached from the constructor.
      m_assignmentView->setDelegate(std::static_pointer_cast<EDAssignmentDetailedCell>(shared_from_this()));
      m_assignmentView->setClipsToBounds(false);
      if (QVDeviceIsPadIdiom()) {
        auto chevron = UIButton::buttonWithType(UIButtonTypeCustom);
        const auto image = UIImage::imageNamed(QStringLiteral("chevron_button"));
        chevron->setImageForState(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
                                  UIControlStateNormal);
        chevron->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
        chevron->addTargetActionForControlEvents(std::static_pointer_cast<EDAssignmentDetailedCell>(shared_from_this()),
                                                 QStringLiteral("accessoryViewTapped:"),
                                                 &EDAssignmentDetailedCell::accessoryViewTapped,
                                                 UIControlEventTouchUpInside);
        m_assignmentView->setAccessoryView(chevron);
      }
      // Zero differs from any real row width, so the first layout of a new widget clears its
      // cached height.
      m_lastWidgetWidth = 0;
      contentView()->addSubview(m_assignmentView);
    }
    return m_assignmentView;
  });
  return m_assignmentView;
}

void EDAssignmentDetailedCell::setData(const EDTableCellDataPtr &data) {
  // Data of another type casts to null, which the widget shows as an unticked row with the
  // placeholder title.
  assignmentView()->setData(std::dynamic_pointer_cast<EDAssignmentCellData>(data));
  setNeedsLayout();
}

void EDAssignmentDetailedCell::setSelectedAnimated(bool selected, bool animated) {
  EDTableViewCell::setSelectedAnimated(selected, animated);
  if (m_assignmentView) m_assignmentView->setSelected(selected);
}

void EDAssignmentDetailedCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  if (m_assignmentView) {
    // The completion block of animateRowHeights() can keep the old widget alive a little longer;
    // without a delegate it no longer reports to a cell that shows another row.
    m_assignmentView->setDelegate(std::weak_ptr<EDAssignmentWidgetDelegate>());
    m_assignmentView->removeFromSuperview();
  }
  m_assignmentView.reset();
}

void EDAssignmentDetailedCell::layoutSubviews() {
  const auto &widget = assignmentView();
  // The line starts 25 points right of the checkbox's left edge: 30 + 25 = 55 in a phone row, 10 +
  // 25 = 35 on the pad.
  setCustomSeparatorLeftMargin(EDAssignmentWidget::checkboxLeftWithIsPostDetail(widget->isPostDetail()) + 25);
  EDTableViewCell::layoutSubviews();
  CGRect frame = bounds();
  if (QVDeviceIsPadIdiom()) {
    frame.origin.x += 25;
    frame.size.width -= 25;
  }
  // The width has to be in place before cachedHeight(), which measures with the widget's own
  // bounds; the second setFrame() then applies the height.
  widget->setFrame(frame);
  // The widget keeps its height for one width.
  if (frame.size.width != m_lastWidgetWidth) widget->clearCachedHeight();
  m_lastWidgetWidth = frame.size.width;
  frame.size.height = widget->cachedHeight();
  widget->setFrame(frame);
  customSeparatorView()->setHidden(hideCustomSeparator());
}

void EDAssignmentDetailedCell::widgetWasTapped(EDAssignmentWidget *) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("widgetWasTapped:"), [&] {
    if (const auto d = delegate()) d->widgetWasTappedForCell(this);
    setNeedsLayout();
  });
}

void EDAssignmentDetailedCell::widgetCheckboxWasTapped(EDAssignmentWidget *) {
  if (const auto d = delegate()) d->widgetCheckboxWasTappedForCell(this);
}

void EDAssignmentDetailedCell::accessoryViewTapped() {
  if (const auto d = delegate()) d->widgetAccessoryWasTappedForCell(this);
}
