#include "NSStream.h"

#include "NSRunLoop.h"

#include <QByteArray>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

// What the two ends share. Each end's own state is kept here too, under the one lock.
struct NSStream::Pair {
  struct End {
    NSStreamStatus status = NSStreamStatusNotOpen;
    std::weak_ptr<NSStreamDelegate> delegate;
    std::shared_ptr<NSRunLoop> runLoop;
    bool countedAsSource = false;
    NSStreamEvent pending = NSStreamEventNone; // posted, not yet delivered
    NSErrorPtr error;
  };

  explicit Pair(NSUInteger capacity) : capacity(qsizetype(std::max<NSUInteger>(capacity, 1))) {}

  std::mutex mutex;
  std::condition_variable changed;
  const qsizetype capacity;
  QByteArray bytes;
  End input, output;
  std::weak_ptr<NSStream> inputStream, outputStream;

  End &end(bool isInput) { return isInput ? input : output; }
  bool writerDone() const { return output.status == NSStreamStatusClosed || output.status == NSStreamStatusError; }
};

void NSStream::getBoundStreamsWithBufferSize(NSUInteger bufferSize, NSInputStreamPtr *inputStream,
                                             NSOutputStreamPtr *outputStream) {
  auto pair = std::make_shared<Pair>(bufferSize);
  NSInputStreamPtr in(new NSInputStream(pair, true));
  NSOutputStreamPtr out(new NSOutputStream(pair, false));
  pair->inputStream = in;
  pair->outputStream = out;
  if (inputStream) *inputStream = std::move(in);
  if (outputStream) *outputStream = std::move(out);
}

NSStream::NSStream(std::shared_ptr<Pair> pair, bool isInput) : m_pair(std::move(pair)), m_isInput(isInput) {}

NSInputStream::NSInputStream() : NSStream(std::make_shared<Pair>(1), true) {}

NSStream::~NSStream() {
  std::lock_guard lock(m_pair->mutex);
  Pair::End &self = m_pair->end(m_isInput);
  if (self.countedAsSource) self.runLoop->removeSource();
  // A writing end that goes away ends the reader's input.
  self.status = NSStreamStatusClosed;
  m_pair->changed.notify_all();
}

void NSStream::updateSource() {
  Pair::End &self = m_pair->end(m_isInput);
  const bool counts = self.status == NSStreamStatusOpen && self.runLoop;
  if (counts == self.countedAsSource) return;
  self.countedAsSource = counts;
  if (counts)
    self.runLoop->addSource();
  else
    self.runLoop->removeSource();
}

void NSStream::open() {
  NSStreamEvent ready = NSStreamEventNone;
  {
    std::lock_guard lock(m_pair->mutex);
    Pair::End &self = m_pair->end(m_isInput);
    if (self.status != NSStreamStatusNotOpen) return;
    self.status = NSStreamStatusOpen;
    updateSource();
    if (m_isInput && (!m_pair->bytes.isEmpty() || m_pair->writerDone()))
      ready = m_pair->bytes.isEmpty() ? NSStreamEventEndEncountered : NSStreamEventHasBytesAvailable;
    if (!m_isInput && m_pair->bytes.size() < m_pair->capacity) ready = NSStreamEventHasSpaceAvailable;
  }
  post(NSStreamEventOpenCompleted);
  if (ready != NSStreamEventNone) post(ready);
}

void NSStream::close() {
  std::shared_ptr<NSStream> reader;
  {
    std::lock_guard lock(m_pair->mutex);
    Pair::End &self = m_pair->end(m_isInput);
    if (self.status == NSStreamStatusClosed) return;
    self.status = NSStreamStatusClosed;
    updateSource();
    m_pair->changed.notify_all();
    if (!m_isInput) reader = m_pair->inputStream.lock();
  }
  if (reader) reader->post(NSStreamEventEndEncountered);
}

NSStreamStatus NSStream::streamStatus() const {
  std::lock_guard lock(m_pair->mutex);
  const Pair::End &self = m_pair->end(m_isInput);
  if (m_isInput && self.status == NSStreamStatusOpen && m_pair->bytes.isEmpty() && m_pair->writerDone())
    return NSStreamStatusAtEnd;
  return self.status;
}

NSErrorPtr NSStream::streamError() const {
  std::lock_guard lock(m_pair->mutex);
  return m_pair->end(m_isInput).error;
}

void NSStream::setDelegate(std::weak_ptr<NSStreamDelegate> delegate) {
  std::lock_guard lock(m_pair->mutex);
  m_pair->end(m_isInput).delegate = std::move(delegate);
}

std::weak_ptr<NSStreamDelegate> NSStream::delegate() const {
  std::lock_guard lock(m_pair->mutex);
  return m_pair->end(m_isInput).delegate;
}

void NSStream::scheduleInRunLoop(const std::shared_ptr<NSRunLoop> &runLoop, const QString &) {
  std::lock_guard lock(m_pair->mutex);
  Pair::End &self = m_pair->end(m_isInput);
  if (self.countedAsSource) self.runLoop->removeSource();
  self.countedAsSource = false;
  self.runLoop = runLoop;
  updateSource();
}

void NSStream::removeFromRunLoop(const std::shared_ptr<NSRunLoop> &runLoop, const QString &) {
  std::lock_guard lock(m_pair->mutex);
  Pair::End &self = m_pair->end(m_isInput);
  if (self.runLoop != runLoop) return;
  if (self.countedAsSource) self.runLoop->removeSource();
  self.countedAsSource = false;
  self.runLoop.reset();
}

// One event of a kind waits at a time; the delivery checks that it still holds.
void NSStream::post(NSStreamEvent event) {
  std::shared_ptr<NSRunLoop> runLoop;
  {
    std::lock_guard lock(m_pair->mutex);
    Pair::End &self = m_pair->end(m_isInput);
    if (!self.runLoop || self.delegate.expired() || (self.pending & event)) return;
    self.pending = NSStreamEvent(self.pending | event);
    runLoop = self.runLoop;
  }
  runLoop->postSource([weak = weak_from_this(), event] {
    if (auto self = weak.lock()) self->deliver(event);
  });
}

void NSStream::deliver(NSStreamEvent event) {
  std::shared_ptr<NSStreamDelegate> delegate;
  {
    std::lock_guard lock(m_pair->mutex);
    Pair::End &self = m_pair->end(m_isInput);
    self.pending = NSStreamEvent(self.pending & ~event);
    if (self.status == NSStreamStatusClosed || self.status == NSStreamStatusNotOpen) return;
    if (event == NSStreamEventHasSpaceAvailable &&
        (m_pair->bytes.size() >= m_pair->capacity || m_pair->input.status == NSStreamStatusClosed))
      return;
    if (event == NSStreamEventHasBytesAvailable && m_pair->bytes.isEmpty()) return;
    delegate = self.delegate.lock();
  }
  if (delegate) delegate->handleEvent(*this, event);
}

NSInteger NSInputStream::read(char *buffer, NSUInteger maxLength) {
  std::shared_ptr<NSStream> writer;
  NSInteger count = 0;
  {
    std::unique_lock lock(m_pair->mutex);
    m_pair->changed.wait(lock, [this] {
      return !m_pair->bytes.isEmpty() || m_pair->writerDone() || m_pair->input.status != NSStreamStatusOpen;
    });
    if (m_pair->input.status != NSStreamStatusOpen) return -1;
    count = NSInteger(std::min<NSUInteger>(maxLength, NSUInteger(m_pair->bytes.size())));
    if (count == 0) return 0;
    std::memcpy(buffer, m_pair->bytes.constData(), size_t(count));
    m_pair->bytes.remove(0, qsizetype(count));
    m_pair->changed.notify_all();
    writer = m_pair->outputStream.lock();
  }
  if (writer) writer->post(NSStreamEventHasSpaceAvailable);
  return count;
}

bool NSInputStream::hasBytesAvailable() const {
  std::lock_guard lock(m_pair->mutex);
  return m_pair->input.status == NSStreamStatusOpen && !m_pair->bytes.isEmpty();
}

NSInteger NSOutputStream::write(const char *buffer, NSUInteger maxLength) {
  std::shared_ptr<NSStream> reader;
  NSInteger count = 0;
  {
    std::lock_guard lock(m_pair->mutex);
    if (m_pair->output.status != NSStreamStatusOpen) return -1;
    if (m_pair->input.status == NSStreamStatusClosed) {
      m_pair->output.status = NSStreamStatusError;
      m_pair->output.error = NSError::errorWithDomain(NSPOSIXErrorDomain, EPIPE);
      updateSource();
      m_pair->changed.notify_all();
      return -1;
    }
    count = NSInteger(std::min<NSUInteger>(maxLength, NSUInteger(m_pair->capacity - m_pair->bytes.size())));
    if (count == 0) return 0;
    m_pair->bytes.append(buffer, qsizetype(count));
    m_pair->changed.notify_all();
    reader = m_pair->inputStream.lock();
  }
  if (reader) reader->post(NSStreamEventHasBytesAvailable);
  return count;
}

bool NSOutputStream::hasSpaceAvailable() const {
  std::lock_guard lock(m_pair->mutex);
  return m_pair->output.status == NSStreamStatusOpen && m_pair->input.status != NSStreamStatusClosed &&
         m_pair->bytes.size() < m_pair->capacity;
}
