#pragma once
// The platform's asynchronous send, answered from the canned files on a background queue.
// LMRSwizzler puts it in place of the real one. Test builds only.

#include "Foundation/NSURLConnection.h"

class NSURLConnectionMock {
public:
  NSURLConnectionMock() = delete;
  // `queue` is not used: the handler runs on a global queue, as a network completion would.
  static void sendAsynchronousRequest(const NSURLRequest &request, const std::shared_ptr<NSOperationQueue> &queue,
                                      NSURLConnection::CompletionHandler handler);
};
