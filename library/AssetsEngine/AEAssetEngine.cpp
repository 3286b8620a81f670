#include "AEAssetEngine.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Logging/QVLogger.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/dispatch.h"

#include <QDir>

#include <mutex>

namespace {
std::mutex g_AEAssetEngine_mutex;
std::weak_ptr<AEAppInfoMgr> g_AEAssetEngine_appInfo;

// One path component that stays where it is put.
bool AEAssetEngine_isPlainComponent(const QString &name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void AEAssetEngine_deliverOnMain(AEHelper::ViewControllerCompletion completion, UIViewControllerPtr viewer,
                                 NSErrorPtr error) {
  if (!completion) return;
  dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), viewer = std::move(viewer),
                                             error = std::move(error)] { completion(viewer, viewer ? nullptr : error); });
}
} // namespace

QString AEAsset::description() const {
  return QStringLiteral("<AEAsset: %1>, assetType=%2, assetID=%3, url=%4")
      .arg(QVLogAddress(this), m_assetType, m_assetID, m_url.description());
}

void AEAssetEngine::setAppInfoMgr(std::weak_ptr<AEAppInfoMgr> manager) {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  g_AEAssetEngine_appInfo = std::move(manager);
}

std::shared_ptr<AEAppInfoMgr> AEAssetEngine::appInfoMgr() {
  std::lock_guard lock(g_AEAssetEngine_mutex);
  return g_AEAssetEngine_appInfo.lock();
}

QString AEAssetEngine::cachePathForAssetType(const QString &assetType, const QString &assetID) {
  // Both name folders: a type or ID that would climb out of the cache is refused.
  if (!AEAssetEngine_isPlainComponent(assetType) || !AEAssetEngine_isPlainComponent(assetID)) {
    QVLog(QStringLiteral("Refusing the cache folder of asset type {%@} ID {%@}"), assetType, assetID);
    return {};
  }
  const QString shard = assetID.size() < 2 ? QStringLiteral("AE") : assetID.left(2);
  if (!AEAssetEngine_isPlainComponent(shard)) return {};
  const QString path = QDir(QV::applicationCacheDirectory())
                           .filePath(QStringLiteral("AssetInfo/%1/%2/%3").arg(assetType, shard, assetID));
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(path, true, {}, &error)) {
    QVLog(QStringLiteral("Could not create cache [path: %@] %@"), path,
          error ? error->localizedDescription() : QString());
    return {};
  }
  return path;
}

std::shared_ptr<AEAggregationPlugin> AEAggregationPlugin::initWithFileExtension(const QString &extension) {
  std::shared_ptr<AEAggregationPlugin> plugin(new AEAggregationPlugin);
  plugin->m_extension = extension;
  return plugin;
}

std::shared_ptr<AEAggregationPlugin> AEAggregationPlugin::initWithUrlScheme(const QString &scheme) {
  std::shared_ptr<AEAggregationPlugin> plugin(new AEAggregationPlugin);
  plugin->m_scheme = scheme;
  return plugin;
}

QStringList AEAggregationPlugin::supportedFileExtensions() const {
  return m_extension.isEmpty() ? QStringList() : QStringList{m_extension};
}

QStringList AEAggregationPlugin::supportedUrlSchemes() const {
  return m_scheme.isEmpty() ? QStringList() : QStringList{m_scheme};
}

AEHelperPtr AEAggregationPlugin::helperForURL(const NSURL &url, const QVariantMap &options) {
  return std::make_shared<AEAggregationhelper>(m_plugins, url, options);
}

std::optional<bool> AEAggregationPlugin::deleteAssetAtURL(const NSURL &url) {
  for (const auto &plugin : m_plugins)
    if (plugin && plugin->deleteAssetAtURL(url).value_or(false)) return true;
  return false;
}

std::vector<AEHelperPtr> AEAggregationhelper::helpers() const {
  std::vector<AEHelperPtr> helpers;
  for (const auto &plugin : m_plugins)
    if (auto helper = plugin ? plugin->helperForURL(m_url, m_options) : nullptr) helpers.push_back(std::move(helper));
  return helpers;
}

UIImagePtr AEAggregationhelper::helperCoverImage() {
  for (const auto &helper : helpers())
    if (auto image = helper->helperCoverImage()) return image;
  return nullptr;
}

QVariant AEAggregationhelper::helperMetadataForKey(const QString &key) {
  for (const auto &helper : helpers()) {
    QVariant value = helper->helperMetadataForKey(key);
    if (value.isValid() && !value.isNull()) return value;
  }
  return {};
}

std::shared_ptr<AEAnnotationProvider> AEAggregationhelper::annotationProvider() {
  for (const auto &helper : helpers())
    if (auto provider = helper->annotationProvider()) return provider;
  return nullptr;
}

void AEAggregationhelper::setMetadata(const QVariant &value, const QString &key) {
  for (const auto &helper : helpers())
    helper->setMetadata(value, key);
}

void AEAggregationhelper::helperDeletePersistentCache() {
  for (const auto &helper : helpers())
    helper->helperDeletePersistentCache();
}

std::optional<bool> AEAggregationhelper::acknowledgeAnnotationProviderWillMergeAnnotationsWithAssetVersionMismatch(
    const std::shared_ptr<AEAnnotationProvider> &provider, const QString &assetVersion, const QString &assetID,
    const NSURL &assetURL) {
  for (const auto &helper : helpers())
    if (!helper->acknowledgeAnnotationProviderWillMergeAnnotationsWithAssetVersionMismatch(provider, assetVersion,
                                                                                          assetID, assetURL)
             .value_or(true))
      return false;
  return true;
}

void AEAggregationhelper::helperViewControllerWithCompletion(ViewControllerCompletion completion) {
  viewControllerFromPluginIndex(0, std::move(completion));
}

void AEAggregationhelper::viewControllerFromPluginIndex(size_t index, ViewControllerCompletion completion) {
  if (index >= m_plugins.size()) {
    AEAssetEngine_deliverOnMain(std::move(completion), nullptr,
                                NSError::errorWithDomain(AssetEngineErrorDomain, AEAssetEngineErrorNoViewer));
    return;
  }
  const auto helper = m_plugins[index] ? m_plugins[index]->helperForURL(m_url, m_options) : nullptr;
  if (!helper) {
    AEAssetEngine_deliverOnMain(std::move(completion), nullptr,
                                NSError::errorWithDomain(AssetEngineErrorDomain, AEAssetEngineErrorNoViewer));
    return;
  }
  // The helpers are made afresh: this one stays alive with the walk.
  auto plugins = m_plugins;
  auto self = std::make_shared<AEAggregationhelper>(std::move(plugins), m_url, m_options);
  helper->helperViewControllerWithCompletion(
      [self, helper, index, completion = std::move(completion)](const UIViewControllerPtr &viewer,
                                                                const NSErrorPtr &error) mutable {
        if (!viewer && error && error->domain() == AssetEngineErrorDomain &&
            error->code() == AEAssetEngineErrorTryNextPlugin && index + 1 < self->m_plugins.size()) {
          self->viewControllerFromPluginIndex(index + 1, std::move(completion));
          return;
        }
        AEAssetEngine_deliverOnMain(std::move(completion), viewer, error);
      });
}

std::shared_ptr<AEPluginRegistry> AEPluginRegistry::sharedInstance() {
  static const auto registry = std::make_shared<AEPluginRegistry>();
  return registry;
}

void AEPluginRegistry::registerAssetEnginePlugin(const AEPluginPtr &plugin) {
  if (!plugin) return;
  for (const QString &extension : plugin->supportedFileExtensions())
    registerAssetEnginePluginForExtension(plugin, extension);
  for (const QString &scheme : plugin->supportedUrlSchemes()) {
    auto &slot = m_schemePlugins[scheme];
    if (!slot) {
      slot = plugin;
    } else if (auto aggregation = std::dynamic_pointer_cast<AEAggregationPlugin>(slot)) {
      aggregation->addPlugin(plugin);
    } else {
      auto made = AEAggregationPlugin::initWithUrlScheme(scheme);
      made->addPlugin(slot);
      made->addPlugin(plugin);
      slot = made;
    }
  }
}

void AEPluginRegistry::registerAssetEnginePluginForExtension(const AEPluginPtr &plugin, const QString &extension) {
  if (!plugin) return;
  if (const QString type = plugin->associatedAssetType(); !type.isEmpty()) m_assetTypePlugins[type] = plugin;
  const QString key = extension.toLower();
  auto &slot = m_extensionPlugins[key];
  if (!slot) {
    slot = plugin;
    return;
  }
  auto made = AEAggregationPlugin::initWithFileExtension(key);
  made->addPlugin(slot);
  made->addPlugin(plugin);
  slot = made;
}

AEPluginPtr AEPluginRegistry::pluginForExtension(const QString &extension) const {
  if (m_extensionPlugins.empty() || extension.isEmpty()) return nullptr;
  const auto it = m_extensionPlugins.find(extension.toLower());
  return it == m_extensionPlugins.end() ? nullptr : it->second;
}

AEPluginPtr AEPluginRegistry::pluginForURL(const NSURL &url) const {
  if (auto plugin = pluginForExtension(url.pathExtension())) return plugin;
  const QString scheme = url.scheme();
  if (m_schemePlugins.empty() || scheme.isEmpty()) return nullptr;
  const auto it = m_schemePlugins.find(scheme);
  return it == m_schemePlugins.end() ? nullptr : it->second;
}

AEPluginPtr AEPluginRegistry::pluginForAssetType(const QString &assetType) const {
  const auto it = m_assetTypePlugins.find(assetType);
  return it == m_assetTypePlugins.end() ? nullptr : it->second;
}
