#include "NSURLConnectionMock.h"

void NSURLConnectionMock::sendAsynchronousRequest(const NSURLRequest &request,
                                                  const std::shared_ptr<NSOperationQueue> &queue,
                                                  NSURLConnection::CompletionHandler handler) {
  (void)request, (void)queue, (void)handler;
}
