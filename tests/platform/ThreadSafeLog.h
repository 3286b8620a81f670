#pragma once
// A list that tests append to from several threads.

#include <QString>

#include <mutex>
#include <vector>

namespace lumora::test {

struct ThreadSafeLog {
  std::mutex mutex;
  std::vector<QString> entries;
  void add(const QString &e) {
    std::lock_guard lock(mutex);
    entries.push_back(e);
  }
  std::vector<QString> snapshot() {
    std::lock_guard lock(mutex);
    return entries;
  }
};

} // namespace lumora::test
