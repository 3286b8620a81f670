#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSThread.h"
#include "Networking/QVPodcastParser.h"
#include "Networking/QVXMLStreamOperation.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QFile>

#include <atomic>
#include <mutex>

using namespace lumora::test;

namespace {

struct Recorder final : NSXMLParserDelegate {
  std::mutex mutex;
  QStringList numbers; // the "n" attribute of every element, in order
  NSErrorPtr error;
  std::atomic<bool> onMainThread{false};
  void didStartElement(NSXMLParser &, const QString &, const QString &, const QString &,
                       const QVariantMap &attributes) override {
    std::lock_guard lock(mutex);
    if (NSThread::isMainThread()) onMainThread = true;
    if (attributes.contains(QStringLiteral("n"))) numbers.append(attributes.value(QStringLiteral("n")).toString());
  }
  void parseErrorOccurred(NSXMLParser &, const NSErrorPtr &e) override {
    std::lock_guard lock(mutex);
    error = e;
  }
};

QByteArray numberedDocument(int count) {
  QByteArray doc = "<?xml version=\"1.0\"?><list>";
  for (int i = 0; i < count; ++i)
    doc += "<i n=\"" + QByteArray::number(i) + "\">padding padding padding</i>";
  return doc + "</list>";
}

QStringList numbers(int count) {
  QStringList out;
  for (int i = 0; i < count; ++i)
    out.append(QString::number(i));
  return out;
}

} // namespace

class XMLStreamOperationTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
  }
  // Runs the operation on the main queue until it has finished and its completion has run.
  void run(const QVXMLStreamOperationPtr &operation) {
    std::atomic<bool> completed{false};
    operation->setCompletionBlock([&completed] { completed = true; });
    NSOperationQueue::mainQueue()->addOperation(operation);
    ASSERT_TRUE(runUntil([&] { return completed.load(); }));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isCancelled());
  }
  NSURL url(const QString &path) const { return NSURL::URLWithString(server.urlString(path)); }
  LoopbackHTTPServer server;
};

// Many times the 4096-byte pair: sent at once, the download finishes while the pair is full and the
// rest goes in on later space events; sent in pieces, the reader waits for what has not arrived.
TEST_F(XMLStreamOperationTest, LargeDocumentArrivesWholeAndInOrder) {
  const QByteArray doc = numberedDocument(4000);
  ASSERT_GT(doc.size(), 30 * 4096);
  for (const int chunkSize : {0, 5000}) {
    auto response = HTTPScriptedResponse::text(200, doc, "application/xml");
    response.chunkSize = chunkSize;
    server.on("GET", QStringLiteral("/doc.xml"), response);
    auto recorder = std::make_shared<Recorder>();
    const auto operation = QVXMLStreamOperation::operationWithURL(url(QStringLiteral("/doc.xml")), recorder);
    EXPECT_TRUE(operation->isConcurrent());
    run(operation);
    EXPECT_FALSE(recorder->error) << chunkSize << " " << recorder->error->description().toStdString();
    EXPECT_EQ(recorder->numbers, numbers(4000)) << chunkSize;
    EXPECT_FALSE(recorder->onMainThread);
    EXPECT_TRUE(operation->finishedDownloadingData());
  }
}

TEST_F(XMLStreamOperationTest, EmptyOrBrokenAnswersEndTheInputWithAnError) {
  HTTPScriptedResponse truncated = HTTPScriptedResponse::text(200, numberedDocument(2000), "application/xml");
  truncated.truncateBodyAt = 20000;
  HTTPScriptedResponse dropped;
  dropped.dropConnection = true;
  const struct {
    const char *name;
    HTTPScriptedResponse response;
    NSInteger code;
    int parsedAtLeast;
  } cases[] = {
      {"empty body", HTTPScriptedResponse::text(200, QByteArray()), NSXMLParserEmptyDocumentError, 0},
      {"connection dropped", dropped, NSXMLParserEmptyDocumentError, 0},
      {"body cut short", truncated, NSXMLParserPrematureDocumentEndError, 100},
  };
  for (const auto &c : cases) {
    server.on("GET", QStringLiteral("/bad.xml"), c.response);
    auto recorder = std::make_shared<Recorder>();
    const auto operation = QVXMLStreamOperation::operationWithURL(url(QStringLiteral("/bad.xml")), recorder);
    run(operation);
    ASSERT_TRUE(recorder->error) << c.name;
    EXPECT_EQ(recorder->error->domain(), NSXMLParserErrorDomain) << c.name;
    if (c.parsedAtLeast == 0) {
      EXPECT_EQ(recorder->error->code(), c.code) << c.name;
    }
    EXPECT_GE(recorder->numbers.size(), c.parsedAtLeast) << c.name; // what arrived was read
    EXPECT_EQ(recorder->numbers, numbers(int(recorder->numbers.size()))) << c.name;
  }
}

TEST_F(XMLStreamOperationTest, FeedParsesAsItDownloads) {
  QFile file(fixturePath(QStringLiteral("feeds/podcast-rss.xml")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  server.on("GET", QStringLiteral("/feed.xml"), HTTPScriptedResponse::text(200, bytes, "application/rss+xml"));

  const QVPodcastFeedPtr expected = QVPodcastParser::make()->parseWithData(bytes);

  std::atomic<bool> completed{false};
  QVPodcastFeedPtr streamed;
  {
    auto parser = QVPodcastParser::make();
    parser->parseStreamFromURL(url(QStringLiteral("/feed.xml")), [&](const QVPodcastFeedPtr &feed) {
      streamed = feed;
      completed = true;
    });
  } // the download keeps the parser alive
  ASSERT_TRUE(runUntil([&] { return completed.load(); }));
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->title(), expected->title());
  EXPECT_EQ(streamed->category(), expected->category());
  ASSERT_EQ(streamed->items().size(), expected->items().size());
  for (size_t i = 0; i < expected->items().size(); ++i) {
    EXPECT_EQ(streamed->items()[i]->guid(), expected->items()[i]->guid());
    EXPECT_EQ(streamed->items()[i]->itemDescription(), expected->items()[i]->itemDescription());
  }
}
