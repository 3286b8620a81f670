#pragma once
// The assets engine's application-wide managers, its per-asset cache folders and its plug-in
// registry. A plug-in declares the file extensions, URL schemes and asset type it serves and makes
// a helper for one URL; the helper gives the cover, the metadata and the viewer. When several
// plug-ins claim one extension or scheme, an aggregation plug-in stands for all of them and asks
// them in registration order.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AEAnnotationProvider;

inline const QString AssetEngineErrorDomain = QStringLiteral("AssetEngineErrorDomain");
// A helper that cannot make the viewer and lets the next plug-in try.
inline constexpr NSInteger AEAssetEngineErrorTryNextPlugin = 1005;
// No plug-in made a viewer.
inline constexpr NSInteger AEAssetEngineErrorNoViewer = 1006;

// What the engine asks the application.
class AEAppInfoMgr {
public:
  virtual ~AEAppInfoMgr() = default;
  virtual bool isLaunching() const = 0;
  virtual void setIsLaunching(bool launching) = 0;
  virtual QString osBuildVersion() const = 0;
  virtual bool isRunningInStoreDemoMode() = 0;
  virtual std::shared_ptr<UIViewController> mainViewController() const = 0;
  virtual std::optional<bool> isConnectedToInternet() const { return std::nullopt; }
};

// One asset: its type, its ID and where it is.
class AEAsset {
public:
  AEAsset(QString assetType, QString assetID, NSURL url)
      : m_assetType(std::move(assetType)), m_assetID(std::move(assetID)), m_url(std::move(url)) {}
  const QString &assetType() const { return m_assetType; }
  const QString &assetID() const { return m_assetID; }
  const NSURL &url() const { return m_url; }
  // "<AEAsset: 0x…>, assetType=…, assetID=…, url=…"
  QString description() const;

private:
  QString m_assetType, m_assetID;
  NSURL m_url;
};

// Answers for one asset URL. The optional questions have answers that mean "not answered".
class AEHelper {
public:
  using ViewControllerCompletion = std::function<void(const UIViewControllerPtr &viewer, const NSErrorPtr &error)>;
  virtual ~AEHelper() = default;
  virtual UIImagePtr helperCoverImage() = 0;
  virtual void helperViewControllerWithCompletion(ViewControllerCompletion completion) = 0;
  virtual QVariant helperMetadataForKey(const QString &key) = 0;
  virtual void helperDeletePersistentCache() = 0;
  virtual void setMetadata(const QVariant &value, const QString &key) { (void)value, (void)key; }
  // nullopt: not answered.
  virtual std::optional<bool> acknowledgeAnnotationProviderWillMergeAnnotationsWithAssetVersionMismatch(
      const std::shared_ptr<AEAnnotationProvider> &provider, const QString &assetVersion, const QString &assetID,
      const NSURL &assetURL) {
    (void)provider, (void)assetVersion, (void)assetID, (void)assetURL;
    return std::nullopt;
  }
  virtual std::shared_ptr<AEAnnotationProvider> annotationProvider() { return nullptr; }
};
using AEHelperPtr = std::shared_ptr<AEHelper>;

class AEPlugin {
public:
  virtual ~AEPlugin() = default;
  // Empty: the plug-in is found by extension and scheme only.
  virtual QString associatedAssetType() const = 0;
  virtual QStringList supportedFileExtensions() const = 0;
  virtual QStringList supportedUrlSchemes() const = 0;
  virtual AEHelperPtr helperForURL(const NSURL &url, const QVariantMap &options) = 0;
  virtual AEHelperPtr proofingHelperForMetadata(const QVariantMap &metadata) = 0;
  // nullopt: not answered.
  virtual std::optional<bool> deleteAssetAtURL(const NSURL &url) {
    (void)url;
    return std::nullopt;
  }
  virtual std::shared_ptr<AEAnnotationProvider> annotationProvider() const { return nullptr; }
  virtual void setAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &provider) { (void)provider; }
};
using AEPluginPtr = std::shared_ptr<AEPlugin>;

// A plug-in that names its asset type through assetType(), as the player's plug-in does; it
// serves no extension or scheme until it says otherwise.
class AEAssetEnginePlugin : public AEPlugin {
public:
  virtual QString assetType() const = 0;
  QString associatedAssetType() const override { return assetType(); }
  QStringList supportedFileExtensions() const override { return {}; }
  QStringList supportedUrlSchemes() const override { return {}; }
  AEHelperPtr helperForURL(const NSURL &, const QVariantMap &) override { return nullptr; }
  AEHelperPtr proofingHelperForMetadata(const QVariantMap &) override { return nullptr; }
};

class AEAssetEngine {
public:
  static void setAppInfoMgr(std::weak_ptr<AEAppInfoMgr> manager);
  static std::shared_ptr<AEAppInfoMgr> appInfoMgr();

  // Caches/AssetInfo/<type>/<first two characters of the ID, or "AE">/<ID>, made when missing.
  // Empty for an empty type or ID, for one that would name a folder outside AssetInfo, and when
  // the folder cannot be made (logged).
  static QString cachePathForAssetType(const QString &assetType, const QString &assetID);
  static QString cachePathForAssetID(const QString &assetID) {
    return cachePathForAssetType(QStringLiteral("AE"), assetID);
  }
};

// Several plug-ins for one extension or scheme, asked in registration order.
class AEAggregationPlugin : public AEPlugin, public std::enable_shared_from_this<AEAggregationPlugin> {
public:
  static std::shared_ptr<AEAggregationPlugin> initWithFileExtension(const QString &extension);
  static std::shared_ptr<AEAggregationPlugin> initWithUrlScheme(const QString &scheme);

  void addPlugin(const AEPluginPtr &plugin) { m_plugins.push_back(plugin); }
  const std::vector<AEPluginPtr> &plugins() const { return m_plugins; }

  QString associatedAssetType() const override { return {}; }
  QStringList supportedFileExtensions() const override;
  QStringList supportedUrlSchemes() const override;
  AEHelperPtr helperForURL(const NSURL &url, const QVariantMap &options) override;
  AEHelperPtr proofingHelperForMetadata(const QVariantMap &) override { return nullptr; }
  // The first plug-in that answers YES; else NO.
  std::optional<bool> deleteAssetAtURL(const NSURL &url) override;

private:
  AEAggregationPlugin() = default;
  std::vector<AEPluginPtr> m_plugins;
  QString m_extension, m_scheme;
};

// The helpers of an aggregation's plug-ins, made afresh for each question.
class AEAggregationhelper : public AEHelper {
public:
  AEAggregationhelper(std::vector<AEPluginPtr> plugins, NSURL url, QVariantMap options)
      : m_plugins(std::move(plugins)), m_url(std::move(url)), m_options(std::move(options)) {}

  UIImagePtr helperCoverImage() override;
  // The first helper's viewer; a helper failing with AssetEngineErrorDomain 1005 lets the next one
  // try. On the main queue; 1006 when no plug-in is left.
  void helperViewControllerWithCompletion(ViewControllerCompletion completion) override;
  QVariant helperMetadataForKey(const QString &key) override;
  void helperDeletePersistentCache() override;
  void setMetadata(const QVariant &value, const QString &key) override;
  std::optional<bool> acknowledgeAnnotationProviderWillMergeAnnotationsWithAssetVersionMismatch(
      const std::shared_ptr<AEAnnotationProvider> &provider, const QString &assetVersion, const QString &assetID,
      const NSURL &assetURL) override;
  std::shared_ptr<AEAnnotationProvider> annotationProvider() override;

private:
  std::vector<AEHelperPtr> helpers() const;
  void viewControllerFromPluginIndex(size_t index, ViewControllerCompletion completion);

  std::vector<AEPluginPtr> m_plugins;
  NSURL m_url;
  QVariantMap m_options;
};

class AEPluginRegistry {
public:
  AEPluginRegistry() = default;
  // Made on first use.
  static std::shared_ptr<AEPluginRegistry> sharedInstance();

  // Main thread, at launch, before any lookup: nothing is locked.
  void registerAssetEnginePlugin(const AEPluginPtr &plugin);
  void registerAssetEnginePluginForExtension(const AEPluginPtr &plugin, const QString &extension);
  void unregisterAssetEnginePlugin(const AEPluginPtr &) {}

  AEPluginPtr pluginForExtension(const QString &extension) const;
  // The path extension's plug-in, else the scheme's.
  AEPluginPtr pluginForURL(const NSURL &url) const;
  AEPluginPtr pluginForAssetType(const QString &assetType) const;

private:
  std::map<QString, AEPluginPtr> m_extensionPlugins; // lower-cased
  std::map<QString, AEPluginPtr> m_schemePlugins;    // as given
  std::map<QString, AEPluginPtr> m_assetTypePlugins;
};
