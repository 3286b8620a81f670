#pragma once
// Stand-ins for platform facilities that are not built yet: a labelled serial queue for
// synchronous use, the console log, the kit logger's file-and-line entry and the discardable-content protocol. Each
// goes away when the platform's own (dispatch queues, NSLog, QVLogger) is available; callers use only these names.

#include <QString>

#include <functional>
#include <mutex>

namespace QV::shim {

// A serial queue used only with synchronous submission. Running the block on the caller's thread
// under the queue's lock gives the same ordering and exclusion as dispatch_sync onto a serial queue.
class SerialQueue {
public:
  explicit SerialQueue(const char *label) : m_label(label) {}
  SerialQueue(const SerialQueue &) = delete;
  SerialQueue &operator=(const SerialQueue &) = delete;

  const char *label() const { return m_label; }
  void sync(const std::function<void()> &block) {
    std::lock_guard lock(m_mutex);
    block();
  }

private:
  const char *m_label;
  std::mutex m_mutex;
};

// The platform's console log (one line to standard error).
void consoleLog(const QString &line);
// The kit logger's file-and-line entry.
void log(const char *file, int line, const QString &message);

// Tests: receive every console and logger line in addition to standard error; an empty function
// stops it.
void setLogObserver(std::function<void(const QString &)> observer);

} // namespace QV::shim

// The platform's discardable-content protocol, until the platform declares it.
class NSDiscardableContent {
public:
  virtual ~NSDiscardableContent() = default;
  virtual bool beginContentAccess() = 0;
  virtual void endContentAccess() = 0;
  virtual void discardContentIfPossible() = 0;
  virtual bool isContentDiscarded() const = 0;
};

#define QV_SHIM_LOG(message) ::QV::shim::log(__FILE__, __LINE__, (message))
