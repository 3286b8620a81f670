#pragma once
// An http(s) medium relayed to the decoder over loopback. The decoder's own HTTP source reads
// http://127.0.0.1:<port>/<token>, with Range requests to seek; the relay turns each into a
// request of the platform's URL loading to the real host (its proxy, trust anchors, TLS
// verification and per-hop redirect checks), without cookies or store identity, and passes the
// body on. A ranged request upstream carries If-Range with the first answer's validator.
//
// The relay listens on 127.0.0.1 only, on a port of its own, and answers only the one path with
// its unguessable token. It holds a few local connections at once and closes one that asks for
// nothing in time. A non-2xx answer, a changed file or a failed load fails the relay: it
// says so, stops listening and fetches nothing more. It also ends when closed (with its item).
//
// The sockets and loads live on the platform's URL loading thread; the events come on the main
// thread, never after close().

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>

class HTTPMediaRelay {
public:
  struct Events {
    // The address the decoder reads.
    std::function<void(const QUrl &local)> listening;
    std::function<void(const NSErrorPtr &error)> failed;
    // The decoder waits for bytes that do not come (true); they come again (false).
    std::function<void(bool starved)> starved;
    // Bytes from 0 that have been passed on without a gap, of `length`.
    std::function<void(long long contiguous, long long length)> progress;
  };

  static std::shared_ptr<HTTPMediaRelay> open(NSURL remote, Events events);
  ~HTTPMediaRelay();
  HTTPMediaRelay(const HTTPMediaRelay &) = delete;
  HTTPMediaRelay &operator=(const HTTPMediaRelay &) = delete;

  // Stops listening, drops the decoder's connections and every load. From any thread.
  void close();
  // Why the relay failed, set before the decoder is answered; nil while it has not. Any thread.
  NSErrorPtr error() const;

  // Time-out of each request upstream, restarted by every byte.
  static constexpr double kRequestTimeout = 30;
  // Held for the decoder at most; past it the load upstream pauses and goes on with a range.
  static constexpr long long kMaxQueued = 2LL << 20;
  // How long the decoder may wait for bytes owed before the relay says it starves, and how many
  // must come before it says it no longer does.
  static constexpr int kStarvedAfterMs = 250;
  static constexpr long long kFedAgainBytes = 64 << 10;
  // Local connections held at once (a decoder keeps one or two, and hangs up to seek); more are
  // refused. One that has sent no request head within kIdleTimeout seconds is closed.
  static constexpr std::size_t kMaxConnections = 8;
  static constexpr double kIdleTimeout = 10;

  struct Core;

private:
  explicit HTTPMediaRelay(std::shared_ptr<Core> core);
  std::shared_ptr<Core> m_core;
};
