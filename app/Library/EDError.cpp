#include "Library/EDError.h"

#include <mutex>
#include <unordered_set>

namespace {

std::mutex &EDError_lock() {
  static std::mutex lock;
  return lock;
}

// Leaked on purpose: errors may outlive static destruction in worker threads.
std::unordered_set<const NSError *> &EDError_live() {
  static auto *live = new std::unordered_set<const NSError *>;
  return *live;
}

void EDError_enlist(const NSError *error) {
  std::lock_guard<std::mutex> hold(EDError_lock());
  EDError_live().insert(error);
}

} // namespace

EDError::EDError(QString domain, NSInteger code, QVariantMap userInfo, bool errorPresentedToUser)
    : NSError(std::move(domain), code, std::move(userInfo)), m_errorPresentedToUser(errorPresentedToUser) {
  EDError_enlist(this);
}

EDError::EDError(const EDError &other) : NSError(other), m_errorPresentedToUser(other.m_errorPresentedToUser) {
  EDError_enlist(this);
}

EDError::~EDError() {
  std::lock_guard<std::mutex> hold(EDError_lock());
  EDError_live().erase(this);
}

const EDError *EDError::fromError(const NSError *error) {
  if (!error) return nullptr;
  std::lock_guard<std::mutex> hold(EDError_lock());
  return EDError_live().count(error) ? static_cast<const EDError *>(error) : nullptr;
}
