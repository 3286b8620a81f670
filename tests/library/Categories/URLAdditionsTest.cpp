#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Categories/NSURL+QVAdditions.h"
#include "Foundation/NSNull.h"

#include <QDateTime>
#include <QFile>

using namespace lumora::test;

class URLAdditionsTest : public LumoraTest {
protected:
  static NSURL url(const char *text) { return NSURL::URLWithString(QString::fromUtf8(text)); }
};

TEST_F(URLAdditionsTest, QueryDictionaries) {
  const QVariantMap decoded = QV::percentEncodedStringToDictionary(QStringLiteral("a=b=c&d&a%20b=c%2Bd&e=1+2&bad=%FF"));
  EXPECT_EQ(decoded.value(QStringLiteral("a")).toString(), QStringLiteral("b"));
  EXPECT_TRUE(NSNull::isNull(decoded.value(QStringLiteral("d"))));
  EXPECT_EQ(decoded.value(QStringLiteral("a b")).toString(), QStringLiteral("c+d"));
  EXPECT_EQ(decoded.value(QStringLiteral("e")).toString(), QStringLiteral("1+2"));
  EXPECT_EQ(decoded.value(QStringLiteral("bad")).toString(), QStringLiteral("%FF"));
  EXPECT_TRUE(QV::percentEncodedStringToDictionary(QString()).isEmpty());

  const QVariantMap tricky{{QStringLiteral("k&=/?"), QStringLiteral("v&=/?#%")},
                           {QStringLiteral("flag"), NSNull::null()}};
  const QString text = QV::dictionaryToEscapedQueryString(tricky);
  EXPECT_EQ(text, QStringLiteral("flag&k%26%3D%2F%3F=v%26%3D%2F%3F%23%25"));
  EXPECT_EQ(QV::percentEncodedStringToDictionary(text), tricky);

  const struct {
    const char *url, *expected;
    bool fragment;
  } appends[] = {
      {"http://h.example/p?a=b&x=0", "http://h.example/p?a=b&x=1", false},
      {"http://h.example/p?k", "http://h.example/p?k&x=1", false},
      {"http://h.example/p", "http://h.example/p?x=1", false},
      {"http://h.example/p?q=1#a=b", "http://h.example/p?q=1#a=b&x=1", true},
  };
  for (const auto &a : appends) {
    const QVariantMap add{{QStringLiteral("x"), QStringLiteral("1")}};
    const NSURL result =
        a.fragment ? QV::URLByAppendingHashString(url(a.url), add) : QV::URLByAppendingQueryString(url(a.url), add);
    EXPECT_EQ(result.absoluteString(), QString::fromUtf8(a.expected)) << a.url;
  }
}

TEST_F(URLAdditionsTest, SchemesPathsAndStoreIdentifiers) {
  EXPECT_EQ(QV::URLByReplacingWithScheme(url("http://http.example/x"), QStringLiteral("https")).absoluteString(),
            QStringLiteral("https://http.example/x"));
  EXPECT_EQ(QV::URLByReplacingWithScheme(url("relative/path"), QStringLiteral("https")).absoluteString(),
            QStringLiteral("relative/path"));
  EXPECT_EQ(QV::href(url("http://h/a/b")), QStringLiteral("a/b"));
  EXPECT_EQ(QV::href(url("http://h/")), QStringLiteral(""));
  EXPECT_EQ(QV::unescapedPath(url("http://h/a%20b/c")), QStringLiteral("a b/c"));

  const struct {
    const char *url;
    long long id;
  } ids[] = {
      {"http://store.example/app/id123", 123},  {"http://store.example/app/idd123", 123},
      {"http://store.example/app?id=123", 123}, {"http://store.example/idea?id=123", 0},
      {"http://store.example/app/name", 0},
  };
  for (const auto &i : ids)
    EXPECT_EQ(QV::cleanUrlToStoreId(url(i.url)), i.id) << i.url;
  EXPECT_EQ(QV::cleanUrlToStoreTrackId(url("http://s.example/a?i=77")), 77);
  EXPECT_EQ(QV::cleanUrlToEpisodeGuid(url("http://s.example/a?episodeGuid=a%20b&x=1")), QStringLiteral("a b"));
  EXPECT_TRUE(QV::cleanUrlToEpisodeGuid(url("http://s.example/a")).isNull());

  const auto sheet = QV::storeSheetQueryDictionary(url("http://store.example/app?id=42&mt=8&flag"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->value(QStringLiteral("mt")), QVariant(QStringLiteral("8")));
  EXPECT_EQ(sheet->value(QV::QVStoreProductParameterITunesItemIdentifier), QVariant(42LL));
  EXPECT_FALSE(QV::storeSheetQueryDictionary(url("http://store.example/app?mt=8")));
  EXPECT_EQ(QV::storeSheetQueryDictionary(url("http://store.example/app/id9"))->value(QStringLiteral("id")),
            QVariant(9LL));
}

TEST_F(URLAdditionsTest, ExtendedAttributes) {
  const QString path = dataDir() + QStringLiteral("/file.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const NSURL fileURL = NSURL::fileURLWithPath(path);
  if (QV::setXattr(fileURL, QStringLiteral("hello"), QStringLiteral("com.example.note")) != 0) {
    GTEST_SKIP() << "the temporary folder does not keep extended attributes";
  }
  EXPECT_EQ(QV::xattrNamed(fileURL, QStringLiteral("com.example.note")), QStringLiteral("hello"));
  const QString long300(300, QLatin1Char('x'));
  ASSERT_EQ(QV::setXattr(fileURL, long300, QStringLiteral("com.example.long")), 0);
  EXPECT_EQ(QV::xattrNamed(fileURL, QStringLiteral("com.example.long")), long300);
  EXPECT_TRUE(QV::xattrNamed(fileURL, QStringLiteral("com.example.none")).isNull());
  EXPECT_TRUE(
      QV::xattrNamed(NSURL::fileURLWithPath(dataDir() + QStringLiteral("/missing")), QStringLiteral("x")).isNull());
}

TEST_F(URLAdditionsTest, LastModifiedFromHeadRequest) {
  LoopbackHTTPServer server;
  server.on("HEAD", QStringLiteral("/dated"),
            HTTPScriptedResponse::text(200, "").withHeader("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"));
  server.on("HEAD", QStringLiteral("/undated"), HTTPScriptedResponse::text(200, ""));
  const auto date = QV::lastModifiedDateOfResource(NSURL::URLWithString(server.urlString(QStringLiteral("/dated"))));
  ASSERT_TRUE(date);
  EXPECT_EQ(*date, NSDate::fromQDateTime(QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)));
  EXPECT_FALSE(QV::lastModifiedDateOfResource(NSURL::URLWithString(server.urlString(QStringLiteral("/undated")))));
  ASSERT_GE(server.requestCount(), 1);
  EXPECT_EQ(server.requests()[0].method, QByteArray("HEAD"));
}
