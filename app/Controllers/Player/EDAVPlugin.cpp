#include "EDAVPlugin.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex g_EDAVPlugin_mutex;
std::function<std::shared_ptr<EDAVPlugin>()> g_EDAVPlugin_factory;
std::once_flag g_EDAVPlugin_missing;
} // namespace

std::shared_ptr<EDAVPlugin> EDAVPlugin::make() {
  std::function<std::shared_ptr<EDAVPlugin>()> factory;
  {
    std::lock_guard lock(g_EDAVPlugin_mutex);
    factory = g_EDAVPlugin_factory;
  }
  if (factory) return factory();
  std::call_once(g_EDAVPlugin_missing,
                 [] { NSLog(QStringLiteral("EDAVPlugin: the media engine is not installed yet")); });
  return nullptr;
}

void EDAVPlugin::setFactory(std::function<std::shared_ptr<EDAVPlugin>()> factory) {
  std::lock_guard lock(g_EDAVPlugin_mutex);
  g_EDAVPlugin_factory = std::move(factory);
}
