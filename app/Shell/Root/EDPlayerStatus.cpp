#include "Shell/Root/EDPlayerStatus.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDPlayerStatus()> &EDPlayerStatus_hook() {
  static QVRegisteredHook<EDPlayerStatus()> hook(
      QStringLiteral("Player: no audio/video player installed; nothing plays"));
  return hook;
}
} // namespace

EDPlayerStatus EDPlayerStatus::current() {
  const auto get = EDPlayerStatus_hook().get();
  return get ? get() : EDPlayerStatus{};
}

void EDPlayerStatus::install(EDPlayerStatus status) {
  if (!status.state) {
    EDPlayerStatus_hook().set({});
    return;
  }
  EDPlayerStatus_hook().set([status] { return status; });
}
