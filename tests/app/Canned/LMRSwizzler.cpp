#include "LMRSwizzler.h"

#include "LMRMockResponseDataLoader.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURLProtocol.h"

#include <mutex>

namespace {
const QString kConnection = QStringLiteral("NSURLConnection");
const QString kMock = QStringLiteral("NSURLConnectionMock");
const QString kSend = QStringLiteral("sendAsynchronousRequest:queue:completionHandler:");

// Every http(s) load answered from the canned files, whichever form of URL loading asks.
class CannedURLProtocol final : public NSURLProtocol {
public:
  using NSURLProtocol::NSURLProtocol;
  static bool canInitWithRequest(const NSURLRequest &request) {
    const QString scheme = request.URL().scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
  }
  static NSURLRequest canonicalRequestForRequest(const NSURLRequest &request) { return request; }
  void startLoading() override {
    const auto c = client();
    if (!c) return;
    NSErrorPtr error;
    const auto tuple = LMRMockResponseDataLoader::sharedInstance().mockResponseForRequest(request(), &error);
    if (!tuple) {
      c->URLProtocolDidFailWithError(*this, error);
      return;
    }
    c->URLProtocolDidReceiveResponse(*this, tuple->response);
    if (!tuple->data.isEmpty()) c->URLProtocolDidLoadData(*this, tuple->data);
    c->URLProtocolDidFinishLoading(*this);
  }
  void stopLoading() override {}
};

std::mutex g_mutex;
bool g_swizzled = false;
} // namespace

bool LMRSwizzler::swizzleClassMethod(const QString &className, const QString &selector,
                                     const QString &swizzleClassName) {
  const bool known = selector == kSend && ((className == kConnection && swizzleClassName == kMock) ||
                                           (className == kMock && swizzleClassName == kConnection));
  std::lock_guard lock(g_mutex);
  if (!known || g_swizzled) {
    NSLog("LMRSwizzler: cannot exchange %@ of %@ and %@", selector, className, swizzleClassName);
    return false;
  }
  NSURLProtocol::registerClass<CannedURLProtocol>();
  g_swizzled = true;
  return true;
}

void LMRSwizzler::deswizzle() {
  std::lock_guard lock(g_mutex);
  if (!g_swizzled) return;
  NSURLProtocol::unregisterClass<CannedURLProtocol>();
  g_swizzled = false;
}

bool LMRSwizzler::isSwizzled() {
  std::lock_guard lock(g_mutex);
  return g_swizzled;
}
