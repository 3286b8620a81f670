#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLComponents.h"

#include <QDir>

using namespace lumora::test;

class URLTest : public LumoraTest {};

TEST_F(URLTest, ValidOrNilAndItsParts) {
  const char *invalid[] = {
      "",     "http://a b/", "http://h/%zz", "http://h/#a#b", "http://h:8x/", "http://h/\xc3\xa9", "http://h/[x]",
      "a\"b", "http://[::1/"};
  for (const char *text : invalid) {
    EXPECT_TRUE(NSURL::URLWithString(QString::fromUtf8(text)).isNil()) << text;
  }

  const NSURL url =
      NSURL::URLWithString(QStringLiteral("HTTPS://me:pw@Example.com:8443/a/b%20c/file.tar.gz/?q=1&r#frag"));
  ASSERT_FALSE(url.isNil());
  EXPECT_EQ(url.absoluteString(), QStringLiteral("HTTPS://me:pw@Example.com:8443/a/b%20c/file.tar.gz/?q=1&r#frag"));
  EXPECT_EQ(url.scheme(), QStringLiteral("HTTPS"));
  EXPECT_EQ(url.user(), QStringLiteral("me"));
  EXPECT_EQ(url.password(), QStringLiteral("pw"));
  EXPECT_EQ(url.host(), QStringLiteral("Example.com"));
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), QStringLiteral("/a/b c/file.tar.gz"));
  EXPECT_EQ(url.query(), QStringLiteral("q=1&r"));
  EXPECT_EQ(url.fragment(), QStringLiteral("frag"));
  EXPECT_EQ(url.lastPathComponent(), QStringLiteral("file.tar.gz"));
  EXPECT_EQ(url.pathExtension(), QStringLiteral("gz"));
  EXPECT_EQ(url.pathComponents(), (QStringList{"/", "a", "b c", "file.tar.gz"}));

  const NSURL bare = NSURL::URLWithString(QStringLiteral("http://h"));
  EXPECT_TRUE(bare.path().isEmpty());
  EXPECT_FALSE(bare.port());
  EXPECT_TRUE(bare.query().isNull());
  EXPECT_EQ(NSURL::URLWithString(QStringLiteral("http://[::1]:80/")).host(), QStringLiteral("::1"));
  EXPECT_EQ(NSURL::URLWithString(QStringLiteral("mailto:a@b")).path(), QStringLiteral("a@b"));
  EXPECT_EQ(NSURL::URLWithString(QStringLiteral("x/y")).path(), QStringLiteral("x/y")); // relative, no scheme
}

TEST_F(URLTest, ResolvesAgainstABase) {
  const NSURL base = NSURL::URLWithString(QStringLiteral("http://a/b/c/d;p?q"));
  const struct {
    const char *relative;
    const char *absolute;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"https://other/x", "https://other/x"},
  };
  for (const auto &c : cases) {
    const QString text = QString::fromLatin1(c.relative);
    const NSURL url = NSURL::URLWithString(text, base);
    if (text.isEmpty()) {
      EXPECT_TRUE(url.isNil());
      continue;
    }
    ASSERT_FALSE(url.isNil()) << c.relative;
    EXPECT_EQ(url.absoluteString(), QString::fromLatin1(c.absolute)) << c.relative;
    EXPECT_EQ(url.relativeString(), text);
    EXPECT_EQ(url.baseURL().absoluteString(), base.absoluteString());
  }
}

TEST_F(URLTest, FileURLsAndAppending) {
  QDir().mkpath(dataDir() + QStringLiteral("/My Folder"));
  const NSURL folder = NSURL::fileURLWithPath(dataDir() + QStringLiteral("/My Folder"));
  EXPECT_TRUE(folder.isFileURL());
  EXPECT_TRUE(folder.absoluteString().startsWith(QStringLiteral("file:///")));
  EXPECT_TRUE(folder.absoluteString().endsWith(QStringLiteral("/My%20Folder/")));
  EXPECT_EQ(folder.path(), dataDir() + QStringLiteral("/My Folder"));
  EXPECT_TRUE(folder.host().isNull());
  const NSURL file = folder.URLByAppendingPathComponent(QStringLiteral("a b#1.txt"));
  EXPECT_EQ(file.path(), dataDir() + QStringLiteral("/My Folder/a b#1.txt"));
  EXPECT_EQ(file.lastPathComponent(), QStringLiteral("a b#1.txt"));
  EXPECT_EQ(NSURL::fileURLWithPath(QStringLiteral("/tmp/x.txt"), false).absoluteString(),
            QStringLiteral("file:///tmp/x.txt"));

  const NSURL web = NSURL::URLWithString(QStringLiteral("http://h/api?x=1#f"));
  EXPECT_EQ(web.URLByAppendingPathComponent(QStringLiteral("v1")).absoluteString(),
            QStringLiteral("http://h/api/v1?x=1#f"));
  EXPECT_EQ(NSURL::URLWithString(QStringLiteral("http://h"))
                .URLByAppendingPathComponent(QStringLiteral("v1"), true)
                .absoluteString(),
            QStringLiteral("http://h/v1/"));
  EXPECT_EQ(NSURL::URLWithString(QStringLiteral("http://h/"))
                .URLByAppendingPathComponent(QStringLiteral("/v1"))
                .absoluteString(),
            QStringLiteral("http://h/v1"));
}

TEST_F(URLTest, ComponentsAndQueryItems) {
  auto c =
      NSURLComponents::componentsWithURL(NSURL::URLWithString(QStringLiteral("http://h/p?a=b%20c&k&e=&x=1+2")), false);
  ASSERT_TRUE(c);
  const QList<NSURLQueryItem> items = c->queryItems();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0], NSURLQueryItem(QStringLiteral("a"), QStringLiteral("b c")));
  EXPECT_TRUE(items[1].value().isNull());
  EXPECT_TRUE(items[2].value().isEmpty());
  EXPECT_FALSE(items[2].value().isNull());
  EXPECT_EQ(items[3].value(), QStringLiteral("1+2"));

  c->setQueryItems({{QStringLiteral("q"), QStringLiteral("a&b=c d")}, {QStringLiteral("flag")}});
  EXPECT_EQ(c->percentEncodedQuery(), QStringLiteral("q=a%26b%3Dc%20d&flag"));
  c->setPercentEncodedFragment(QStringLiteral("x=1"));
  c->setPath(QStringLiteral("/a b"));
  EXPECT_EQ(c->URL().absoluteString(), QStringLiteral("http://h/a%20b?q=a%26b%3Dc%20d&flag#x=1"));
  EXPECT_THROW(c->setPercentEncodedQuery(QStringLiteral("a b")), NSException);
  c->setPath(QStringLiteral("relative"));
  EXPECT_TRUE(c->URL().isNil()); // a path after a host must start with "/"
  EXPECT_FALSE(NSURLComponents::componentsWithString(QStringLiteral("http://a b")));

  NSURLComponents built;
  built.setScheme(QStringLiteral("https"));
  built.setHost(QStringLiteral("example.com"));
  built.setPort(8080);
  built.setPath(QStringLiteral("/x"));
  EXPECT_EQ(built.string(), QStringLiteral("https://example.com:8080/x"));
}
