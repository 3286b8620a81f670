#include "Network/EDPhonyURLProtocol.h"

bool EDPhonyURLProtocol::canInitWithRequest(const NSURLRequest &request) {
  return request.URL().scheme() == QLatin1String("vivoridu");
}

void EDPhonyURLProtocol::startLoading() {
  if (auto c = client()) c->URLProtocolDidFinishLoading(*this);
}
