#pragma once
// The assets engine's application-wide settings and its plug-in registry, as the application
// shell sets them up at launch. The engine's asset machinery belongs to a later part; until it
// installs its registry (setSharedInstanceFactory) registrations are dropped (said once).

#include <QString>

#include <functional>
#include <memory>

class UIViewController;

// What the engine asks the application.
class AEAppInfoMgr {
public:
  virtual ~AEAppInfoMgr() = default;
  virtual bool isLaunching() const = 0;
  virtual void setIsLaunching(bool launching) = 0;
  virtual QString osBuildVersion() const = 0;
  virtual bool isRunningInStoreDemoMode() = 0;
  virtual std::shared_ptr<UIViewController> mainViewController() const = 0;
};

class AEAssetEngine {
public:
  static void setAppInfoMgr(std::weak_ptr<AEAppInfoMgr> manager);
  static std::shared_ptr<AEAppInfoMgr> appInfoMgr();
};

// A plug-in for an asset type (its file extensions and URL schemes).
class AEAssetEnginePlugin {
public:
  virtual ~AEAssetEnginePlugin() = default;
  virtual QString assetType() const = 0;
};

class AEPluginRegistry {
public:
  virtual ~AEPluginRegistry() = default;
  static std::shared_ptr<AEPluginRegistry> sharedInstance();
  static void setSharedInstanceFactory(std::function<std::shared_ptr<AEPluginRegistry>()> factory);
  virtual void registerAssetEnginePlugin(const std::shared_ptr<AEAssetEnginePlugin> &plugin) = 0;
};
