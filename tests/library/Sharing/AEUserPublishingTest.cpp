// The store's tell-a-friend block and store links of a shared book, against the fixture's catalogue
// and pages over TLS, on the virtual clock: found, trimmed to the table and sanitised, cached, and
// falling back to the caller when the store has nothing, is slow or may not be asked.

#include "StoreFixtureTest.h"

#include "Sharing/AEUserPublishing.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"

#include <QUrlQuery>

#include <atomic>

using namespace lumora::test;

namespace {

const QString kWeb = QString::fromLatin1(FixtureHost::kWeb);
const QString kStoreHost = QString::fromLatin1(FixtureHost::kStore);

// A caller that knows the book; whether the store may be asked is its choice.
class BookSource : public AEUserPublishingDataSource {
public:
  QString userPublishingAssetAuthor(AEUserPublishing &, const QString &) override { return author; }
  QString userPublishingAssetTitle(AEUserPublishing &, const QString &) override { return title; }
  QString userPublishingAssetCategory(AEUserPublishing &, const QString &) override { return category; }
  NSURL userPublishingStoreURL(AEUserPublishing &, const QString &) override { return storeURL; }
  NSURL userPublishingStoreShortURL(AEUserPublishing &, const QString &) override { return shortURL; }
  bool userPublishingIsDownloadEnabled(AEUserPublishing &, const QString &) override { return download; }

  QString author = QStringLiteral("Mira Kell");
  QString title = QStringLiteral("Tides & Shores");
  QString category;
  NSURL storeURL = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/book/own"));
  NSURL shortURL = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/s/own"));
  bool download = true;
};

} // namespace

class AEUserPublishingTest : public StoreTest {
protected:
  // A book of the catalogue; its page (when given) at /taf/<id> on the web host.
  void addBook(std::uint64_t id, bool withPage, bool withLinks = true) {
    QVariantMap record;
    if (withPage)
      record.insert(QStringLiteral("tellAFriendMessageContentsUrl"),
                    QStringLiteral("https://%1/taf/%2").arg(kWeb).arg(id));
    if (withLinks) {
      record.insert(QStringLiteral("productUrl"), QStringLiteral("https://store.lumora.test/book/%1").arg(id));
      record.insert(QStringLiteral("shortUrl"), QStringLiteral("https://store.lumora.test/s/%1").arg(id));
    }
    server->scenario().catalogue()->addItem({id, QStringLiteral("book"), QStringLiteral("Book %1").arg(id), "1.0", 0,
                                             false, {}, record});
  }
  void servePage(std::uint64_t id, int status, const QByteArray &body) {
    server->route(kWeb, "GET", QStringLiteral("/taf/%1").arg(id), HTTPScriptedResponse::text(status, body, "text/html"));
  }
  // The call on a worker, as sharing makes it, the clock stepped meanwhile.
  template <typename Result> Result off(const std::function<Result()> &call) {
    Result result{};
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      result = call();
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 0.1));
    return result;
  }
  size_t lookups() const {
    size_t n = 0;
    for (const auto &r : server->requestsTo(kStoreHost))
      n += r.path == QLatin1String("/lookup");
    return n;
  }
  size_t pageLoads() const { return server->requestsTo(kWeb).size(); }

  AEUserPublishing publishing;
  BookSource source;
};

// What a tell-a-friend page yields: the first table through its closing tag (also at the very
// end of the page, in any letter case), with scripts, frames, event attributes and javascript:
// links gone; pages without a table, not in UTF-8 or failing give the block made here.
TEST_F(AEUserPublishingTest, TheStoresTableIsTrimmedSanitisedAndCached) {
  struct Case {
    const char *name;
    int status;
    QByteArray page;
    QStringList holds;    // empty: the generated block
    QStringList lacks;
  };
  const std::vector<Case> cases{
      {"one table", 200,
       "<html><body><p>Hi</p><table><tr><td>Tides</td></tr></table><p>Bye</p></body></html>",
       {"<table>", "Tides", "</table>"}, {"Hi", "Bye"}},
      {"two tables, upper case", 200, "<HTML><BODY><TABLE><TR><TD>First</TD></TR></TABLE><table><tr><td>Second</td></tr></table>",
       {"First"}, {"Second"}},
      {"ends with its table", 200, "<p>x</p><table><tr><td>Last</td></tr></table>", {"Last"}, {}},
      {"hostile", 200,
       "<table><tr><td onclick=\"steal()\">Safe<script>steal()</script><iframe src=\"https://evil.test\"></iframe>"
       "<a href=\" javascript:steal()\">link</a><img src=\"https://store.lumora.test/c.png\" onerror=\"x()\">"
       "<form action=\"https://evil.test\"><input></form><object data=\"x\"></object><embed src=\"y\"></td></tr></table>",
       {"Safe", "link", "https://store.lumora.test/c.png"},
       {"script", "iframe", "onclick", "onerror", "javascript", "form", "object", "embed", "steal"}},
      {"no table", 200, "<html><body><p>Nothing here</p></body></html>", {}, {"Nothing"}},
      {"an opening tag only", 200, "<p>a</p><table><tr><td>cut", {}, {"cut"}},
      {"not UTF-8", 200, QByteArray("<table><tr><td>caf\xe9</td></tr></table>"), {}, {"caf"}},
      {"server error", 500, "<table><tr><td>Oops</td></tr></table>", {}, {"Oops"}},
  };
  std::uint64_t id = 600;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    addBook(id, true);
    servePage(id, c.status, c.page);
    const QString storeID = QString::number(id);
    const QString html = off<QString>([&] { return publishing.bookInfoHTMLForStoreID(storeID, &source); });
    if (c.holds.isEmpty()) {
      EXPECT_TRUE(html.contains(QStringLiteral("Tides &amp; Shores"))) << html.toStdString();
    } else {
      EXPECT_TRUE(html.startsWith(QLatin1String("<table"), Qt::CaseInsensitive)) << html.toStdString();
      EXPECT_TRUE(html.endsWith(QLatin1String("</table>"), Qt::CaseInsensitive)) << html.toStdString();
    }
    for (const QString &part : c.holds)
      EXPECT_TRUE(html.contains(part, Qt::CaseInsensitive)) << part.toStdString() << " in " << html.toStdString();
    for (const QString &part : c.lacks)
      EXPECT_FALSE(html.contains(part, Qt::CaseInsensitive)) << part.toStdString() << " in " << html.toStdString();
    // A store answer is kept; the block made here is not.
    const size_t loads = pageLoads(), asked = lookups();
    EXPECT_EQ(off<QString>([&] { return publishing.bookInfoHTMLForStoreID(storeID, &source); }), html);
    EXPECT_EQ(pageLoads() == loads && lookups() == asked, !c.holds.isEmpty());
  }
}

// A book without its page's address in the catalogue is asked for at the built-in address.
TEST_F(AEUserPublishingTest, WithoutTheCataloguesAddressTheBuiltInOneIsAsked) {
  addBook(701, false);
  server->route(kWeb, "GET", QStringLiteral("/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody"),
                HTTPScriptedResponse::text(200, "<html><table><tr><td>Built in</td></tr></table></html>", "text/html"));
  const QString html = off<QString>([&] { return publishing.bookInfoHTMLForStoreID(QStringLiteral("701"), nullptr); });
  EXPECT_TRUE(html.contains(QStringLiteral("Built in"))) << html.toStdString();
  const auto asked = server->requestsTo(kWeb);
  ASSERT_EQ(asked.size(), 1u);
  const QUrlQuery query(asked[0].query);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("displayable-kind")), QStringLiteral("25"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("701"));
}

// Store links: the catalogue's, cached; a book without them takes the caller's, not cached.
TEST_F(AEUserPublishingTest, StoreLinksComeFromTheCatalogueElseTheCaller) {
  addBook(801, false);
  addBook(802, false, false);
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("801"), &source); }).absoluteString(),
            QStringLiteral("https://store.lumora.test/book/801"));
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeShortURLForStoreID(QStringLiteral("801"), &source); })
                .absoluteString(),
            QStringLiteral("https://store.lumora.test/s/801"));
  const size_t asked = lookups();
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("801"), &source); }).absoluteString(),
            QStringLiteral("https://store.lumora.test/book/801"));
  EXPECT_EQ(lookups(), asked) << "cached";
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("802"), &source); }),
            source.storeURL);
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeShortURLForStoreID(QStringLiteral("802"), &source); }),
            source.shortURL);
  const size_t before = lookups();
  (void)off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("802"), &source); });
  EXPECT_EQ(lookups(), before + 1) << "the caller's answer is not kept";
}

// A lookup answering after 3 s: nil once the 2 s wait is over, the request cancelled, and the next
// call asks again.
TEST_F(AEUserPublishingTest, ALateLookupGivesNothingAndIsAskedAgain) {
  addBook(901, false);
  server->setFault(kStoreHost, "GET", QStringLiteral("/lookup"), FixtureFault::delay(3));
  double took = 0;
  const NSURL found = off<NSURL>([&] {
    const double start = NSClock::monotonicNow();
    const NSURL url = publishing.storeURLForStoreID(QStringLiteral("901"), nullptr);
    took = NSClock::monotonicNow() - start;
    return url;
  });
  EXPECT_TRUE(found.isNil());
  EXPECT_GE(took, 2.0 - 1e-6);
  EXPECT_LT(took, 3.0);
  server->clearFaults();
  advance(2);
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("901"), nullptr); }).absoluteString(),
            QStringLiteral("https://store.lumora.test/book/901"));
  EXPECT_EQ(lookups(), 2u);
}

// No store item, or a caller that forbids the store: nothing is asked; the block is made here from
// the template (an empty title keeps its slot as a comment, no category empties its slot), and
// store links are the caller's only for a store item.
TEST_F(AEUserPublishingTest, WithoutTheStoreTheCallerAndTheTemplateSpeak) {
  addBook(1001, true);
  servePage(1001, 200, "<table><tr><td>Store</td></tr></table>");
  for (const char *id : {"0", "", "abc"}) {
    SCOPED_TRACE(id);
    const QString storeID = QString::fromLatin1(id);
    const QString html = off<QString>([&] { return publishing.bookInfoHTMLForStoreID(storeID, &source); });
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://store.lumora.test/book/own\">Tides &amp; Shores</a>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("By Mira Kell")));
    EXPECT_FALSE(html.contains(QStringLiteral("%%CATEGORY%%")));
    EXPECT_TRUE(off<NSURL>([&] { return publishing.storeURLForStoreID(storeID, &source); }).isNil());
    EXPECT_TRUE(publishing.bookInfoHTMLForStoreID(storeID, nullptr).isNull());
  }
  source.download = false;
  source.title.clear();
  source.category = QStringLiteral("Oceans");
  const QString html = off<QString>([&] { return publishing.bookInfoHTMLForStoreID(QStringLiteral("1001"), &source); });
  EXPECT_TRUE(html.contains(QStringLiteral("<!-- %%TITLE%% -->"))) << html.toStdString();
  EXPECT_TRUE(html.contains(NSLocalizedString(QStringLiteral("Email_Category")).replace("%@", "Oceans")));
  EXPECT_FALSE(html.contains(QStringLiteral("Store")));
  EXPECT_EQ(off<NSURL>([&] { return publishing.storeURLForStoreID(QStringLiteral("1001"), &source); }),
            source.storeURL);
  EXPECT_EQ(lookups(), 0u);
  EXPECT_EQ(pageLoads(), 0u);
}
