#include "NSURLProtocol.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct NSURLProtocol_Registry {
  std::mutex mutex;
  std::vector<std::pair<std::type_index, NSURLProtocol::Class>> classes; // the last registered first
  std::atomic<bool> any{false};                                          // loads without protocols take no lock
};

NSURLProtocol_Registry &NSURLProtocol_registry() {
  static auto *r = new NSURLProtocol_Registry;
  return *r;
}

void NSURLProtocol_removeLocked(NSURLProtocol_Registry &r, std::type_index type) {
  std::erase_if(r.classes, [&](const auto &entry) { return entry.first == type; });
}

} // namespace

bool NSURLProtocol::registerProtocol(std::type_index type, Class protocolClass) {
  auto &r = NSURLProtocol_registry();
  std::lock_guard lock(r.mutex);
  NSURLProtocol_removeLocked(r, type);
  r.classes.insert(r.classes.begin(), {type, std::move(protocolClass)});
  r.any = true;
  return true;
}

void NSURLProtocol::unregisterProtocol(std::type_index type) {
  auto &r = NSURLProtocol_registry();
  std::lock_guard lock(r.mutex);
  NSURLProtocol_removeLocked(r, type);
  r.any = !r.classes.empty();
}

std::shared_ptr<NSURLProtocol> NSURLProtocol::protocolForRequest(const NSURLRequest &request,
                                                                 std::weak_ptr<NSURLProtocolClient> client) {
  auto &r = NSURLProtocol_registry();
  if (!r.any) return nullptr;
  std::vector<Class> snapshot;
  {
    std::lock_guard lock(r.mutex);
    for (const auto &entry : r.classes)
      snapshot.push_back(entry.second);
  }
  // Asked outside the lock: a class may register or unregister others while it decides.
  for (const auto &protocolClass : snapshot) {
    if (protocolClass.canInitWithRequest(request))
      return protocolClass.make(protocolClass.canonicalRequestForRequest(request), std::move(client));
  }
  return nullptr;
}
