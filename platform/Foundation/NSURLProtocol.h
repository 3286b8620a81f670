#pragma once
// URL protocols: registered classes that may claim a request before it goes to the network and
// answer it themselves. A connection asks the registered classes, the last registered first;
// the first that claims the request loads it, on the connection's thread and run loop, and the
// network never sees it. With no class registered, loading is unchanged.

#include "NSError.h"
#include "NSURLRequest.h"
#include "NSURLResponse.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <typeindex>

class NSURLProtocol;

// What a protocol tells about its load; called on the thread that runs startLoading.
class NSURLProtocolClient {
public:
  virtual ~NSURLProtocolClient() = default;
  virtual void URLProtocolDidReceiveResponse(NSURLProtocol &protocol, const NSURLResponsePtr &response) = 0;
  virtual void URLProtocolDidLoadData(NSURLProtocol &protocol, const QByteArray &data) = 0;
  virtual void URLProtocolDidFinishLoading(NSURLProtocol &protocol) = 0;
  virtual void URLProtocolDidFailWithError(NSURLProtocol &protocol, const NSErrorPtr &error) = 0;
};

class NSURLProtocol {
public:
  NSURLProtocol(const NSURLRequest &request, std::weak_ptr<NSURLProtocolClient> client)
      : m_request(request), m_client(std::move(client)) {}
  virtual ~NSURLProtocol() = default;
  NSURLProtocol(const NSURLProtocol &) = delete;
  NSURLProtocol &operator=(const NSURLProtocol &) = delete;

  const NSURLRequest &request() const { return m_request; }
  std::shared_ptr<NSURLProtocolClient> client() const { return m_client.lock(); }

  virtual void startLoading() = 0;
  // After the load ended or was cancelled; the client hears nothing more after it.
  virtual void stopLoading() = 0;

  // A class P answers `static bool canInitWithRequest(const NSURLRequest &)` and
  // `static NSURLRequest canonicalRequestForRequest(const NSURLRequest &)` and is made from the
  // canonical request and the client. Registering a class again moves it to the front.
  template <class P> static bool registerClass() {
    return registerProtocol(typeid(P),
                            {&P::canInitWithRequest, &P::canonicalRequestForRequest,
                             [](const NSURLRequest &request, std::weak_ptr<NSURLProtocolClient> client) {
                               return std::shared_ptr<NSURLProtocol>(std::make_shared<P>(request, std::move(client)));
                             }});
  }
  template <class P> static void unregisterClass() { unregisterProtocol(typeid(P)); }

  struct Class {
    std::function<bool(const NSURLRequest &)> canInitWithRequest;
    std::function<NSURLRequest(const NSURLRequest &)> canonicalRequestForRequest;
    std::function<std::shared_ptr<NSURLProtocol>(const NSURLRequest &, std::weak_ptr<NSURLProtocolClient>)> make;
  };
  // The protocol that claims the request, made with its canonical form; none when no
  // registered class claims it.
  static std::shared_ptr<NSURLProtocol> protocolForRequest(const NSURLRequest &request,
                                                           std::weak_ptr<NSURLProtocolClient> client);

private:
  static bool registerProtocol(std::type_index type, Class protocolClass);
  static void unregisterProtocol(std::type_index type);

  NSURLRequest m_request;
  std::weak_ptr<NSURLProtocolClient> m_client;
};
