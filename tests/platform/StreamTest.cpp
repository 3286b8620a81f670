#include "LumoraTest.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSStream.h"

#include <atomic>
#include <thread>

using namespace lumora::test;

class StreamTest : public LumoraTest {};

TEST_F(StreamTest, BoundPairTakesWhatFitsAndEndsWhenTheWriterCloses) {
  NSInputStreamPtr in;
  NSOutputStreamPtr out;
  NSStream::getBoundStreamsWithBufferSize(8, &in, &out);
  char buffer[16] = {};
  EXPECT_EQ(out->write("0123456789", 10), -1); // not open yet
  in->open();
  out->open();
  EXPECT_TRUE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write("0123456789", 10), 8);
  EXPECT_FALSE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write("89", 2), 0); // full: nothing taken, never blocks
  EXPECT_EQ(in->read(buffer, 3), 3);
  EXPECT_EQ(QByteArray(buffer, 3), "012");
  EXPECT_EQ(out->write("89", 2), 2);
  out->close();
  EXPECT_EQ(in->streamStatus(), NSStreamStatusOpen); // bytes remain
  EXPECT_EQ(in->read(buffer, sizeof buffer), 7);
  EXPECT_EQ(QByteArray(buffer, 7), "3456789");
  EXPECT_EQ(in->read(buffer, sizeof buffer), 0);
  EXPECT_EQ(in->streamStatus(), NSStreamStatusAtEnd);
  EXPECT_EQ(out->streamStatus(), NSStreamStatusClosed);
}

TEST_F(StreamTest, WritingAfterTheReaderClosedFails) {
  NSInputStreamPtr in;
  NSOutputStreamPtr out;
  NSStream::getBoundStreamsWithBufferSize(8, &in, &out);
  in->open();
  out->open();
  in->close();
  EXPECT_FALSE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write("x", 1), -1);
  EXPECT_EQ(out->streamStatus(), NSStreamStatusError);
  ASSERT_TRUE(out->streamError());
  char c;
  EXPECT_EQ(in->read(&c, 1), -1);
}

namespace {

// Feeds a payload into the writing end whenever it has space, on its run loop.
struct Pump final : NSStreamDelegate {
  QByteArray payload;
  qsizetype sent = 0;
  int opened = 0;
  void handleEvent(NSStream &stream, NSStreamEvent event) override {
    auto &out = static_cast<NSOutputStream &>(stream);
    if (event == NSStreamEventOpenCompleted) ++opened;
    if (event != NSStreamEventHasSpaceAvailable) return;
    const NSInteger n = out.write(payload.constData() + sent, NSUInteger(payload.size() - sent));
    ASSERT_GE(n, 0);
    sent += n;
    if (sent == payload.size()) out.close();
  }
};

} // namespace

// The reader blocks on its own thread while the writer is driven by space events on the main loop.
TEST_F(StreamTest, ScheduledWriterFeedsABlockingReaderInOrder) {
  NSInputStreamPtr in;
  NSOutputStreamPtr out;
  NSStream::getBoundStreamsWithBufferSize(16, &in, &out);
  auto pump = std::make_shared<Pump>();
  for (int i = 0; i < 400; ++i) // some 1 500 bytes: a hundred fillings of the pair
    pump->payload += QByteArray::number(i) + ',';
  out->setDelegate(pump);
  out->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
  in->open();
  out->open();
  EXPECT_TRUE(NSRunLoop::currentRunLoop()->hasSources()); // an open scheduled stream is input

  QByteArray received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[7];
    for (NSInteger n; (n = in->read(buffer, sizeof buffer)) > 0;)
      received.append(buffer, qsizetype(n));
    done = true;
  });
  runUntil([&] { return done.load(); });
  reader.join();
  EXPECT_EQ(pump->opened, 1);
  EXPECT_EQ(received, pump->payload);
  EXPECT_EQ(out->streamStatus(), NSStreamStatusClosed);
}
