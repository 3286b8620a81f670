#include "Sharing/QVActivityController.h"

#include "AssetsEngine/Annotations/QVCalloutBarMenuViewController.h"
#include "Device/QVDevice.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIImage.h"

#include <functional>

// MARK: - Block provider

QVariant QVBlockActivityItemProvider::placeholderItemForSheet(const UIViewControllerPtr &) {
  if (m_UTI == QLatin1String("public.plain-text"))
    return QStringLiteral("kPGBlockActivityItemProviderTextPlaceholder");
  if (m_UTI == QLatin1String("public.image")) return QVariant::fromValue(std::make_shared<UIImage>(CGImageRef(), 1, UIImageOrientationUp));
  if (m_UTI == QLatin1String("public.url"))
    return QVariant::fromValue(NSURL::URLWithString(QStringLiteral("kPGBlockActivityItemProviderURLPlaceholder")));
  return {};
}

QVariant QVBlockActivityItemProvider::itemForSheetActivityType(const UIViewControllerPtr &,
                                                              const QString &activityType) {
  if (!m_resolutionBlock || !m_supportedActivityTypes.contains(activityType)) return {};
  return m_resolutionBlock(activityType);
}

// MARK: - The controller

const QStringList &QVActivityController::knownActivityTypes() {
  static const QStringList types{UIActivityTypePostToFacebook,   UIActivityTypePostToTwitter,
                                 UIActivityTypePostToWeibo,      UIActivityTypeMessage,
                                 UIActivityTypeMail,             UIActivityTypePrint,
                                 UIActivityTypeCopyToPasteboard, UIActivityTypeAssignToContact,
                                 UIActivityTypeSaveToCameraRoll, UIActivityTypeSendwisp};
  return types;
}

QVActivityController::QVActivityController(QVariantList activityItems, std::vector<QVActivityPtr> applicationActivities)
    : m_activityItems(std::move(activityItems)), m_applicationActivities(std::move(applicationActivities)) {}

namespace {

void flattenQVActivityEntries(const std::vector<QVActivityObjectPtr> &entries,
                              std::vector<QVActivityItemSourcePtr> &out) {
  for (const QVActivityObjectPtr &entry : entries) {
    if (const auto source = std::dynamic_pointer_cast<QVActivityItemSource>(entry)) out.push_back(source);
    if (const auto expanding = std::dynamic_pointer_cast<QVActivityItemSourceExpanding>(entry))
      flattenQVActivityEntries(expanding->expandedItemProviders(), out);
  }
}

} // namespace

const std::vector<QVActivityItemSourcePtr> &QVActivityController::expandedActivityItems() {
  if (!m_expanded) {
    std::vector<QVActivityObjectPtr> entries;
    for (const QVariant &item : m_activityItems)
      if (item.metaType() == QMetaType::fromType<QVActivityObjectPtr>())
        entries.push_back(item.value<QVActivityObjectPtr>());
    m_expanded.emplace();
    flattenQVActivityEntries(entries, *m_expanded);
  }
  return *m_expanded;
}

QStringList QVActivityController::excludedActivityTypes() {
  QStringList excluded = knownActivityTypes();
  for (const auto &provider : expandedActivityItems())
    for (const QString &type : provider->supportedActivityTypes()) excluded.removeAll(type);
  return excluded;
}

UIViewControllerPtr QVActivityController::viewControllerForceQV(bool force) {
  const auto &providers = expandedActivityItems();
  if (!force) {
    auto sheet = std::make_shared<UIActivityViewController>(
        std::vector<std::shared_ptr<UIActivityItemSource>>(providers.begin(), providers.end()));
    sheet->setExcludedActivityTypes(excludedActivityTypes());
    if (m_completionHandler) sheet->setCompletionHandler(m_completionHandler);
    return sheet;
  }
  QVariantList items;
  for (const auto &provider : providers) items << QVariant::fromValue(QVActivityObjectPtr(provider));
  auto sheet = QVViewController::make<QVActivityViewController>(items, m_applicationActivities);
  sheet->setExcludedActivityTypes(excludedActivityTypes());
  sheet->setCompletionHandler(m_completionHandler);
  return sheet;
}

QVActivityViewControllerPtr QVActivityController::presentFromRect(const CGRect &rect, const UIViewPtr &view) {
  const auto sheet = std::static_pointer_cast<QVActivityViewController>(viewControllerForceQV(true));
  sheet->presentFromRect(rect, view);
  return sheet;
}

// MARK: - The kit's sheet

QVActivityViewController::QVActivityViewController(Token token, QVariantList activityItems,
                                                   std::vector<QVActivityPtr> applicationActivities)
    : QVViewController(token), m_activityItems(std::move(activityItems)),
      m_applicationActivities(std::move(applicationActivities)) {}

std::shared_ptr<QVActivityViewController> QVActivityViewController::selfPtr() {
  return std::static_pointer_cast<QVActivityViewController>(shared_from_this());
}

std::vector<QVActivityPtr> QVActivityViewController::systemActivities() {
  return {std::make_shared<QVActivityMail>(), std::make_shared<QVActivityMessage>(),
          std::make_shared<QVActivityCopy>()};
}

namespace {
QVActivityItemSourcePtr QVActivityViewController_source(const QVariant &item) {
  if (item.metaType() != QMetaType::fromType<QVActivityObjectPtr>()) return nullptr;
  return std::dynamic_pointer_cast<QVActivityItemSource>(item.value<QVActivityObjectPtr>());
}
} // namespace

QVariantList QVActivityViewController::placeholders() {
  QVariantList out;
  const auto self = selfPtr();
  for (const QVariant &item : m_activityItems) {
    const auto source = QVActivityViewController_source(item);
    out << (source ? source->placeholderItemForSheet(self) : item);
  }
  return out;
}

std::vector<QVActivityPtr> QVActivityViewController::supportedActivities() {
  std::vector<QVActivityPtr> all = systemActivities();
  all.insert(all.end(), m_applicationActivities.begin(), m_applicationActivities.end());
  const QVariantList placeholderItems = placeholders();
  std::vector<QVActivityPtr> kept;
  for (const QVActivityPtr &activity : all)
    if (!m_excludedActivityTypes.contains(activity->activityType()) &&
        activity->canPerformActivityItems(placeholderItems))
      kept.push_back(activity);
  return kept;
}

QVariantList QVActivityViewController::populatedActivityItemsForActivityType(const QString &activityType) {
  QVariantList out;
  const auto self = selfPtr();
  for (const QVariant &item : m_activityItems) {
    const auto source = QVActivityViewController_source(item);
    if (!source) {
      out << item;
      continue;
    }
    const QVariant value = source->itemForSheetActivityType(self, activityType);
    if (value.isValid()) out << value;
  }
  return out;
}

void QVActivityViewController::performActivity(const QVActivityPtr &activity) {
  const QString type = activity->activityType();
  activity->prepareWithActivityItems(populatedActivityItemsForActivityType(type));
  const std::weak_ptr<QVActivityViewController> weak = selfPtr();
  activity->setCompletion([weak, type](bool completed) {
    const auto self = weak.lock();
    if (!self) return;
    if (self->m_calloutBarMenuController) self->m_calloutBarMenuController->hide();
    if (self->presentedViewController()) QV::qv_dismissModalViewControllerAnimated(*self, true);
    if (const CompletionHandler handler = self->m_completionHandler) handler(type, completed);
  });
  if (const auto screen = activity->activityViewController())
    QV::qv_presentModalViewControllerAnimated(*this, screen, true);
  else
    activity->performActivity();
}

void QVActivityViewController::viewDidLoad() {
  m_offeredActivities = supportedActivities();
  std::vector<QVMenuItemPtr> items;
  const std::weak_ptr<QVActivityViewController> weak = selfPtr();
  for (const QVActivityPtr &activity : m_offeredActivities) {
    const std::weak_ptr<QVActivity> weakActivity = activity;
    items.push_back(QVMenuItem::menuItemWithTitleActionBlock(activity->activityTitle(), [weak, weakActivity] {
      const auto self = weak.lock();
      const auto chosen = weakActivity.lock();
      if (self && chosen) self->performActivity(chosen);
    }));
  }
  UIViewControllerPtr child;
  if (m_presentationStyle != 0) {
    m_calloutBarMenuController = std::make_shared<QVCalloutBarMenuViewController>();
    m_calloutBarMenuController->setDelegate(std::weak_ptr<AEAnnotationPopoverViewControllerDelegate>(selfPtr()));
    m_calloutBarMenuController->setMenuItems(items);
    child = m_calloutBarMenuController;
  } else {
    m_menuController = QVViewController::make<QVMenuViewController>();
    m_menuController->setTheme(theme());
    m_menuController->setMenuItems(items);
    child = m_menuController;
  }
  QV::qv_addChildViewController(*this, child);
  view()->addSubview(child->view());
  child->didMoveToParentViewController(selfPtr());
  QVViewController::viewDidLoad();
}

void QVActivityViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (m_menuController) m_menuController->view()->setFrame(view()->bounds());
}

void QVActivityViewController::setTheme(const std::shared_ptr<QVTheme> &theme) {
  QVViewController::setTheme(theme);
  if (m_menuController) m_menuController->setTheme(theme);
}

CGSize QVActivityViewController::contentSizeForViewInPopover() const {
  return m_menuController ? m_menuController->contentSizeForViewInPopover() : CGSizeZero;
}

void QVActivityViewController::presentFromRect(const CGRect &rect, const UIViewPtr &target) {
  m_presentationStyle = 1;
  m_heldWhileShown = selfPtr();
  const UIViewPtr sheetView = view();
  sheetView->setFrame(target->bounds());
  target->addSubview(sheetView);
  m_calloutBarMenuController->presentFromRect(target->convertRectToView(rect, sheetView), sheetView);
}

void QVActivityViewController::didHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &) {
  if (isViewLoaded()) view()->removeFromSuperview();
  // Released once this call has returned.
  if (auto held = std::exchange(m_heldWhileShown, nullptr))
    dispatch_async(dispatch_get_main_queue(), [held] {});
}
