#include "Sync/EDDiscussionItemOperation.h"

void EDDiscussionItemOperation::main() {
  if (isCancelled()) return;
  scheduleDummyTimer();
  if (auto request = createRequest()) {
    {
      std::lock_guard lock(m_mutex);
      m_request = request;
    }
    request->send();
    waitWhile(
        [this] {
          std::lock_guard lock(m_mutex);
          return m_request != nullptr;
        },
        waitName());
    {
      std::lock_guard lock(m_mutex);
      m_request.reset();
    }
    if (!isCancelled()) updateDatabase();
  }
  invalidateDummyTimer();
}

bool EDDiscussionItemOperation::requestSuccessful() const {
  std::lock_guard lock(m_mutex);
  return m_successful;
}

void EDDiscussionItemOperation::requestDidFinish(const std::shared_ptr<EDDiscussionRequestBase> &request,
                                                 const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    if (request != m_request) return;
    m_successful = !error;
    m_request.reset();
  }
  wakeWaitingThread();
}

void EDDiscussionItemOperation::changeStore(const std::function<void()> &change) {
  if (!createPrivateContext()) return;
  change();
  (void)saveContextIfNeeded();
  removeDidSaveObserver();
  releasePrivateContext();
}
