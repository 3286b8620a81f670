#include "HTTPMediaStream.h"

#include "AVFoundation/QtMultimediaBackend.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"

#include <QRegularExpression>

#include <chrono>

namespace {

// A read this far past the running load waits for it rather than asking again.
constexpr long long kWaitAhead = 64 << 10;

// "bytes a-b/total": a and total, or -1.
std::pair<long long, long long> HTTPMediaStream_contentRange(const QString &header) {
  static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+)\\s*$"));
  const auto match = form.match(header);
  if (!match.hasMatch()) return {-1, -1};
  return {match.captured(1).toLongLong(), match.captured(3).toLongLong()};
}

} // namespace

// What the loaders reach the stream through: it goes before the stream does.
struct HTTPMediaStreamLink {
  std::mutex mutex;
  HTTPMediaStream *stream = nullptr;
};

struct HTTPMediaStream::Loader final : NSURLConnectionDelegate {
  std::weak_ptr<HTTPMediaStreamLink> link;
  std::uint64_t generation = 0;
  long long offset = 0;
  std::mutex mutex;
  bool cancelled = false;
  NSURLConnectionPtr connection;

  static void start(const std::shared_ptr<Loader> &loader, const NSURLRequest &request) {
    platform::performOnURLLoadingThread([loader, request] {
      std::lock_guard lock(loader->mutex);
      if (loader->cancelled) return;
      loader->connection = NSURLConnection::connectionWithRequest(request, loader);
    });
  }
  void cancel() {
    NSURLConnectionPtr running;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      running = std::move(connection);
    }
    if (running) running->cancel();
  }
  template <class F> void withStream(F f) {
    const auto l = link.lock();
    if (!l) return;
    std::lock_guard lock(l->mutex);
    if (l->stream) f(*l->stream);
  }

  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &, const NSURLRequest &request,
                                              const NSURLResponsePtr &) override {
    // The platform checks each hop as the first request; media stays on http(s).
    const QString scheme = request.URL().scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return request;
  }
  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &response) override {
    const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    const int status = http ? int(http->statusCode()) : 0;
    long long total = response ? response->expectedContentLength() : -1;
    long long start = 0;
    QByteArray validator;
    if (http) {
      if (status == 206) std::tie(start, total) = HTTPMediaStream_contentRange(http->valueForHTTPHeaderField("Content-Range"));
      const QString etag = http->valueForHTTPHeaderField(QStringLiteral("ETag"));
      // If-Range takes only a strong validator.
      validator = (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
                      ? etag.toUtf8()
                      : http->valueForHTTPHeaderField(QStringLiteral("Last-Modified")).toUtf8();
    }
    withStream([&](HTTPMediaStream &s) { s.onResponse(generation, start, status, total, validator, nullptr); });
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) override {
    withStream([&](HTTPMediaStream &s) { s.onData(generation, data); });
  }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override {
    withStream([&](HTTPMediaStream &s) { s.onEnd(generation, nullptr); });
  }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) override {
    withStream([&](HTTPMediaStream &s) { s.onEnd(generation, error); });
  }
};

HTTPMediaStream::HTTPMediaStream(NSURL url)
    : m_url(std::move(url)), m_link(std::make_shared<HTTPMediaStreamLink>()) {
  m_link->stream = this;
}

HTTPMediaStream::~HTTPMediaStream() {
  abort();
  std::lock_guard lock(m_link->mutex);
  m_link->stream = nullptr;
}

bool HTTPMediaStream::start(NSErrorPtr *error) {
  std::unique_lock lock(m_mutex);
  if (!m_answered && !m_error && !m_loader) loadFrom(0, lock);
  const bool settled = m_changed.wait_for(lock, std::chrono::duration<double>(kRequestTimeout + 5), [&] {
    return m_answered || m_error || m_aborted;
  });
  if (!settled && !m_error)
    failLocked(platform::urlError(NSURLErrorTimedOut, m_url, QStringLiteral("The media server did not answer")), lock);
  if (error) *error = m_error;
  if (!m_answered || m_error || m_aborted) return false;
  lock.unlock();
  return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void HTTPMediaStream::abort() {
  std::unique_lock lock(m_mutex);
  m_aborted = true;
  stopLoading(lock);
  m_changed.notify_all();
}

bool HTTPMediaStream::failed() const {
  std::lock_guard lock(m_mutex);
  return m_error != nullptr;
}

qint64 HTTPMediaStream::size() const {
  std::lock_guard lock(m_mutex);
  return std::max(m_length, 0LL);
}

qint64 HTTPMediaStream::bytesAvailable() const {
  // What is left to read: a read waits for bytes that have not arrived.
  std::lock_guard lock(m_mutex);
  if (m_aborted || m_error) return 0;
  return std::max(m_length - pos(), 0LL);
}

bool HTTPMediaStream::atEnd() const {
  std::lock_guard lock(m_mutex);
  return m_aborted || m_error || pos() >= m_length;
}

const HTTPMediaStream::Segment *HTTPMediaStream::segmentAt(long long offset) const {
  for (const auto &s : m_segments)
    if (offset >= s.start && offset < s.end()) return &s;
  return nullptr;
}

void HTTPMediaStream::setPatient(bool patient) {
  std::lock_guard lock(m_mutex);
  m_patient = patient;
}

bool HTTPMediaStream::gaveUp() const {
  std::lock_guard lock(m_mutex);
  return m_gaveUpAt >= 0;
}

void HTTPMediaStream::clearGaveUp() {
  std::lock_guard lock(m_mutex);
  m_gaveUpAt = -1;
  m_gaveUpCovered = false;
}

qint64 HTTPMediaStream::readData(char *data, qint64 maxSize) {
  using Clock = std::chrono::steady_clock;
  const long long offset = pos();
  std::unique_lock lock(m_mutex);
  if (maxSize <= 0 || offset >= m_length) return 0;
  // The decoder takes a read as the whole size it asked for: fill it, across segments.
  const long long wanted = std::min<long long>(maxSize, m_length - offset);
  const auto patience = std::chrono::milliseconds(m_patient ? kOpeningWaitMs : kPlayingWaitMs);
  long long got = 0;
  auto began = Clock::now();
  while (got < wanted && !m_aborted && !m_error) {
    const long long at = offset + got;
    m_lastRead = at;
    if (const Segment *s = segmentAt(at)) {
      const long long n = std::min(wanted - got, s->end() - at);
      memcpy(data + got, s->bytes.constData() + (at - s->start), size_t(n));
      got += n;
      began = Clock::now();
      continue;
    }
    const bool waitForLoad = m_loading >= 0 && at >= m_segments[size_t(m_loading)].end() &&
                             at - m_segments[size_t(m_loading)].end() <= kWaitAhead;
    if (!waitForLoad) loadFrom(at, lock);
    const auto left = patience - (Clock::now() - began);
    if (left <= Clock::duration::zero()) {
      // The load goes on; the decoder hears of the bytes once they are here.
      const bool first = m_gaveUpAt < 0;
      m_gaveUpAt = at;
      m_gaveUpCovered = false;
      lock.unlock();
      if (first && m_events.starved) m_events.starved(true);
      return 0;
    }
    m_changed.wait_for(lock, left);
  }
  if (got < wanted) return 0; // failed or aborted: the decoder's reading ends
  const bool recovered = m_gaveUpAt >= 0;
  m_gaveUpAt = -1;
  m_gaveUpCovered = false;
  lock.unlock();
  if (recovered && m_events.starved) m_events.starved(false);
  return got;
}

void HTTPMediaStream::loadFrom(long long offset, std::unique_lock<std::mutex> &lock) {
  stopLoading(lock);
  if (m_aborted || m_error) return;
  // Go on from the end of a segment, or start one.
  m_loading = -1;
  for (size_t i = 0; i < m_segments.size(); ++i)
    if (m_segments[i].end() == offset) m_loading = int(i);
  if (m_loading < 0) {
    m_segments.push_back({offset, {}});
    m_loading = int(m_segments.size() - 1);
  }
  auto loader = std::make_shared<Loader>();
  loader->link = m_link;
  loader->generation = ++m_generation;
  loader->offset = offset;
  m_loader = loader;

  NSMutableURLRequest request(m_url, NSURLRequestReloadIgnoringLocalCacheData, kRequestTimeout);
  request.setHTTPShouldHandleCookies(false);
  // Ranges count the bytes as stored.
  request.setValueForHTTPHeaderField(QStringLiteral("identity"), QStringLiteral("Accept-Encoding"));
  if (m_answered) {
    request.setValueForHTTPHeaderField(QStringLiteral("bytes=%1-").arg(offset), QStringLiteral("Range"));
    if (!m_validator.isEmpty())
      request.setValueForHTTPHeaderField(QString::fromUtf8(m_validator), QStringLiteral("If-Range"));
  }
  Loader::start(loader, request);
}

void HTTPMediaStream::stopLoading(std::unique_lock<std::mutex> &) {
  m_loading = -1;
  ++m_generation;
  if (const auto loader = std::exchange(m_loader, nullptr)) loader->cancel();
}

void HTTPMediaStream::failLocked(const NSErrorPtr &error, std::unique_lock<std::mutex> &lock) {
  if (m_error || m_aborted) return;
  m_error = error;
  stopLoading(lock);
  m_changed.notify_all();
  NSLog(QStringLiteral("Media: the stream %@ failed: %@"), QtMultimediaBackend::loggable(m_url),
        error->localizedDescription());
  lock.unlock();
  if (m_events.failed) m_events.failed(error);
  lock.lock();
}

void HTTPMediaStream::onResponse(std::uint64_t generation, long long offset, int status, long long total,
                                 QByteArray validator, const NSErrorPtr &) {
  std::unique_lock lock(m_mutex);
  if (generation != m_generation || m_aborted || m_error) return;
  if (status < 200 || status > 299) {
    failLocked(platform::urlError(NSURLErrorBadServerResponse, m_url,
                                  QStringLiteral("The media server answered %1").arg(status)),
               lock);
    return;
  }
  if (!m_answered) {
    if (total < 0) {
      failLocked(platform::urlError(NSURLErrorBadServerResponse, m_url,
                                    QStringLiteral("The media server did not say how long the media is")),
                 lock);
      return;
    }
    m_length = total;
    m_validator = std::move(validator);
    m_answered = true;
  } else if (status != 206 || offset != m_segments[size_t(m_loading)].end() || total != m_length) {
    // A whole answer to If-Range: the file is not the one the first answer described.
    failLocked(platform::urlError(NSURLErrorBadServerResponse, m_url,
                                  QStringLiteral("The media changed on the server while it played")),
               lock);
    return;
  }
  m_changed.notify_all();
}

void HTTPMediaStream::onData(std::uint64_t generation, const QByteArray &data) {
  std::unique_lock lock(m_mutex);
  if (generation != m_generation || m_loading < 0 || m_aborted || m_error) return;
  Segment &segment = m_segments[size_t(m_loading)];
  segment.bytes.append(data);
  const long long loadedTo = segment.end();
  if (loadedTo - m_lastRead > kReadAhead) stopLoading(lock); // a later read asks on from here
  trimHeld();
  long long contiguous = 0;
  for (const auto &s : m_segments)
    if (s.start == 0) contiguous = std::max(contiguous, s.end());
  const long long length = m_length;
  // What a read gave up on has come (its whole wish or the rest of the file).
  const bool covered = m_gaveUpAt >= 0 && !m_gaveUpCovered && segmentAt(m_gaveUpAt) &&
                       (segmentAt(m_gaveUpAt)->end() - m_gaveUpAt >= 64 << 10 || segmentAt(m_gaveUpAt)->end() >= m_length);
  if (covered) m_gaveUpCovered = true;
  m_changed.notify_all();
  lock.unlock();
  if (m_events.progress) m_events.progress(contiguous, length);
  if (covered && m_events.starved) m_events.starved(false);
}

void HTTPMediaStream::onEnd(std::uint64_t generation, const NSErrorPtr &error) {
  std::unique_lock lock(m_mutex);
  if (generation != m_generation || m_aborted || m_error) return;
  m_loading = -1;
  m_loader.reset();
  if (error && error->code() != NSURLErrorCancelled) {
    failLocked(error, lock);
    return;
  }
  m_changed.notify_all();
}

void HTTPMediaStream::trimHeld() {
  long long held = 0;
  for (const auto &s : m_segments)
    held += s.bytes.size();
  // The segments farthest from the reader go first; never the one loading.
  while (held > kMaxHeld && m_segments.size() > 1) {
    size_t farthest = m_segments.size();
    long long distance = -1;
    for (size_t i = 0; i < m_segments.size(); ++i) {
      if (int(i) == m_loading) continue;
      const long long d = std::min(std::llabs(m_segments[i].start - m_lastRead), std::llabs(m_segments[i].end() - m_lastRead));
      if (d > distance) distance = d, farthest = i;
    }
    if (farthest == m_segments.size()) break;
    held -= m_segments[farthest].bytes.size();
    m_segments.erase(m_segments.begin() + long(farthest));
    if (m_loading > int(farthest)) --m_loading;
  }
  // Then what the reader has left behind in the loading segment.
  if (held > kMaxHeld && m_loading >= 0) {
    Segment &s = m_segments[size_t(m_loading)];
    const long long drop = std::min(held - kMaxHeld, std::max(m_lastRead - s.start, 0LL));
    if (drop > 0) {
      s.bytes.remove(0, qsizetype(drop));
      s.start += drop;
    }
  }
}
