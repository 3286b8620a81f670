#include "EDMaterialsScreenHooks.h"

#include "Foundation/NSLog.h"

#include <QSet>

#include <mutex>

namespace {
void EDMaterialsScreenHooks_unset(const char *what) {
  static std::mutex lock;
  static QSet<QString> told;
  std::lock_guard guard(lock);
  const QString name = QString::fromLatin1(what);
  if (told.contains(name)) return;
  told.insert(name);
  NSLog(QStringLiteral("materials screens: %1 is not available in this build").arg(name));
}
} // namespace

EDMaterialsScreenHooks &EDMaterialsScreenHooks::shared() {
  static EDMaterialsScreenHooks hooks;
  return hooks;
}

namespace EDMaterialsScreen {

#define ED_MATERIALS_HOOK(member, what, fallback)                                                                      \
  const auto &hook = EDMaterialsScreenHooks::shared().member;                                                          \
  if (!hook) {                                                                                                         \
    EDMaterialsScreenHooks_unset(what);                                                                                \
    return fallback;                                                                                                   \
  }

bool isPlayingMaterial(const std::shared_ptr<EDMaterial> &material) {
  ED_MATERIALS_HOOK(isPlayingMaterial, "the root controller", false);
  return hook(material);
}
bool rootIsPlaying() {
  ED_MATERIALS_HOOK(isPlaying, "the root controller", false);
  return hook();
}
void presentMaterial(const std::shared_ptr<EDMaterial> &material) {
  ED_MATERIALS_HOOK(presentMaterial, "the root controller", );
  hook(material);
}
void presentStoreSheet(const std::shared_ptr<EDMaterial> &material) {
  ED_MATERIALS_HOOK(presentStoreSheet, "the root controller", );
  hook(material);
}
void showLibrary() {
  ED_MATERIALS_HOOK(showLibrary, "the root controller", );
  hook();
}
void coverImage(const QString &key, CGSize size, std::function<void(const UIImagePtr &)> completion) {
  const auto &hook = EDMaterialsScreenHooks::shared().coverImage;
  if (!hook) {
    EDMaterialsScreenHooks_unset("the cover cache");
    if (completion) completion(nullptr);
    return;
  }
  hook(key, size, std::move(completion));
}
std::shared_ptr<UIViewController> makeStorePage(const NSURL &url) {
  ED_MATERIALS_HOOK(makeStorePage, "the store page", nullptr);
  return hook(url);
}
bool hasPlayer() {
  ED_MATERIALS_HOOK(hasPlayer, "the player", false);
  return hook();
}
EDMaterialsPlayerState playerState() {
  ED_MATERIALS_HOOK(playerState, "the player", EDMaterialsPlayerStateNone);
  return hook();
}
void play() {
  ED_MATERIALS_HOOK(play, "the player", );
  hook();
}
void pause() {
  ED_MATERIALS_HOOK(pause, "the player", );
  hook();
}
QString searchHighlightString(const QString &materialID) {
  ED_MATERIALS_HOOK(highlightStringForResultType, "the search session", QString());
  return hook(5, materialID);
}
void resumeClearingSearchURL() {
  ED_MATERIALS_HOOK(setSuspendClearingSearchURL, "the search session", );
  hook(false);
}

#undef ED_MATERIALS_HOOK

} // namespace EDMaterialsScreen
