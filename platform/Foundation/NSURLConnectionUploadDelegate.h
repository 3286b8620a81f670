#pragma once
// What a connection's delegate may also adopt to follow an upload: called on the connection's
// thread as the request's body goes out, with the bytes since the last call, all bytes sent so far
// and the body's length (64-bit).

#include <memory>

class NSURLConnection;

class NSURLConnectionUploadDelegate {
public:
  virtual ~NSURLConnectionUploadDelegate() = default;
  virtual void didSendBodyData(const std::shared_ptr<NSURLConnection> &connection, long long bytesWritten,
                               long long totalBytesWritten, long long totalBytesExpectedToWrite) = 0;
};
