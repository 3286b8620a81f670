#pragma once
// What opening the player needs in a test: a fresh shared media engine on the fake media backend
// for the scope, and the audio/video plug-in in the engine's shared registry as the launch
// registers it.

#include "FakeMediaBackend.h"
#include "ServiceRegistryScope.h"

#include "AV/QVAVPlayer.h"
#include "AssetsEngine/AEAssetEngine.h"
#include "Controllers/Player/EDAVPlugin.h"

#include <QCoreApplication>

#include <memory>

namespace lumora::test {

// The registry lives for the process and cannot forget a plug-in, so it is registered once.
inline void registerPlayerPlugin() {
  const auto registry = AEPluginRegistry::sharedInstance();
  if (!registry->pluginForAssetType(QStringLiteral("audiovideo")))
    registry->registerAssetEnginePlugin(std::make_shared<EDAVPlugin>());
}

class ScopedPlayerEngine {
public:
  ScopedPlayerEngine()
      : m_backend(std::make_unique<ScopedFake<FakeMediaBackend>>()), engine(std::make_shared<QVAVPlayer>()) {
    QVAVPlayer::setSharedPlayerFactory([made = engine] { return made; });
  }
  // The engine stopped and let go before the backend it plays on.
  ~ScopedPlayerEngine() {
    engine->stop();
    engine->setDelegate(std::weak_ptr<QVAVPlayerDelegate>());
    settle();
    QVAVPlayer::setSharedPlayerFactory(nullptr);
    engine.reset();
    settle();
    m_backend.reset();
  }
  ScopedPlayerEngine(const ScopedPlayerEngine &) = delete;
  ScopedPlayerEngine &operator=(const ScopedPlayerEngine &) = delete;
  FakeMediaBackend &fake() { return **m_backend; }

private:
  // Delivers what the engine posted while stopping (the test's processEvents, for any holder).
  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  std::unique_ptr<ScopedFake<FakeMediaBackend>> m_backend;

public:
  QVAVPlayerPtr engine;
};

} // namespace lumora::test
