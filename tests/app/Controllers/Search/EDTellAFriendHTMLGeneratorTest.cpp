// The tell-a-friend mail body against the fixture's pages over TLS, on the virtual clock, and the
// parsing of mail links.

#include "StoreFixtureTest.h"

#include "Controllers/Courses/EDComposeMailData.h"
#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIApplication.h"

#include <QUrlQuery>

#include <atomic>

using namespace lumora::test;

namespace {
const QString kWeb = QString::fromLatin1(FixtureHost::kWeb);
const QString kPath = QStringLiteral("/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody");
} // namespace

class EDTellAFriendHTMLGeneratorTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    server->route(kWeb, "GET", kPath, [this](const FixtureRequest &request, FixtureScenario &) {
      const quint64 id = QUrlQuery(request.query).queryItemValue(QStringLiteral("id")).toULongLong();
      std::lock_guard lock(mutex);
      const auto page = pages.find(id);
      if (page == pages.end()) return HTTPScriptedResponse::text(404, {}, "text/plain");
      return HTTPScriptedResponse::text(page->second.first, page->second.second, "text/html");
    });
  }
  void serve(quint64 id, int status, const QByteArray &page) {
    std::lock_guard lock(mutex);
    pages[id] = {status, page};
  }
  // The fetch's answer, the clock stepped until it comes.
  std::optional<bool> fetch(quint64 id) {
    auto answer = std::make_shared<std::atomic<int>>(-1);
    generator->generateHTMLWithTarvidID(id, [answer](bool ok) { *answer = ok ? 1 : 0; });
    if (!runUntil([&] { return *answer >= 0; }, 0.1)) return std::nullopt;
    return *answer == 1;
  }
  size_t requests() const { return server->requestsTo(kWeb).size(); }

  std::mutex mutex;
  std::map<quint64, std::pair<int, QByteArray>> pages;
  std::shared_ptr<EDTellAFriendHTMLGenerator> generator = std::make_shared<EDTellAFriendHTMLGenerator>();
};

// What each page leaves as the mail body: every table from the first opening to the last closing
// tag, the lower-case openings centred, the paragraphs saying "Released:" on their line gone, and
// nothing that runs; a page without a whole table, not UTF-8 or failing leaves nothing.
TEST_F(EDTellAFriendHTMLGeneratorTest, ThePageBecomesTheSanitisedMailBody) {
  struct Case {
    const char *name;
    int status;
    QByteArray page;
    QStringList holds; // empty: nothing kept
    QStringList lacks;
    int centred = -1;
  };
  const std::vector<Case> cases{
      {"several tables, upper case", 200,
       "<html><body><p>intro</p><TABLE border=\"0\"><tr><td>A</td></tr></TABLE><p>mid</p>"
       "<table width=\"100%\"><tr><td>B</td></tr></table><p>after</p></body></html>",
       {"A", "mid", "B"}, {"intro", "after"}, 1},
      {"released on one line", 200,
       "<table ><tr><td><p>Keep</p><p class=\"r\">Released: 2014</p><p>Also</p><p>Released: 2015</p></td></tr></table>",
       {"Keep", "Also"}, {"Released"}, 1},
      {"released across lines", 200, "<table><tr><td><p>Released:\n2014</p></td></tr></table>", {"Released:"}, {}, 0},
      {"hostile", 200,
       "<table><tr><td onmouseover=\"x()\">Safe<script>x()</script><iframe src=\"https://evil.test\"></iframe>"
       "<a href=\"javascript:x()\">go</a></td></tr></table>",
       {"Safe", "go"}, {"script", "iframe", "onmouseover", "javascript"}, 0},
      {"no table", 200, "<html><p>none</p></html>", {}, {}},
      {"no closing tag", 200, "<table><tr><td>open", {}, {}},
      {"not UTF-8", 200, QByteArray("<table><tr><td>caf\xe9</td></tr></table>"), {}, {}},
      {"server error", 500, "<table><tr><td>x</td></tr></table>", {}, {}},
  };
  quint64 id = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    serve(++id, c.status, c.page);
    const auto ok = fetch(id);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, !c.holds.isEmpty());
    const QString html = generator->HTMLForTarvidID(id);
    EXPECT_EQ(html.isNull(), c.holds.isEmpty()) << html.toStdString();
    if (html.isNull()) continue;
    EXPECT_TRUE(html.startsWith(QLatin1String("<html>"))) << html.toStdString();
    for (const QString &part : c.holds)
      EXPECT_TRUE(html.contains(part)) << part.toStdString() << " in " << html.toStdString();
    for (const QString &part : c.lacks)
      EXPECT_FALSE(html.contains(part, Qt::CaseInsensitive)) << part.toStdString() << " in " << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("align=\"center\""), Qt::CaseInsensitive), c.centred) << html.toStdString();
  }
}

// Item 0 asks nothing; a second fetch while one runs answers YES at once and asks nothing more;
// a memory warning empties the cache until the next fetch.
TEST_F(EDTellAFriendHTMLGeneratorTest, OneFetchAtATimeAndAMemoryWarningForgets) {
  EXPECT_EQ(fetch(0), std::optional<bool>(false));
  EXPECT_EQ(requests(), 0u);

  serve(7, 200, "<table><tr><td>Seven</td></tr></table>");
  server->setFault(kWeb, "GET", kPath, FixtureFault::delay(5).once());
  auto first = std::make_shared<std::atomic<int>>(-1);
  generator->generateHTMLWithTarvidID(7, [first](bool ok) { *first = ok ? 1 : 0; });
  std::optional<bool> second;
  generator->generateHTMLWithTarvidID(7, [&](bool ok) { second = ok; });
  EXPECT_EQ(second, std::optional<bool>(true)) << "answered at once";
  ASSERT_TRUE(runUntil([&] { return *first >= 0; }, 0.5));
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(requests(), 1u);
  EXPECT_TRUE(generator->HTMLForTarvidID(7).contains(QStringLiteral("Seven")));

  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification, {});
  EXPECT_TRUE(generator->HTMLForTarvidID(7).isNull());
  EXPECT_EQ(fetch(7), std::optional<bool>(true));
  EXPECT_FALSE(generator->HTMLForTarvidID(7).isNull());
}

// Mail links: recipients split at commas and decoded, the subject decoded with its own "=" kept;
// another scheme or a second "?" gives nothing.
TEST(EDComposeMailDataTest, MailLinksGiveRecipientsAndSubject) {
  struct Case {
    const char *link;
    bool made;
    QStringList to;
    QString subject;
  };
  const std::vector<Case> cases{
      {"mailto:a@lumora.test,b%40lumora.test?subject=Question%20about%20HIS210", true,
       {"a@lumora.test", "b@lumora.test"}, "Question about HIS210"},
      {"mailto:", true, {""}, QString()},
      {"mailto:a@lumora.test?subject=a=b", true, {"a@lumora.test"}, "a=b"},
      {"mailto:a@lumora.test?cc=c@lumora.test&body=hi", true, {"a@lumora.test"}, QString()},
      {"mailto:a@lumora.test?subject=x?y", false, {}, QString()},
      {"MAILTO:a@lumora.test", false, {}, QString()},
      {"https://lumora.test/a", false, {}, QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    const auto data = EDComposeMailData::composeMailDataWithMailtoURL(NSURL::URLWithString(QString::fromLatin1(c.link)));
    ASSERT_EQ(data != nullptr, c.made);
    if (!data) continue;
    EXPECT_EQ(data->toRecipients(), c.to);
    EXPECT_EQ(data->subject(), c.subject);
    EXPECT_EQ(data->subject().isNull(), c.subject.isNull());
  }
}
