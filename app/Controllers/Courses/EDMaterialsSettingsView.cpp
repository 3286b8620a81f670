#include "Controllers/Courses/EDMaterialsSettingsView.h"

#include "Controllers/Notebook/EDCalendarUtil.h"

#include "Categories/NSData+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDMaterialReporter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>
#include <limits>

namespace {

UIColorPtr EDMaterialsSettingsView_grey() { return UIColor::colorWithWhite(96.0 / 255.0, 1); }
UIColorPtr EDMaterialsSettingsView_lightGrey() {
  return UIColor::colorWithRed(0xEF / 255.0, 0xEF / 255.0, 0xF4 / 255.0, 1);
}
constexpr CGFloat kEDMaterialsSettingsViewUnbounded = std::numeric_limits<CGFloat>::max();

} // namespace

EDMaterialsSettingsViewPtr EDMaterialsSettingsView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDMaterialsSettingsView>(frame);
  // Not in the constructor: the view's layer is made on first use and needs the view owned.
  view->setBackgroundColor(UIColor::whiteColor());
  view->setAlwaysBounceVertical(false);
  view->setBounces(false);
  const std::weak_ptr<EDMaterialsSettingsView> weak = view;
  view->m_reachabilityObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      kNetworkReachabilityChangedNotification, {}, NSNotificationDelivery(), [weak](const NSNotification &) {
        if (const auto panel = weak.lock()) panel->updateOfflineLabel();
      });
  return view;
}

EDMaterialsSettingsView::EDMaterialsSettingsView(const CGRect &frame) : UIScrollView(frame) {}

EDMaterialsSettingsView::~EDMaterialsSettingsView() {
  if (m_reachabilityObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_reachabilityObserver);
}

std::shared_ptr<EDMaterialsSettingsView> EDMaterialsSettingsView::selfPtr() {
  return std::static_pointer_cast<EDMaterialsSettingsView>(shared_from_this());
}

const EDThemeNotebookPtr &EDMaterialsSettingsView::theme() {
  if (!m_theme) m_theme = EDThemeNotebook::sharedTheme();
  return m_theme;
}

bool EDMaterialsSettingsView::subscribed() const {
  const auto c = course();
  return c && c->subscribed();
}

bool EDMaterialsSettingsView::calendarSupported() const {
  return EDCalendarUtil::calendarFeatureSupportedForCourse(course());
}

void EDMaterialsSettingsView::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  m_course = course;
  m_displayCourseSettings = course && !course->isCollection();
  updateOfflineLabel();
  setSubscribed(course && course->subscribed());
  setAutodownload(course && course->autoDownload());
  if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course); enhanced && calendarSupported())
    setAddDueDatesToCalendar(enhanced->addAssignmentsToCalendar());
}

// Subviews, each made and added on first use.

UIViewPtr EDMaterialsSettingsView::hairline(UIViewPtr &slot, CGFloat height) {
  if (!slot) {
    const CGFloat width = bounds().size.width;
    slot = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    slot->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    slot->layer()->addSublayer(theme()->singlePixelHorizontalLineWithWidth(2 * width));
    addSubview(slot);
  }
  return slot;
}

UIViewPtr EDMaterialsSettingsView::greyBand(UIViewPtr &slot) {
  if (!slot) {
    slot = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 37));
    slot->setBackgroundColor(EDMaterialsSettingsView_lightGrey());
    addSubview(slot);
  }
  return slot;
}

EDLabelPtr EDMaterialsSettingsView::greyLabel(EDLabelPtr &slot, CGFloat fontSize, NSInteger lines) {
  if (!slot) {
    slot = std::make_shared<EDLabel>();
    slot->setFont(UIFont::systemFontOfSize(fontSize));
    slot->setTextColor(EDMaterialsSettingsView_grey());
    slot->setTextAlignment(NSTextAlignmentNatural);
    slot->setNumberOfLines(lines);
    slot->setLineBreakMode(NSLineBreakByWordWrapping);
    slot->setEdgeInsets({0, 10, 0, 10});
    slot->setBackgroundColor(EDMaterialsSettingsView_lightGrey());
    addSubview(slot);
  }
  return slot;
}

UISwitchPtr EDMaterialsSettingsView::makeSwitch(UISwitchPtr &slot, bool on, UIControlEvents events,
                                                void (EDMaterialsSettingsView::*action)()) {
  if (!slot) {
    slot = std::make_shared<UISwitch>();
    slot->setOn(on);
    slot->addTargetActionForControlEvents(selfPtr(), QStringLiteral("switchChanged:"), action, events);
    addSubview(slot);
  }
  return slot;
}

UIButtonPtr EDMaterialsSettingsView::makeMarkButton(UIButtonPtr &slot, const QString &titleKey) {
  if (!slot) {
    auto button = EDBorderedButton::buttonWithFrame(CGRectMake(0, 0, 1, 41));
    const QString title = NSLocalizedString(titleKey);
    button->setTitleForState(title, UIControlStateNormal);
    button->setTitleForState(title, UIControlStateHighlighted);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    button->setBackgroundColor(UIColor::whiteColor());
    button->addTargetActionForControlEvents(
        selfPtr(), QStringLiteral("markButtonTapped:"),
        [](const std::shared_ptr<void> &target, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &) {
          static_cast<EDMaterialsSettingsView *>(target.get())
              ->markButtonTapped(std::dynamic_pointer_cast<UIButton>(sender));
        },
        UIControlEventTouchUpInside);
    slot = button;
    addSubview(slot);
  }
  return slot;
}

const UISwitchPtr &EDMaterialsSettingsView::subscriptionSwitch() {
  NSOverlayDispatch<UISwitchPtr()>(*this, NS_SELECTOR("subscriptionSwitch"), [&]() -> UISwitchPtr {
    makeSwitch(m_subscriptionSwitch, m_shownSubscribed, UIControlEventValueChanged,
               &EDMaterialsSettingsView::subscriptionChanged);
    return m_subscriptionSwitch;
  });
  return m_subscriptionSwitch;
}

const UISwitchPtr &EDMaterialsSettingsView::autoDownloadSwitch() {
  NSOverlayDispatch<UISwitchPtr()>(*this, NS_SELECTOR("autoDownloadSwitch"), [&]() -> UISwitchPtr {
    if (!m_autoDownloadSwitch) {
      makeSwitch(m_autoDownloadSwitch, m_autodownload, UIControlEventTouchUpInside,
                 &EDMaterialsSettingsView::autodownloadChanged);
      m_autoDownloadSwitch->setAlpha(0);
    }
    return m_autoDownloadSwitch;
  });
  return m_autoDownloadSwitch;
}

const UISwitchPtr &EDMaterialsSettingsView::dueDateSwitch() {
  makeSwitch(m_dueDateSwitch, m_addDueDatesToCalendar, UIControlEventValueChanged,
             &EDMaterialsSettingsView::dueDateSwitchChanged);
  return m_dueDateSwitch;
}

namespace {
void EDMaterialsSettingsView_rowTitle(UILabelPtr &slot, UIView &panel, const QString &key) {
  if (!slot) {
    slot = std::make_shared<UILabel>();
    slot->setFont(UIFont::systemFontOfSize(17));
    panel.addSubview(slot);
  }
  slot->setText(NSLocalizedString(key));
  slot->sizeToFit();
}
} // namespace

const UILabelPtr &EDMaterialsSettingsView::subscriptionLabel() {
  NSOverlayDispatch<UILabelPtr()>(*this, NS_SELECTOR("subscriptionLabel"), [&]() -> UILabelPtr {
    EDMaterialsSettingsView_rowTitle(m_subscriptionLabel, *this,
                                     m_displayCourseSettings ? QStringLiteral("Get Updates")
                                                             : QStringLiteral("Subscription"));
    return m_subscriptionLabel;
  });
  return m_subscriptionLabel;
}

const UILabelPtr &EDMaterialsSettingsView::autoDownloadLabel() {
  NSOverlayDispatch<UILabelPtr()>(*this, NS_SELECTOR("autoDownloadLabel"), [&]() -> UILabelPtr {
    if (!m_autoDownloadLabel)
      EDMaterialsSettingsView_rowTitle(m_autoDownloadLabel, *this, QStringLiteral("Auto Download"));
    return m_autoDownloadLabel;
  });
  return m_autoDownloadLabel;
}

const UILabelPtr &EDMaterialsSettingsView::dueDateLabel() {
  if (!m_dueDateLabel) EDMaterialsSettingsView_rowTitle(m_dueDateLabel, *this, QStringLiteral("Add to Calendar"));
  return m_dueDateLabel;
}

const UIActivityIndicatorViewPtr &EDMaterialsSettingsView::dueDateSpinner() {
  if (!m_dueDateSpinner) m_dueDateSpinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  return m_dueDateSpinner;
}

const EDLabelPtr &EDMaterialsSettingsView::courseUpdatesHeaderLabel() {
  if (!m_courseUpdatesHeaderLabel) {
    greyLabel(m_courseUpdatesHeaderLabel, 15, 0)->setText(NSLocalizedString(QStringLiteral("COURSE UPDATES")));
    m_courseUpdatesHeaderLabel->sizeToFit();
  }
  return m_courseUpdatesHeaderLabel;
}

const EDLabelPtr &EDMaterialsSettingsView::courseMaterialsHeaderLabel() {
  if (!m_courseMaterialsHeaderLabel) {
    greyLabel(m_courseMaterialsHeaderLabel, 15, 0)->setText(NSLocalizedString(QStringLiteral("COURSE MATERIALS")));
    m_courseMaterialsHeaderLabel->sizeToFit();
  }
  return m_courseMaterialsHeaderLabel;
}

const EDLabelPtr &EDMaterialsSettingsView::dueDateHeaderLabel() {
  if (!m_dueDateHeaderLabel) {
    greyLabel(m_dueDateHeaderLabel, 15, 0)->setText(NSLocalizedString(QStringLiteral("ASSIGNMENTS")));
    m_dueDateHeaderLabel->sizeToFit();
  }
  return m_dueDateHeaderLabel;
}

const EDLabelPtr &EDMaterialsSettingsView::offlineLabel() {
  if (!m_offlineLabel) {
    greyLabel(m_offlineLabel, 14, 3);
    m_offlineLabel->setHidden(true);
  }
  m_offlineLabel->setText(NSLocalizedString(m_displayCourseSettings ? QStringLiteral("Course Update Offline")
                                                                    : QStringLiteral("Subscription Offline")));
  return m_offlineLabel;
}

const EDLabelPtr &EDMaterialsSettingsView::subscriptionInfoLabel() {
  greyLabel(m_subscriptionInfoLabel, 14, 3);
  return m_subscriptionInfoLabel;
}

const EDLabelPtr &EDMaterialsSettingsView::dueDateInfoLabel() {
  greyLabel(m_dueDateInfoLabel, 14, 0);
  return m_dueDateInfoLabel;
}

const UIButtonPtr &EDMaterialsSettingsView::markAllButtonWatched() {
  makeMarkButton(m_markAllWatchedButton, QStringLiteral("Mark All As Viewed"));
  return m_markAllWatchedButton;
}

const UIButtonPtr &EDMaterialsSettingsView::markAllButtonUnWatched() {
  makeMarkButton(m_markAllUnWatchedButton, QStringLiteral("Mark All As Unviewed"));
  return m_markAllUnWatchedButton;
}

const UIViewPtr &EDMaterialsSettingsView::ipadPopoverTitleBar() {
  if (!m_ipadPopoverTitleBar) {
    m_ipadPopoverTitleBar = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 40));
    m_ipadPopoverTitleBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  return m_ipadPopoverTitleBar;
}

const UILabelPtr &EDMaterialsSettingsView::ipadPopoverTitleLabel() {
  if (!m_ipadPopoverTitleLabel) {
    m_ipadPopoverTitleLabel = std::make_shared<UILabel>();
    m_ipadPopoverTitleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    ipadPopoverTitleBar()->addSubview(m_ipadPopoverTitleLabel);
  }
  m_ipadPopoverTitleLabel->setText(NSLocalizedString(m_displayCourseSettings ? QStringLiteral("Course Settings")
                                                                             : QStringLiteral("Material Settings")));
  m_ipadPopoverTitleLabel->sizeToFit();
  const CGRect bar = ipadPopoverTitleBar()->bounds();
  const CGSize size = m_ipadPopoverTitleLabel->bounds().size;
  m_ipadPopoverTitleLabel->setFrame(CGRectIntegral(
      {{CGRectGetMidX(bar) - size.width / 2, CGRectGetMidY(bar) - size.height / 2}, {size.width, size.height}}));
  return m_ipadPopoverTitleLabel;
}

// State.

bool EDMaterialsSettingsView::saveCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto context = course->managedObjectContext();
  if (!context) return true;
  NSErrorPtr error;
  if (context->save(&error)) return true;
  NSLogString(QStringLiteral("course settings: the change could not be saved and was undone"));
  QV::logRecursively(error);
  context->rollback();
  return false;
}

void EDMaterialsSettingsView::subscriptionChanged() {
  const auto c = course();
  if (!c) return;
  const bool on = subscriptionSwitch()->isOn();
  if (on != c->subscribed()) {
    c->setSubscribed(on);
    if (!saveCourse(c)) {
      // The switch shows what is stored; nobody hears of a change that did not happen.
      setSubscribed(c->subscribed());
      return;
    }
    if (c->isCollection()) {
      if (const auto update = EDCourseLibrary::sharedInstance()->services().updateCloudSyncModificationDate) update();
    }
    if (on && c->isCollection() && !c->feedURL().isEmpty())
      if (const auto reporter = EDMaterialReporter::sharedInstance())
        reporter->sendSubscribeCollectionRequestWithFeedURL(c->feedURL());
  }
  if (const auto d = settingsDelegate()) d->materialSettingsViewSubscriptionChanged(this);
  setSubscribed(on);
  NSNotificationCenter::defaultCenter()->postNotificationName(
      EDCourseSettingsSubscriptionDidChangeNotification, selfPtr(),
      {{EDCourseSettingsNotificationCourseIDKey, c->courseID()}, {EDCourseSettingsNotificationSubscribedKey, on}});
}

void EDMaterialsSettingsView::setSubscribed(bool subscribed) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setSubscribed:"), [&] {
    m_shownSubscribed = subscribed;
    const QString key =
        m_displayCourseSettings
            ? (subscribed ? QStringLiteral("CourseUpdatesOnDescription")
                          : QStringLiteral("CourseUpdatesOffDescription"))
            : (subscribed ? QStringLiteral("Turn off subscriptions to stop updating with newly added content.")
                          : QStringLiteral("Turn on subscriptions to automatically update with newly added content."));
    subscriptionInfoLabel()->setText(NSLocalizedString(key));
    subscriptionSwitch()->setOnAnimated(subscribed, false);
    layoutSubviews();
    UIView::beginAnimations(QStringLiteral("MyAnimation"), nullptr);
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    if (!subscribed) setAutodownload(false);
    const CGFloat alpha = subscribed ? 1 : 0;
    for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{autoDownloadLabel(), autoDownloadSwitch(),
                                                                  hairline(m_topAutomaticDownloadBorder, 1),
                                                                  hairline(m_bottomAutomaticDownloadBorder, 1)})
      view->setAlpha(alpha);
    if (calendarSupported()) {
      for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{
               dueDateLabel(), dueDateSwitch(), dueDateInfoLabel(), dueDateHeaderLabel(),
               hairline(m_topDueDateBorder, 1), hairline(m_bottomDueDateBorder, 1), m_dueDateBackgroundView})
        if (view) view->setAlpha(alpha);
    }
    UIView::commitAnimations();
    updateOfflineLabel();
  });
}

void EDMaterialsSettingsView::setAutodownload(bool autodownload) {
  m_autodownload = autodownload;
  autoDownloadSwitch()->setOn(autodownload);
}

void EDMaterialsSettingsView::autodownloadChanged() {
  const auto c = course();
  if (!c) return;
  const bool on = autoDownloadSwitch()->isOn();
  c->setAutoDownload(on);
  if (!saveCourse(c)) {
    setAutodownload(c->autoDownload());
    return;
  }
  setAutodownload(on);
  if (const auto d = settingsDelegate()) d->materialSettingsViewAutodownloadChanged(this);
}

void EDMaterialsSettingsView::setAddDueDatesToCalendar(bool add) {
  m_addDueDatesToCalendar = add;
  dueDateSwitch()->setOn(add);
  updateAssignmentsFooterText();
}

void EDMaterialsSettingsView::dueDateSwitchChanged() {
  if (!calendarSupported() || m_updatingCalendar) return;
  if (!EDCalendarUtil::isAuthorizedToAccessCalendar()) {
    // Not permitted: the switch snaps back, nothing is stored, and the user is told how to allow it.
    dueDateSwitch()->setOn(m_addDueDatesToCalendar);
    EDCalendarUtil::promptUserToAllowAccessToCalendarWithCompletion(nullptr);
    return;
  }
  const auto c = std::dynamic_pointer_cast<EDEnhancedCourse>(course());
  if (!c) return;
  const bool on = dueDateSwitch()->isOn();
  c->setAddAssignmentsToCalendar(on);
  if (!saveCourse(c)) {
    dueDateSwitch()->setOn(c->addAssignmentsToCalendar());
    return;
  }
  setAddDueDatesToCalendar(on);
  setUpdatingCalendar(true);
  // The run's end comes back to the panel on the main queue, if the panel is still there.
  auto ended = [weak = std::weak_ptr<EDMaterialsSettingsView>(selfPtr())] {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (const auto panel = weak.lock()) panel->setUpdatingCalendar(false);
    });
  };
  if (on)
    EDCalendarUtil::addAssignmentsToCalendarForCourseID(c->courseID(), std::move(ended));
  else
    EDCalendarUtil::removeAssignmentsFromCalendarForCourseID(c->courseID(), std::move(ended));
}

void EDMaterialsSettingsView::setUpdatingCalendar(bool updating) {
  m_updatingCalendar = updating;
  const auto &spinner = dueDateSpinner();
  if (updating) {
    dueDateSwitch()->setHidden(true);
    spinner->setFrame(dueDateSwitch()->frame());
    if (const auto parent = dueDateSwitch()->superview()) parent->addSubview(spinner);
    spinner->startAnimating();
  } else {
    spinner->stopAnimating();
    spinner->removeFromSuperview();
    dueDateSwitch()->setHidden(false);
  }
  updateAssignmentsFooterText();
}

void EDMaterialsSettingsView::updateAssignmentsFooterText() {
  QString key;
  if (m_updatingCalendar)
    key = m_addDueDatesToCalendar ? QStringLiteral("ASSIGNMENTS_TURNING_ON_FOOTER")
                                  : QStringLiteral("ASSIGNMENTS_TURNING_OFF_FOOTER");
  else
    key = m_addDueDatesToCalendar ? QStringLiteral("ASSIGNMENTS_CALENDAR_ON_FOOTER")
                                  : QStringLiteral("ASSIGNMENTS_CALENDAR_OFF_FOOTER");
  dueDateInfoLabel()->setText(NSLocalizedString(key));
  setNeedsLayout();
}

void EDMaterialsSettingsView::updateOfflineLabel() {
  const auto reachability = ED::sharedReachability();
  const bool reachable = reachability && reachability->currentReachabilityStatus() != 0;
  const bool hide = reachable || !subscribed();
  const auto &note = offlineLabel();
  if (hide == note->isHidden()) return;
  note->setHidden(hide);
  if (const auto d = settingsDelegate()) d->materialSettingsViewSubscriptionChanged(this);
  setNeedsLayout();
}

void EDMaterialsSettingsView::markButtonTapped(const UIButtonPtr &sender) {
  const auto d = settingsDelegate();
  if (!d || !sender) return;
  if (sender == m_markAllWatchedButton)
    d->materialSettingsViewMarkAllWatched(this);
  else if (sender == m_markAllUnWatchedButton)
    d->materialSettingsViewMarkAllUnwatched(this);
}

void EDMaterialsSettingsView::doneAction() {
  if (const auto d = settingsDelegate()) d->materialSettingsViewDismiss(this);
}

// Layout.

void EDMaterialsSettingsView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  const CGFloat px = 1 / UIScreen::mainScreen()->scale();
  const bool pad = QVDeviceIsPadIdiom();
  const bool collection = !m_displayCourseSettings;
  const auto bottom = [](const UIViewPtr &view) { return CGRectGetMaxY(view->frame()); };
  const auto place = [width](const UIViewPtr &view, CGFloat y, CGFloat height) {
    view->setFrame({{0, y}, {width, height}});
  };
  CGFloat top = 0;
  const auto topBorder = hairline(m_topBorder, 0.5);
  if (pad) {
    const auto &bar = ipadPopoverTitleBar();
    ipadPopoverTitleLabel();
    if (bar->superview().get() != this) addSubview(bar);
    bar->setFrame({{0, 0}, {width, 40}});
    top = bottom(bar);
    topBorder->setHidden(false);
    place(topBorder, top + EDUtil::onePixel(), EDUtil::onePixel());
    bringSubviewToFront(topBorder);
  } else {
    topBorder->setHidden(true);
  }
  const auto topBand = greyBand(m_greyTopSeperatorView);
  if (pad)
    place(topBand, top + 1, 37);
  else
    place(topBand, -500, 537);
  const auto &updatesHeader = courseUpdatesHeaderLabel();
  updatesHeader->setHidden(collection);
  if (!collection) {
    const CGFloat h = updatesHeader->frame().size.height;
    place(updatesHeader, bottom(topBand) - h - 7, h);
  }
  place(hairline(m_topSubscriptionBorder, 1), bottom(topBand) - px, px);

  const CGFloat r = top + 37;
  const auto &title = subscriptionLabel();
  title->setFrame({{15, r + 5}, {title->frame().size.width, 32}});
  const auto &toggle = subscriptionSwitch();
  const CGSize toggleSize = toggle->bounds().size;
  const CGFloat switchX = width - toggleSize.width - 15;
  toggle->setFrame({{switchX, r + 7}, {toggleSize.width, toggleSize.height}});
  place(hairline(m_bottomSubscriptionBorder, 1), bottom(toggle) + 5, px);

  const auto &note = offlineLabel();
  if (!note->isHidden())
    place(note, bottom(toggle) + 6, note->sizeThatFits({width - 15, kEDMaterialsSettingsViewUnbounded}).height + 4);
  const auto &info = subscriptionInfoLabel();
  place(info, note->isHidden() ? bottom(toggle) + 6 : bottom(note), 66);

  const auto middleBand = greyBand(m_greySeperatorView);
  middleBand->setHidden(collection);
  CGFloat b = bottom(info);
  if (!collection) {
    place(middleBand, bottom(info), 37);
    b = bottom(middleBand);
  }
  const auto &materialsHeader = courseMaterialsHeaderLabel();
  materialsHeader->setHidden(collection);
  if (!collection) {
    const CGFloat h = materialsHeader->frame().size.height;
    place(materialsHeader, b - h - 7, h);
  }
  place(hairline(m_topAutomaticDownloadBorder, 1), b - 1, 1);
  autoDownloadLabel()->setFrame({{15, std::ceil(b + 11)}, {width, 20}});
  const auto &autoSwitch = autoDownloadSwitch();
  autoSwitch->setFrame(
      {{switchX, std::ceil(b + 6)}, {autoSwitch->bounds().size.width, autoSwitch->bounds().size.height}});
  if (m_shownSubscribed) b = bottom(autoSwitch) + 6;
  const auto autoBottom = hairline(m_bottomAutomaticDownloadBorder, 1);
  place(autoBottom, b - 1 - (pad ? 1 : px), px);
  const auto &viewed = markAllButtonWatched();
  place(viewed, bottom(autoBottom), viewed->frame().size.height);
  const auto &unviewed = markAllButtonUnWatched();
  place(unviewed, bottom(viewed) - 1, unviewed->frame().size.height);
  place(greyBand(m_greyBottomSeperatorView), bottom(unviewed) + 1, 1000);
  CGFloat h = bottom(unviewed) + 37;

  if (calendarSupported()) {
    const auto &header = dueDateHeaderLabel();
    place(header, h - 8, header->frame().size.height);
    const auto topLine = hairline(m_topDueDateBorder, 1);
    place(topLine, bottom(header) + 7, 1);
    dueDateLabel()->setFrame({{15, std::ceil(bottom(topLine) + 11)}, {width, 20}});
    const auto &calendar = dueDateSwitch();
    calendar->setFrame(
        {{switchX, std::ceil(bottom(topLine) + 6)}, {calendar->bounds().size.width, calendar->bounds().size.height}});
    const auto bottomLine = hairline(m_bottomDueDateBorder, 1);
    place(bottomLine, bottom(calendar) + 5, px);
    if (!m_dueDateBackgroundView) {
      m_dueDateBackgroundView = std::make_shared<UIView>(CGRectMake(0, 50, width, 37));
      m_dueDateBackgroundView->setBackgroundColor(UIColor::whiteColor());
      addSubview(m_dueDateBackgroundView);
    }
    place(m_dueDateBackgroundView, bottom(topLine), bottomLine->frame().origin.y - bottom(topLine));
    const auto &footer = dueDateInfoLabel();
    place(footer, bottom(calendar) + 12, footer->sizeThatFits({width, kEDMaterialsSettingsViewUnbounded}).height);
    h = bottom(footer) + 8;
    bringSubviewToFront(dueDateLabel());
    bringSubviewToFront(calendar);
  }
  bringSubviewToFront(autoBottom);
  setContentSize({width, h});
}

void EDMaterialsSettingsView::markAllMaterialsOfCourse(const std::shared_ptr<EDBaseCourse> &course, NSInteger viewed) {
  if (!course) return;
  for (const auto &material : course->materials())
    material->setViewed(viewed);
  if (const auto context = course->managedObjectContext()) {
    NSErrorPtr error;
    if (!context->save(&error)) QV::logRecursively(error);
  }
}
