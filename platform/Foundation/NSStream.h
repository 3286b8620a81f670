#pragma once
// Byte streams: the bound pair, whose writing end feeds its reading end through a buffer of fixed
// size. Reading blocks until bytes arrive or the writing end closes; writing never blocks and takes
// what fits (0 when the buffer is full). A stream scheduled in a run loop tells its delegate about
// its events there, and counts as that loop's input source while it is open. An input stream may
// also be subclassed as a source of its own: it overrides what it serves (open, close, read, status,
// availability, delegate), as a request's body stream does.

#include "NSError.h"
#include "NSObjCRuntime.h"

#include <QString>

#include <cstdint>
#include <memory>

class NSStream;
class NSInputStream;
class NSOutputStream;
class NSRunLoop;
using NSStreamPtr = std::shared_ptr<NSStream>;
using NSInputStreamPtr = std::shared_ptr<NSInputStream>;
using NSOutputStreamPtr = std::shared_ptr<NSOutputStream>;

enum NSStreamStatus : NSUInteger {
  NSStreamStatusNotOpen = 0,
  NSStreamStatusOpening = 1,
  NSStreamStatusOpen = 2,
  NSStreamStatusReading = 3,
  NSStreamStatusWriting = 4,
  NSStreamStatusAtEnd = 5,
  NSStreamStatusClosed = 6,
  NSStreamStatusError = 7,
};

enum NSStreamEvent : NSUInteger {
  NSStreamEventNone = 0,
  NSStreamEventOpenCompleted = 1u << 0,
  NSStreamEventHasBytesAvailable = 1u << 1,
  NSStreamEventHasSpaceAvailable = 1u << 2,
  NSStreamEventErrorOccurred = 1u << 3,
  NSStreamEventEndEncountered = 1u << 4,
};

class NSStreamDelegate {
public:
  virtual ~NSStreamDelegate() = default;
  virtual void handleEvent(NSStream &stream, NSStreamEvent event) { (void)stream, (void)event; }
};

class NSStream : public std::enable_shared_from_this<NSStream> {
public:
  virtual ~NSStream();
  NSStream(const NSStream &) = delete;
  NSStream &operator=(const NSStream &) = delete;

  // A pair whose ends share a buffer of `bufferSize` bytes.
  static void getBoundStreamsWithBufferSize(NSUInteger bufferSize, NSInputStreamPtr *inputStream,
                                            NSOutputStreamPtr *outputStream);

  virtual void open();
  virtual void close();
  virtual NSStreamStatus streamStatus() const;
  virtual NSErrorPtr streamError() const;

  virtual void setDelegate(std::weak_ptr<NSStreamDelegate> delegate);
  virtual std::weak_ptr<NSStreamDelegate> delegate() const;
  // One run loop at a time; the mode is noted, events come in every mode.
  virtual void scheduleInRunLoop(const std::shared_ptr<NSRunLoop> &runLoop, const QString &mode);
  virtual void removeFromRunLoop(const std::shared_ptr<NSRunLoop> &runLoop, const QString &mode);

protected:
  struct Pair;
  NSStream(std::shared_ptr<Pair> pair, bool isInput);
  std::shared_ptr<Pair> m_pair;
  const bool m_isInput;

private:
  friend struct Pair;
  friend class NSInputStream;
  friend class NSOutputStream;
  void post(NSStreamEvent event);
  void deliver(NSStreamEvent event);
  void updateSource(); // with the pair's lock held
};

class NSInputStream : public NSStream {
public:
  // Reads up to `maxLength` bytes, waiting for the first: the count, 0 at the end, -1 when the
  // stream is not open (or, for a subclass, has failed: see streamError).
  virtual NSInteger read(char *buffer, NSUInteger maxLength);
  virtual bool hasBytesAvailable() const;

protected:
  // For a subclass that serves its own bytes: a stream of its own, not bound to an output end.
  NSInputStream();

private:
  friend class NSStream;
  using NSStream::NSStream;
};

class NSOutputStream : public NSStream {
public:
  // Writes what fits: the count (0 when the buffer is full), -1 when the stream is not open or the
  // reading end has closed.
  NSInteger write(const char *buffer, NSUInteger maxLength);
  bool hasSpaceAvailable() const;

private:
  friend class NSStream;
  using NSStream::NSStream;
};
