#pragma once
// Loads URLs of the scheme "vivoridu" as empty: course HTML shown with such a base URL never
// reaches the network for its relative references. Registered while the application is active.

#include "Foundation/NSURLProtocol.h"

class EDPhonyURLProtocol final : public NSURLProtocol {
public:
  using NSURLProtocol::NSURLProtocol;

  // Exactly the scheme "vivoridu", compared case-sensitively.
  static bool canInitWithRequest(const NSURLRequest &request);
  static NSURLRequest canonicalRequestForRequest(const NSURLRequest &request) { return request; }

  // Finishes at once, with no response and no data.
  void startLoading() override;
  void stopLoading() override {}
};
