#pragma once
// The one instance of a service class: made on first use, replaceable (tests put doubles in its
// place, the shell its real implementation), and safe to reach from any thread.

#include <memory>
#include <mutex>

template <class Service> class EDSharedService {
public:
  static std::shared_ptr<Service> get() {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_instance) s_instance = std::make_shared<Service>();
    return s_instance;
  }
  // Null puts the default back on the next use.
  static void set(std::shared_ptr<Service> service) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_instance = std::move(service);
  }

private:
  static inline std::mutex s_lock;
  static inline std::shared_ptr<Service> s_instance;
};
