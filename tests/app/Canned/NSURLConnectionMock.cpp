#include "NSURLConnectionMock.h"

#include "LMRMockResponseDataLoader.h"

#include "Foundation/dispatch.h"

void NSURLConnectionMock::sendAsynchronousRequest(const NSURLRequest &request,
                                                  const std::shared_ptr<NSOperationQueue> &queue,
                                                  NSURLConnection::CompletionHandler handler) {
  (void)queue;
  dispatch_async(
      dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [request, handler = std::move(handler)] {
        NSErrorPtr error;
        const auto tuple = LMRMockResponseDataLoader::sharedInstance().mockResponseForRequest(request, &error);
        if (handler) handler(tuple ? tuple->response : nullptr, tuple ? tuple->data : QByteArray(), error);
      });
}
