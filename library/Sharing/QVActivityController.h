#pragma once
// The kit's share stack. A client hands QVActivityController its share entries (item providers,
// and entries that expand into per-service providers) and optional extra activities; the
// controller flattens the entries, works out which of the ten known activity types no provider
// supports (those are excluded) and gives back the platform's share sheet or the kit's own,
// QVActivityViewController: a menu, or a callout bar, of activity titles that asks the providers
// for the chosen activity's items and runs it. Entries are `id` values (QVariant): a provider is a
// QVActivityObjectPtr; anything else (a string, a URL) is handed to every activity unchanged.

#include "Sharing/QVActivity.h"

#include "AssetsEngine/Annotations/AEAnnotationPopoverViewController.h"
#include "ViewControllers/QVMenuViewController.h"

#include "UIKit/UIActivityItemSource.h"
#include "UIKit/UIActivityViewController.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QVCalloutBarMenuViewController;

// What every share entry is, so one entry can adopt both protocols below.
class QVActivityObject {
public:
  virtual ~QVActivityObject() = default;
};
using QVActivityObjectPtr = std::shared_ptr<QVActivityObject>;
Q_DECLARE_METATYPE(QVActivityObjectPtr)

// A provider of one item per activity type, for either sheet: the platform's asks through
// UIActivityItemSource, the kit's through the sheet-neutral calls.
class QVActivityItemSource : public virtual QVActivityObject, public UIActivityItemSource {
public:
  virtual QStringList supportedActivityTypes() const = 0;
  virtual QVariant placeholderItemForSheet(const UIViewControllerPtr &sheet) = 0;
  virtual QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) = 0;
  const QString &activityType() const { return m_activityType; }
  void setActivityType(const QString &activityType) { m_activityType = activityType; }

  QVariant activityViewControllerPlaceholderItem(const std::shared_ptr<UIActivityViewController> &sheet) final {
    return placeholderItemForSheet(sheet);
  }
  QVariant itemForActivityType(const std::shared_ptr<UIActivityViewController> &sheet,
                               const QString &activityType) final {
    return itemForSheetActivityType(sheet, activityType);
  }

private:
  QString m_activityType;
};
using QVActivityItemSourcePtr = std::shared_ptr<QVActivityItemSource>;

// An entry that stands for other providers (each a provider, or again an expanding entry).
class QVActivityItemSourceExpanding : public virtual QVActivityObject {
public:
  virtual std::vector<QVActivityObjectPtr> expandedItemProviders() = 0;
};

// A provider whose item comes from a block, for the types it is given.
class QVBlockActivityItemProvider : public QVActivityItemSource {
public:
  using ResolutionBlock = std::function<QVariant(const QString &activityType)>;
  QVBlockActivityItemProvider(const QString &UTI, ResolutionBlock resolutionBlock)
      : m_UTI(UTI), m_resolutionBlock(std::move(resolutionBlock)) {}

  const QString &UTI() const { return m_UTI; }
  const ResolutionBlock &resolutionBlock() const { return m_resolutionBlock; }
  QStringList supportedActivityTypes() const override { return m_supportedActivityTypes; }
  void setSupportedActivityTypes(const QStringList &types) { m_supportedActivityTypes = types; }

  // "public.plain-text", "public.image" or "public.url": a value of that kind; others nil.
  QVariant placeholderItemForSheet(const UIViewControllerPtr &sheet) override;
  // Nil, without calling the block, for a type not supported.
  QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) override;

private:
  QString m_UTI;
  ResolutionBlock m_resolutionBlock;
  QStringList m_supportedActivityTypes;
};

class QVActivityViewController : public QVViewController, public AEAnnotationPopoverViewControllerDelegate {
public:
  using CompletionHandler = std::function<void(const QString &activityType, bool completed)>;

  QVActivityViewController(Token token, QVariantList activityItems, std::vector<QVActivityPtr> applicationActivities);

  // Mail, message and copy, new each time.
  static std::vector<QVActivityPtr> systemActivities();

  const QVariantList &activityItems() const { return m_activityItems; }
  const std::vector<QVActivityPtr> &applicationActivities() const { return m_applicationActivities; }
  const CompletionHandler &completionHandler() const { return m_completionHandler; }
  void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
  const QStringList &excludedActivityTypes() const { return m_excludedActivityTypes; }
  void setExcludedActivityTypes(const QStringList &types) { m_excludedActivityTypes = types; }
  // 0 a menu, 1 a callout bar; read when the view loads.
  int presentationStyle() const { return m_presentationStyle; }
  void setPresentationStyle(int style) { m_presentationStyle = style; }
  const QVMenuViewControllerPtr &menuController() const { return m_menuController; }
  const std::shared_ptr<QVCalloutBarMenuViewController> &calloutBarMenuController() const {
    return m_calloutBarMenuController;
  }
  // The offered activities, in their order (built when the view loads).
  const std::vector<QVActivityPtr> &offeredActivities() const { return m_offeredActivities; }

  std::vector<QVActivityPtr> supportedActivities();
  QVariantList placeholders();
  QVariantList populatedActivityItemsForActivityType(const QString &activityType);
  void performActivity(const QVActivityPtr &activity);
  // As a callout bar pointing at the rectangle of the view, the sheet's view laid over it.
  void presentFromRect(const CGRect &rect, const UIViewPtr &view);

  void setTheme(const std::shared_ptr<QVTheme> &theme) override;
  CGSize contentSizeForViewInPopover() const;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &popover) override;

private:
  std::shared_ptr<QVActivityViewController> selfPtr();

  QVariantList m_activityItems;
  std::vector<QVActivityPtr> m_applicationActivities;
  CompletionHandler m_completionHandler;
  QStringList m_excludedActivityTypes;
  int m_presentationStyle = 0;
  QVMenuViewControllerPtr m_menuController;
  std::shared_ptr<QVCalloutBarMenuViewController> m_calloutBarMenuController;
  std::vector<QVActivityPtr> m_offeredActivities;
  // Shown as a callout bar, nothing else holds the sheet until the bar is hidden.
  std::shared_ptr<QVActivityViewController> m_heldWhileShown;
};
using QVActivityViewControllerPtr = std::shared_ptr<QVActivityViewController>;

class QVActivityController {
public:
  using CompletionHandler = QVActivityViewController::CompletionHandler;

  // The ten types the exclusions are worked out over, in their order.
  static const QStringList &knownActivityTypes();

  QVActivityController(QVariantList activityItems, std::vector<QVActivityPtr> applicationActivities);

  const QVariantList &activityItems() const { return m_activityItems; }
  const std::vector<QVActivityPtr> &applicationActivities() const { return m_applicationActivities; }
  const CompletionHandler &completionHandler() const { return m_completionHandler; }
  void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }

  // The providers, flattened once: an entry that is a provider, then its own expansion; entries
  // that are neither are dropped. Empty for no entries.
  const std::vector<QVActivityItemSourcePtr> &expandedActivityItems();
  // The known types no provider supports.
  QStringList excludedActivityTypes();

  UIViewControllerPtr viewController() { return viewControllerForceQV(false); }
  // A new sheet, not yet presented: the platform's unless forced (the platform's takes no
  // application activities of the kit), else the kit's.
  UIViewControllerPtr viewControllerForceQV(bool force);
  // Always the kit's sheet, as a callout bar.
  QVActivityViewControllerPtr presentFromRect(const CGRect &rect, const UIViewPtr &view);

private:
  QVariantList m_activityItems;
  std::vector<QVActivityPtr> m_applicationActivities;
  CompletionHandler m_completionHandler;
  std::optional<std::vector<QVActivityItemSourcePtr>> m_expanded;
};
