#pragma once
// An http(s) medium as a random-access device for the decoder, loaded by the platform's URL
// loading (its proxy, trust anchors, TLS verification and per-hop redirect checks). Requests carry
// no cookies and no store identity. The body arrives on the URL loading thread; a read past what
// has arrived asks again from there with a Range request (If-Range with the first answer's
// validator). A non-2xx answer, a changed file or a failed load ends the stream: reads then
// return nothing and nothing more is fetched.
//
// The decoder reads from the player's own thread, never the main thread. A read waits on a
// condition for its bytes, for a bounded time: the player's thread also carries what the player is
// told. A read that gives up answers nothing, which the decoder takes as the end; the stream
// remembers it and says when the bytes it wanted have come.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QIODevice>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct HTTPMediaStreamLink;

class HTTPMediaStream final : public QIODevice {
public:
  // Called on the thread that noticed, never with the stream's lock held.
  struct Events {
    // A read gave up waiting (true); the bytes it wanted have come since (false).
    std::function<void(bool starved)> starved;
    std::function<void(const NSErrorPtr &error)> failed;
    // Bytes from 0 that have arrived without a gap, of `length`.
    std::function<void(long long contiguous, long long length)> progress;
  };

  explicit HTTPMediaStream(NSURL url);
  ~HTTPMediaStream() override;

  void setEvents(Events events) { m_events = std::move(events); }
  // Sends the first request and waits for its answer: true once the length is known. Off the
  // main thread.
  bool start(NSErrorPtr *error);
  // Reads return at once and loading stops; from any thread.
  void abort();
  bool failed() const;
  // Reads wait long while the medium opens (the decoder takes a missing byte then as a broken
  // file), briefly while it plays.
  void setPatient(bool patient);
  // A read gave up since the last clearGaveUp().
  bool gaveUp() const;
  void clearGaveUp();

  bool isSequential() const override { return false; }
  qint64 size() const override;
  qint64 bytesAvailable() const override;
  bool atEnd() const override;

  // How long a read waits for its bytes: while the medium opens, and while it plays.
  static constexpr int kOpeningWaitMs = 3000;
  static constexpr int kPlayingWaitMs = 250;
  // Requests give up after this long without a byte.
  static constexpr double kRequestTimeout = 30;
  // At most this far past the last read is loaded ahead.
  static constexpr long long kReadAhead = 32LL << 20;
  // Segments are dropped beyond this many bytes held.
  static constexpr long long kMaxHeld = 48LL << 20;

protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  struct Loader;
  struct Segment {
    long long start = 0;
    QByteArray bytes;
    long long end() const { return start + bytes.size(); }
  };

  // With the lock held: starts loading at `offset`, replacing the running load.
  void loadFrom(long long offset, std::unique_lock<std::mutex> &lock);
  void stopLoading(std::unique_lock<std::mutex> &lock);
  void failLocked(const NSErrorPtr &error, std::unique_lock<std::mutex> &lock);
  const Segment *segmentAt(long long offset) const;
  void trimHeld();

  // From the loader, on the URL loading thread.
  void onResponse(std::uint64_t generation, long long offset, int status, long long total, QByteArray validator,
                  const NSErrorPtr &error);
  void onData(std::uint64_t generation, const QByteArray &data);
  void onEnd(std::uint64_t generation, const NSErrorPtr &error);

  const NSURL m_url;
  Events m_events;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  long long m_length = -1;
  QByteArray m_validator; // the first answer's ETag, else its Last-Modified
  bool m_answered = false;
  bool m_aborted = false;
  NSErrorPtr m_error;
  std::vector<Segment> m_segments;
  int m_loading = -1; // the segment the running load fills
  long long m_lastRead = 0;
  bool m_patient = true;
  long long m_gaveUpAt = -1; // where a read gave up
  bool m_gaveUpCovered = false; // its bytes have come (and that was said)
  std::uint64_t m_generation = 0;
  std::shared_ptr<Loader> m_loader;
  std::shared_ptr<HTTPMediaStreamLink> m_link; // what the loaders reach the stream through
};
