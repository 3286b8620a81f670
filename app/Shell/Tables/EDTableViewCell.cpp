#include "Shell/Tables/EDTableViewCell.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

#include <cmath>

EDTableViewCell::EDTableViewCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {}

void EDTableViewCell::finishInit() {
  if (m_initDone) return;
  m_initDone = true;
  initCommon();
}

void EDTableViewCell::initCommon() {
  textLabel()->setFont(UIFont::systemFontOfSize(17));
  textLabel()->setHighlightedTextColor(UIColor::colorWithWhite(68 / 255.0, 1));
  // A value-one row lays its title out alike with no value label as with an empty one, so that
  // label waits until something asks for it (most lists show no value); the other styles place
  // the title by the detail label.
  if (style() != UITableViewCellStyleValue1) (void)detailTextLabel();
  installSelectedBackground(customSelectedBackgroundView());
}

void EDTableViewCell::didMakeDetailTextLabel(UILabel &detail) {
  detail.setFont(UIFont::systemFontOfSize(16));
  detail.setHighlightedTextColor(UIColor::colorWithWhite(58 / 255.0, 1));
}

void EDTableViewCell::didMoveToSuperview() {
  finishInit();
  UITableViewCell::didMoveToSuperview();
}

UIViewPtr EDTableViewCell::makeBackgroundView(const UIColorPtr &color) {
  auto view = std::make_shared<UIView>();
  view->setBackgroundColor(color);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return view;
}

void EDTableViewCell::installSelectedBackground(const UIViewPtr &view) {
  setSelectedBackgroundView(view);
  setMultipleSelectionBackgroundView(view);
}

void EDTableViewCell::setData(const EDTableCellDataPtr &data) {
  textLabel()->setText(data ? data->title() : QString());
  if (const auto detail = detailTextLabel()) detail->setText(data ? data->detailText() : QString());
}

UIViewPtr EDTableViewCell::customSelectedBackgroundView() {
  if (!m_customSelectedBackgroundView)
    m_customSelectedBackgroundView = makeBackgroundView(EDThemeNotebook::sharedTheme()->cellSelectionColor());
  return m_customSelectedBackgroundView;
}

UIViewPtr EDTableViewCell::customDisabledSelectedBackgroundView() {
  if (!m_customDisabledSelectedBackgroundView)
    m_customDisabledSelectedBackgroundView = makeBackgroundView(UIColor::clearColor());
  return m_customDisabledSelectedBackgroundView;
}

const UIViewPtr &EDTableViewCell::customSeparatorView() {
  if (!m_customSeparatorView) {
    m_customSeparatorView = std::make_shared<UIView>(CGRectMake(0, 0, 1, ED::onePixelForMainScreen()));
    m_customSeparatorView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_customSeparatorView->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    m_customSeparatorView->setHidden(m_hideCustomSeparator);
    contentView()->addSubview(m_customSeparatorView);
  }
  return m_customSeparatorView;
}

void EDTableViewCell::setCustomSeparatorView(const UIViewPtr &view) {
  if (view == m_customSeparatorView) return;
  if (m_customSeparatorView) m_customSeparatorView->removeFromSuperview();
  m_customSeparatorView = view;
  if (view) contentView()->addSubview(view);
  setNeedsLayout();
}

const UIImageViewPtr &EDTableViewCell::nowPlayingIcon() {
  if (!m_nowPlayingIcon) {
    m_nowPlayingIcon = std::make_shared<UIImageView>(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("np_current_track")));
    m_nowPlayingIcon->setHidden(true);
  }
  return m_nowPlayingIcon;
}

void EDTableViewCell::setEnabled(bool enabled) {
  m_enabled = enabled;
  installSelectedBackground(enabled ? customSelectedBackgroundView() : customDisabledSelectedBackgroundView());
}

void EDTableViewCell::setHideCustomSeparator(bool hide) {
  m_hideCustomSeparator = hide;
  if (m_customSeparatorView) m_customSeparatorView->setHidden(hide);
  setNeedsLayout();
}

bool EDTableViewCell::isEditingSwiped() const {
  return (m_lastState & UITableViewCellStateShowingDeleteConfirmationMask) &&
         !(m_lastState & UITableViewCellStateShowingEditControlMask);
}

bool EDTableViewCell::isEditingNotSwiped() const {
  return (m_lastState & UITableViewCellStateShowingEditControlMask) &&
         ((m_lastState & UITableViewCellStateShowingDeleteConfirmationMask) || isEditing());
}

void EDTableViewCell::willTransitionToState(UITableViewCellStateMask state) {
  UITableViewCell::willTransitionToState(state);
  m_lastState = state;
}

void EDTableViewCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  if (m_customSeparatorView) m_customSeparatorView->setHidden(false);
  if (!QVSystemVersionAtLeast8_0()) m_lastState = UITableViewCellStateDefaultMask;
}

CGRect EDTableViewCell::_nowPlayingFrame() {
  const CGRect icon = nowPlayingIcon()->bounds();
  return CGRectMake(10, std::round((bounds().size.height - icon.size.height) * 0.5) - 2, icon.size.width,
                    icon.size.height);
}

void EDTableViewCell::layoutSubviews() {
  finishInit();
  UITableViewCell::layoutSubviews();
  const CGRect b = bounds();
  if (m_nowPlayingIcon && !isPlaying()) {
    m_nowPlayingIcon->removeFromSuperview();
    m_nowPlayingIcon.reset();
  } else if (isPlaying()) {
    nowPlayingIcon()->setFrame(_nowPlayingFrame());
  }
  const UIViewPtr &separator = customSeparatorView();
  if (!m_hideCustomSeparator) {
    const CGFloat height = separator->bounds().size.height;
    separator->setFrame(CGRectMake(m_customSeparatorLeftMargin, b.size.height - height, b.size.width * 1.5, height));
  }
  separator->setHidden(m_hideCustomSeparator);
  if (const UIViewPtr selected = selectedBackgroundView()) selected->setFrame(b);
}
