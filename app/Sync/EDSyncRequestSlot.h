#pragma once
// The one request in flight of a framed operation and what its answer left: the operation's thread
// fills the slot before it sends and waits while the slot is in flight; the answer, on the
// transport's thread, keeps its result and clears the slot. A cancelled or timed-out wait abandons
// the slot, so a late answer finds another request (or none) and is dropped.

#include "Network/EDCUPRequest.h"
#include "Sync/EDSyncOperation.h"

#include <memory>
#include <mutex>
#include <optional>

template <class Request, class Result> class EDSyncRequestSlot {
public:
  using RequestPtr = std::shared_ptr<Request>;

  RequestPtr request() const {
    std::lock_guard lock(m_mutex);
    return m_request;
  }
  bool inFlight() const {
    std::lock_guard lock(m_mutex);
    return m_request != nullptr;
  }
  // Before the send: the request in flight, no result yet.
  void start(RequestPtr request) {
    std::lock_guard lock(m_mutex);
    m_request = std::move(request);
    m_result.reset();
  }
  // The answer: false (nothing kept) when `request` is not the one in flight. A result is kept only
  // when the answer is not a failure.
  bool finish(const RequestPtr &request, std::optional<Result> result) {
    std::lock_guard lock(m_mutex);
    if (!request || request != m_request) return false;
    m_result = std::move(result);
    m_request.reset();
    return true;
  }
  void abandon() {
    std::lock_guard lock(m_mutex);
    m_request.reset();
  }
  std::optional<Result> result() const {
    std::lock_guard lock(m_mutex);
    return m_result;
  }
  std::optional<Result> takeResult() {
    std::lock_guard lock(m_mutex);
    auto result = std::move(m_result);
    m_result.reset();
    return result;
  }

private:
  mutable std::mutex m_mutex;
  RequestPtr m_request;
  std::optional<Result> m_result;
};

// Frame step 4 on a slot that the caller has started and sent: waits until the answer cleared it;
// a cancelled or timed-out wait abandons it. Answers whether the answer came.
template <class Request, class Result>
bool EDWaitForSlot(EDSyncOperation &operation, EDSyncRequestSlot<Request, Result> &slot, const char *methodName) {
  if (operation.waitWhile([&slot] { return slot.inFlight(); }, methodName)) return true;
  slot.abandon();
  return false;
}

// Frame step 4 for a store-authenticated request (the caller has passed the network gate): the
// slot holds the request, which reports to `delegate`; nothing is waited for when the send fails
// or the operation is cancelled by then. Answers whether the answer came.
template <class Result>
bool EDSendAndWait(EDSyncOperation &operation, EDSyncRequestSlot<EDCUPRequest, Result> &slot,
                   const EDCUPRequestPtr &request, std::weak_ptr<EDCUPRequestDelegate> delegate,
                   const char *methodName) {
  if (!request) return false;
  request->setDelegate(std::move(delegate));
  slot.start(request);
  if (!request->send() || operation.isCancelled()) {
    slot.abandon();
    return false;
  }
  return EDWaitForSlot(operation, slot, methodName);
}
