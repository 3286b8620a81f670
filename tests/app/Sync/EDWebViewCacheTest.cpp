#include "StoreFixtureTest.h"

#include "Cache/QVPersistentCache.h"
#include "CoreData/NSEntityDescription.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSFileManager.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDWebViewCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {

const QString kCDN = QStringLiteral("https://cdn1.lumora-cdn.test");

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class EDWebViewCacheTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    auto context = EDCourseLibrary::sharedInstance()->libraryMoc();
    course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
    course->setCourseID("c1");
    course->setCourseURL("https://directory.lumora.test/Servalon/QXDirectory.svx/ra/courses/c1");
    const QString media = QString::fromLatin1(FixtureHost::kMedia);
    for (const char *name : {"/img/a.png", "/img/b.png"})
      server->route(media, "*", QString::fromLatin1(name),
                    HTTPScriptedResponse::text(200, QByteArray("bytes of ") + name, "image/png"));
  }
  void TearDown() override {
    runUntil([] { return EDWebViewCache::pendingRefreshCount() == 0; }, 0);
    course.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreServerTest::TearDown();
  }
  QString folder() const { return EDCourseLibrary::cacheDirectoryForCourse(course); }
  QString copyOf(const QString &url) const {
    return EDWebViewCache::localPathForImageURL(NSURL::URLWithString(url), folder());
  }
  void refresh(const QString &html) {
    platform::setNetworkStatus(1);
    EXPECT_EQ(EDWebViewCache::replaceAndCacheImagesInHTML(html, course), html);
    ASSERT_TRUE(runUntil([] { return EDWebViewCache::pendingRefreshCount() == 0; }, 0));
  }
  std::vector<QString> mediaRequests() const {
    std::vector<QString> out;
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)))
      out.push_back(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
    return out;
  }

  std::shared_ptr<EDEnhancedCourse> course;
};

TEST(EDWebViewCacheAddressesTest, PictureAddressesComeFromTheBodyInDocumentOrder) {
  struct Case {
    const char *name;
    QString html;
    QStringList sources;
  } cases[] = {
      {"empty", "", {}},
      {"no body", "<html><head><title>t</title></head></html>", {}},
      {"order and duplicates",
       "<html><body><p><img src=\"a.png\"></p><div><IMG SRC='b.png'><img alt=x></div><img src=a.png></body></html>",
       {"a.png", "b.png", "a.png"}},
      {"character references decoded", "<body><img src=\"p.png?x=1&amp;y=2\"></body>", {"p.png?x=1&y=2"}},
      {"unclosed elements", "<body><p><img src=\"a.png\"><p><table><td><img src=b.png>", {"a.png", "b.png"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EDWebViewCache::_imageURLSInHTML(c.html), c.sources);
  }
}

// Server paths only pick a hashed name inside the course's folder; relative addresses are joined
// with the course URL; addresses that are not on the web get no copy.
TEST_F(EDWebViewCacheTest, CopiesStayInsideTheCourseFolder) {
  const NSURL base = NSURL::URLWithString(course->courseURL());
  struct Case {
    QString src;
    QString resolved; // empty: no copy
  } cases[] = {
      {kCDN + "/img/a.png", kCDN + "/img/a.png"},
      {"pics/x.png", "https://directory.lumora.test/Servalon/QXDirectory.svx/ra/courses/pics/x.png"},
      {"/../../../../etc/passwd", "https://directory.lumora.test/etc/passwd"},
      {"//cdn1.lumora-cdn.test/img/b.png", kCDN + "/img/b.png"},
      {kCDN + "/%2e%2e/%2e%2e/secret.png", kCDN + "/%2e%2e/%2e%2e/secret.png"},
      {"file:///etc/passwd", ""},
      {"data:image/png;base64,AAAA", ""},
      {"", ""},
  };
  const QString root = QDir::cleanPath(folder());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.src.toStdString());
    const NSURL url = EDWebViewCache::resolvedImageURL(c.src, base);
    EXPECT_EQ(url.isNil() ? QString() : url.absoluteString(), c.resolved);
    const QString path = EDWebViewCache::localPathForImageURL(url, folder());
    if (c.resolved.isEmpty()) {
      EXPECT_TRUE(path.isEmpty());
      continue;
    }
    const QFileInfo info(path);
    EXPECT_EQ(QDir::cleanPath(info.absolutePath()), root);
    EXPECT_TRUE(info.fileName().contains(QRegularExpression("^[0-9a-f]{64}(\\.[a-z0-9]+)?$")))
        << info.fileName().toStdString();
  }
  // A course ID that cannot name a folder has no cache folder: the page goes back as it came.
  course->setCourseID("..");
  const QString html = "<body><img src=\"" + kCDN + "/img/a.png\"></body>";
  EXPECT_EQ(EDWebViewCache::replaceAndCacheImagesInHTML(html, course), html);
  EXPECT_EQ(EDWebViewCache::pendingRefreshCount(), 0);
  EXPECT_TRUE(mediaRequests().empty());
}

// Online the page comes back unchanged and the copies are fetched in the background, an address
// that occurs twice refreshed twice (the second time the copy exists). Offline only the src
// attributes of pictures with a copy change; the same address in the text stays.
TEST_F(EDWebViewCacheTest, OnlineRefreshesOfflineRewritesTheSourcesOfCopies) {
  const QString a = kCDN + "/img/a.png";
  // The address in text, in another tag's attribute and in a comment is no picture of the page.
  const QString text = "<p title=\"<img src='" + a + "'>\">See " + a + "</p><!-- <img src=\"" + a + "\"> -->";
  const QString html = "<html><body>" + text + "<img src=\"" + a + "\" alt=\"" + a + "\"><img src='" + a +
                       "'><img src=\"/img/none.png\"></body></html>";
  refresh(html);
  EXPECT_EQ(readFile(copyOf(a)), "bytes of /img/a.png");
  EXPECT_EQ(mediaRequests(), (std::vector<QString>{"GET /img/a.png", "HEAD /img/a.png"}));

  platform::setNetworkStatus(0);
  const QString local = NSURL::fileURLWithPath(copyOf(a), false).absoluteString();
  const QString expected = "<html><body>" + text + "<img src=\"" + local + "\" alt=\"" + a + "\"><img src=\"" + local +
                           "\"><img src=\"/img/none.png\"></body></html>";
  EXPECT_EQ(EDWebViewCache::replaceAndCacheImagesInHTML(html, course), expected);
  EXPECT_EQ(EDWebViewCache::pendingRefreshCount(), 0);
}

// A copy is fetched again only when the server's date is newer, or, without a server date, when
// it is three days old.
TEST_F(EDWebViewCacheTest, CopiesAreFetchedAgainByTheirAge) {
  const QString a = kCDN + "/img/a.png";
  const QString html = "<body><img src=\"" + a + "\"></body>";
  const double day = 86400;
  struct Case {
    const char *name;
    double copyAge;
    std::optional<double> serverAge; // Last-Modified, that long ago
    bool fetched;
  } cases[] = {
      {"undated, two days old", 2 * day, std::nullopt, false},
      {"undated, four days old", 4 * day, std::nullopt, true},
      {"newer than the server's", 4 * day, 5 * day, false},
      {"older than the server's", 2 * day, 1 * day, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = HTTPScriptedResponse::text(200, "fresh", "image/png");
    if (c.serverAge) {
      const QDateTime when = NSDate::dateWithTimeIntervalSinceNow(-*c.serverAge).toQDateTime().toUTC();
      answer.headers.append(
          {"Last-Modified", QLocale::c().toString(when, "ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1()});
    }
    server->route(QString::fromLatin1(FixtureHost::kMedia), "*", "/img/a.png", answer);
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(copyOf(a), "old"));
    ASSERT_TRUE(NSFileManager::defaultManager()->setAttributes(
        {{NSFileModificationDate, QVariant::fromValue(NSDate::dateWithTimeIntervalSinceNow(-c.copyAge))}}, copyOf(a)));
    server->clearRequests();
    refresh(html);
    EXPECT_EQ(readFile(copyOf(a)), c.fetched ? "fresh" : "old");
    EXPECT_EQ(mediaRequests().front(), "HEAD /img/a.png");
  }
}

// The persistent cache keeps each picture once, under its URL path.
TEST_F(EDWebViewCacheTest, CacheImagesKeepsEachPictureOnce) {
  auto cache = std::make_shared<EDWebViewCache>();
  const QString html = "<body><img src=\"" + kCDN + "/img/a.png\"><img src=\"" + kCDN + "/img/b.png\"></body>";
  for (int round = 0; round < 2; ++round) {
    cache->cacheImagesInHTML(html);
    ASSERT_TRUE(runUntil([] { return EDWebViewCache::pendingRefreshCount() == 0; }, 0));
  }
  EXPECT_EQ(mediaRequests(), (std::vector<QString>{"GET /img/a.png", "GET /img/b.png"}));
  EXPECT_EQ(cache->imageCache()->dataForKey("/img/b.png", "png"), "bytes of /img/b.png");
  EXPECT_EQ(cache->imageCache()->path(), QV::applicationCacheDirectory() + "/web-images-cache-impc-0");
}
