#include "LumoraTest.h"

#include "Networking/QVPodcastParser.h"

#include <QDateTime>
#include <QFile>

#include <vector>

using namespace lumora::test;

namespace {

NSDate utc(int y, int mo, int d, int h, int mi, int s) {
  return NSDate::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

} // namespace

class PodcastParserTest : public LumoraTest {
protected:
  QVPodcastFeedPtr parseFixture(const char *name, QVPodcastParser &parser) {
    QFile file(fixturePath(QStringLiteral("feeds/") + QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return parser.parseWithData(file.readAll());
  }
  // A parser owned by the test, as every parser lives in a shared pointer.
  QVPodcastParser &newParser() { return *m_parsers.emplace_back(QVPodcastParser::make()); }

private:
  std::vector<std::shared_ptr<QVPodcastParser>> m_parsers;
};

TEST_F(PodcastParserTest, RSSChannelAndItems) {
  QVPodcastParser &parser = newParser();
  const QVPodcastFeedPtr feed = parseFixture("podcast-rss.xml", parser);
  EXPECT_FALSE(parser.parseError());
  EXPECT_EQ(feed->title(), QStringLiteral("Lectures in Biology"));
  EXPECT_EQ(feed->feedDescription(), QStringLiteral("Weekly lectures & notes"));
  EXPECT_EQ(parser.feedDescriptionSourceElement(), QStringLiteral("summary"));
  EXPECT_EQ(feed->author(), QStringLiteral("Dept. of Biology"));
  EXPECT_EQ(feed->provider(), QStringLiteral("State University"));
  EXPECT_TRUE(feed->isExplicit());
  EXPECT_EQ(feed->updatedFeedURL(), QStringLiteral("http://feeds.example.edu/biology.xml"));
  EXPECT_EQ(feed->imageURL(), QStringLiteral("http://example.edu/art.png"));
  EXPECT_EQ(feed->globalImageURL(), QStringLiteral("http://example.edu/channel.png"));
  EXPECT_EQ(feed->category(), QStringLiteral("Higher Education"));

  ASSERT_EQ(feed->items().size(), 3u); // the blank-titled item is dropped
  const auto &cells = *feed->items()[0];
  EXPECT_EQ(cells.title(), QStringLiteral("Cells"));
  EXPECT_EQ(cells.itemDescription(), QStringLiteral("<p>Encoded <b>wins</b></p>"));
  EXPECT_EQ(cells.itemDescriptionSourceElement(), QStringLiteral("encoded"));
  EXPECT_EQ(cells.enclosureURL(), QStringLiteral("http://media.example.edu/cells.mp3"));
  EXPECT_EQ(cells.enclosureParameterString(), QStringLiteral("x=1"));
  EXPECT_EQ(cells.guid(), QStringLiteral("http://media.example.edu/cells.mp3?x=1"));
  EXPECT_EQ(cells.uti(), QStringLiteral("public.audio"));
  EXPECT_EQ(cells.mimeType(), QStringLiteral("audio/mpeg"));
  EXPECT_EQ(cells.byteSize(), 12345u);
  EXPECT_EQ(cells.duration(), 3723);
  EXPECT_EQ(cells.trackNum(), 12u);
  EXPECT_FALSE(cells.isExplicit());
  EXPECT_EQ(cells.author(), QStringLiteral("Dr. Ames"));
  EXPECT_EQ(cells.category(), QStringLiteral("Biology"));
  ASSERT_TRUE(cells.pubDate());
  EXPECT_EQ(*cells.pubDate(), utc(2013, 5, 1, 10, 0, 0));
  EXPECT_TRUE(
      cells.description().contains(QStringLiteral("Title: Cells GUID: http://media.example.edu/cells.mp3?x=1")));

  const auto &genes = *feed->items()[1];
  EXPECT_EQ(genes.guid(), QStringLiteral("gene-guid"));
  EXPECT_EQ(genes.itemDescription(), QStringLiteral("Summary first"));
  EXPECT_EQ(genes.itemDescriptionSourceElement(), QStringLiteral("summary"));
  // The last valid enclosure wins; one without scheme and host is ignored.
  EXPECT_EQ(genes.enclosureURL(), QStringLiteral("http://media.example.edu/a%20b%E9.pdf"));
  EXPECT_EQ(genes.uti(), QStringLiteral("com.adobe.pdf"));
  EXPECT_TRUE(genes.mimeType().isNull());
  EXPECT_EQ(genes.byteSize(), 99u);
  EXPECT_EQ(genes.duration(), 0);
  EXPECT_EQ(genes.trackNum(), 0u);
  EXPECT_TRUE(genes.isExplicit());
  EXPECT_FALSE(genes.pubDate());

  const auto &entities = *feed->items()[2];
  EXPECT_EQ(entities.itemDescription(), QStringLiteral("<p>Tom &amp; Jerry</p> \u00E9t\u00E9"));
  EXPECT_EQ(entities.itemDescriptionSourceElement(), QStringLiteral("description"));
  EXPECT_EQ(entities.uti(), QStringLiteral("public.epub"));
  EXPECT_EQ(entities.byteSize(), 0u);
  EXPECT_EQ(entities.guid(), QStringLiteral("http://media.example.edu/doc"));
}

TEST_F(PodcastParserTest, CDATAIsText) {
  QVPodcastParser &parser = newParser();
  const auto feed = parser.parseWithData(
      "<rss><channel><description><![CDATA[Channel <b>text</b>]]></description>"
      "<item><title><![CDATA[A & B]]></title><description><![CDATA[Only CDATA]]></description></item>"
      "</channel></rss>");
  EXPECT_EQ(feed->feedDescription(), QStringLiteral("Channel <b>text</b>"));
  ASSERT_EQ(feed->items().size(), 1u);
  EXPECT_EQ(feed->items()[0]->title(), QStringLiteral("A & B"));
  EXPECT_EQ(feed->items()[0]->itemDescription(), QStringLiteral("Only CDATA"));
}

TEST_F(PodcastParserTest, AtomEntriesLinksAndDates) {
  QVPodcastParser &parser = newParser();
  const QVPodcastFeedPtr feed = parseFixture("podcast-atom.xml", parser);
  EXPECT_FALSE(parser.parseError());
  EXPECT_EQ(feed->feedDescription(), QStringLiteral("Talks about physics"));
  EXPECT_TRUE(feed->title().isNull());
  EXPECT_EQ(feed->imageURL(), QStringLiteral("http://example.org/logo.png"));
  ASSERT_EQ(feed->items().size(), 3u);

  const auto &gravity = *feed->items()[0];
  EXPECT_EQ(gravity.guid(), QStringLiteral("urn:uuid:1"));
  ASSERT_TRUE(gravity.pubDate());
  EXPECT_EQ(*gravity.pubDate(), utc(2013, 5, 1, 8, 0, 0));
  EXPECT_EQ(gravity.itemDescription(), QStringLiteral("About gravity"));
  EXPECT_TRUE(gravity.itemDescriptionSourceElement().isNull());
  EXPECT_EQ(gravity.author(), QStringLiteral("Jane Doe"));
  EXPECT_EQ(gravity.enclosureURL(), QStringLiteral("http://example.org/gravity.m4v"));
  EXPECT_EQ(gravity.byteSize(), 2048u);
  EXPECT_EQ(gravity.uti(), QStringLiteral("public.movie"));
  EXPECT_TRUE(gravity.mimeType().isNull());

  const auto &light = *feed->items()[1];
  ASSERT_TRUE(light.pubDate());
  EXPECT_EQ(*light.pubDate(), utc(2013, 5, 1, 8, 0, 0));
  EXPECT_EQ(light.author(), QStringLiteral("Only Store Author"));
  EXPECT_EQ(light.enclosureURL(), QStringLiteral("http://example.org/light.pdf?v=2"));
  EXPECT_EQ(light.guid(), QStringLiteral("http://example.org/light.pdf?v=2"));
  EXPECT_EQ(light.byteSize(), 0u);
  EXPECT_EQ(light.uti(), QStringLiteral("com.adobe.pdf"));

  ASSERT_TRUE(feed->items()[2]->pubDate());
  EXPECT_EQ(*feed->items()[2]->pubDate(), utc(2013, 5, 1, 9, 30, 0));
}

TEST_F(PodcastParserTest, DateForms) {
  QVPodcastParser &parser = newParser();
  const struct {
    const char *text;
    bool atom;
    std::optional<NSDate> date;
  } cases[] = {
      {"2013-05-01T10:00:00+02:00", true, utc(2013, 5, 1, 8, 0, 0)},
      {"2013-05-01T10:00:00Z", true, utc(2013, 5, 1, 10, 0, 0)},
      {"2013-05-01T10:00:00.5-05:00", true, utc(2013, 5, 1, 15, 0, 0)},
      {"2013-05-01T10:00:00+0200", true, utc(2013, 5, 1, 8, 0, 0)},
      {"2013-05-01", true, std::nullopt},
      {"2013-13-01T10:00:00Z", true, std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT", false, utc(1994, 11, 6, 8, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 +0100", false, utc(1994, 11, 6, 7, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 EST", false, utc(1994, 11, 6, 13, 49, 37)},
      {"06/11/1994", false, std::nullopt},
  };
  for (const auto &c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(c.atom ? parser.dateFromAtomDateString(text) : parser.dateFromRSSDateString(text), c.date) << c.text;
  }
  EXPECT_EQ(QVPodcastParser::removeLastColonOfString(QStringLiteral("a:b:c")), QStringLiteral("a:bc"));
  EXPECT_EQ(QVPodcastParser::removeLastColonOfString(QStringLiteral("abc")), QStringLiteral("abc"));
}

// The usual RFC 822 forms are read without the formatter; every answer must be the formatter's.
TEST_F(PodcastParserTest, RSSDatesAgreeWithTheFormatter) {
  QVPodcastParser &parser = newParser();
  const char *texts[] = {
      "Wed, 01 May 2013 10:00:00 GMT",   "Wed, 01 May 2013 10:00:00 +0200", "Wed, 01 May 2013 10:00:00 -0530",
      "Wed, 29 Feb 2012 23:59:59 GMT",   "Fri, 31 Dec 1999 00:00:00 +1400", "Thu, 01 Jan 1970 00:00:00 GMT",
      "Mon, 01 Jan 1900 12:00:00 -1200", "Thu, 01 May 2013 10:00:00 GMT",   "Fri, 29 Feb 2013 10:00:00 GMT",
      "Wed, 01 May 2013 24:00:00 GMT",   "Wed, 01 May 2013 10:60:00 GMT",   "Wed, 01 May 2013 10:00:61 GMT",
      "Wed, 01 may 2013 10:00:00 GMT",   "wed, 01 May 2013 10:00:00 GMT",   "Wed, 01 May 2013 10:00:00 UTC",
      "Wed, 01 May 2013 10:00:00 EST",   "Wed, 1 May 2013 10:00:00 GMT",    " Wed, 01 May 2013 10:00:00 GMT",
      "Wed, 01 May 2013 10:00:00 +2500", "Wed, 01 May 2013 10:00:00 +0260", "Wed, 01 May 0013 10:00:00 GMT",
      "Wed, 01 Foo 2013 10:00:00 GMT",   "Wed; 01 May 2013 10:00:00 GMT",   "Wed, 01 May 2013 10:00:00 +02:00",
  };
  for (const char *text : texts) {
    const QString s = QString::fromLatin1(text);
    EXPECT_EQ(parser.dateFromRSSDateString(s), parser.rssDateFormatter().dateFromString(s)) << text;
  }
  EXPECT_EQ(parser.dateFromRSSDateString(QStringLiteral("Wed, 01 May 2013 10:00:00 -0530")),
            utc(2013, 5, 1, 15, 30, 0));
}

TEST_F(PodcastParserTest, TruncatedFeedKeepsWhatWasRead) {
  QVPodcastParser &parser = newParser();
  const QVPodcastFeedPtr feed = parseFixture("truncated-rss.xml", parser);
  ASSERT_TRUE(parser.parseError());
  EXPECT_EQ(feed->title(), QStringLiteral("Lectures in Biology"));
  EXPECT_EQ(feed->category(), QStringLiteral("Higher Education"));
  ASSERT_EQ(feed->items().size(), 1u);
  EXPECT_EQ(feed->items()[0]->title(), QStringLiteral("Cells"));
  EXPECT_EQ(feed->items()[0]->enclosureURL(), QStringLiteral("http://media.example.edu/cells.mp3"));

  QVPodcastParser &empty = newParser();
  EXPECT_TRUE(empty.parseWithData(QByteArray())->items().empty());
  EXPECT_TRUE(empty.parseError());
}

TEST_F(PodcastParserTest, UnknownRootsAndForeignNamespaces) {
  const char *documents[] = {
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><item><title>x</title></item></rdf:RDF>",
      "<rss xmlns:o='urn:other'><channel><o:item><o:title>x</o:title></o:item></channel></rss>",
      "<feed xmlns:o='urn:other'><o:entry><o:title>x</o:title></o:entry></feed>",
  };
  for (const char *doc : documents) {
    QVPodcastParser &parser = newParser();
    const auto feed = parser.parseWithData(doc);
    EXPECT_TRUE(feed->items().empty()) << doc;
    EXPECT_TRUE(feed->title().isNull()) << doc;
  }
  // An entity the document declares is never expanded or fetched.
  QVPodcastParser &parser = newParser();
  const auto feed = parser.parseWithData("<!DOCTYPE rss [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>"
                                         "<rss><channel><title>&e;</title></channel></rss>");
  EXPECT_TRUE(feed->title().isNull());
}

// Feeds written by others open elements with prefixes they never declare; the rest of the feed
// is still read, and such an element is no plain RSS element.
TEST_F(PodcastParserTest, UndeclaredPrefixesKeepTheFeed) {
  QVPodcastParser &parser = newParser();
  const auto feed = parser.parseWithData(
      "<rss version=\"2.0\"><channel><itunes:owner><itunes:name>Owner</itunes:name></itunes:owner>"
      "<title>Channel</title><x:title>Not the title</x:title><media:thumbnail url=\"http://e.com/t.png\"/>"
      "<item><title>First</title><x:title>Prefixed</x:title><guid>g1</guid></item>"
      "<item><title>Second</title></item></channel></rss>");
  EXPECT_FALSE(parser.parseError());
  EXPECT_EQ(feed->title(), QStringLiteral("Channel"));
  ASSERT_EQ(feed->items().size(), 2u);
  EXPECT_EQ(feed->items()[0]->title(), QStringLiteral("First"));
  EXPECT_EQ(feed->items()[0]->guid(), QStringLiteral("g1"));
  EXPECT_EQ(feed->items()[1]->title(), QStringLiteral("Second"));
}

// An element's text runs to its own end, through any markup inside it.
TEST_F(PodcastParserTest, TextThroughMarkup) {
  QVPodcastParser &rss = newParser();
  const auto channel =
      rss.parseWithData("<rss xmlns:corvane=\"http://www.corvane.com/dtds/podcast-1.0.dtd\"><channel>"
                        "<title>Channel <em>title</em> with markup</title>"
                        "<description>A <p>long <b>nested</b></p> text<item><title>inner</title></item></description>"
                        "<item><title>Item <b>one</b> here</title><corvane:summary>S <i>x</i> end</corvane:summary>"
                        "<guid>g<br/>1</guid></item></channel></rss>");
  EXPECT_FALSE(rss.parseError());
  EXPECT_EQ(channel->title(), QStringLiteral("Channel title with markup"));
  EXPECT_EQ(channel->feedDescription(), QStringLiteral("A long nested textinner"));
  ASSERT_EQ(channel->items().size(), 1u); // markup inside a text is never an item
  EXPECT_EQ(channel->items()[0]->title(), QStringLiteral("Item one here"));
  EXPECT_EQ(channel->items()[0]->itemDescription(), QStringLiteral("S x end"));
  EXPECT_EQ(channel->items()[0]->guid(), QStringLiteral("g1"));

  QVPodcastParser &atom = newParser();
  const auto feed = atom.parseWithData(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"xhtml\"><div>Physics <b>talks</b> here</div></title>"
      "<entry><title>Entry <em>one</em> here</title><id>e1</id>"
      "<author><name>Jane <b>Doe</b> Jr</name></author></entry></feed>");
  EXPECT_FALSE(atom.parseError());
  EXPECT_EQ(feed->feedDescription(), QStringLiteral("Physics talks here"));
  ASSERT_EQ(feed->items().size(), 1u);
  EXPECT_EQ(feed->items()[0]->title(), QStringLiteral("Entry one here"));
  EXPECT_EQ(feed->items()[0]->guid(), QStringLiteral("e1"));
  EXPECT_EQ(feed->items()[0]->author(), QStringLiteral("Jane Doe Jr"));
}

TEST_F(PodcastParserTest, TypeIdentifiers) {
  EXPECT_EQ(QVPodcastParser::UTIByExtension(QStringLiteral("MP3")), QStringLiteral("public.audio"));
  EXPECT_EQ(QVPodcastParser::UTIByExtension(QStringLiteral("3gp")), QStringLiteral("public.movie"));
  EXPECT_TRUE(QVPodcastParser::UTIByExtension(QStringLiteral("txt")).isNull());
  EXPECT_EQ(QVPodcastParser::UTIFromMIMEType(QStringLiteral("video/quicktime")), QStringLiteral("public.movie"));
  EXPECT_TRUE(QVPodcastParser::UTIFromMIMEType(QString()).isNull());
  EXPECT_TRUE(QVPodcastParser::isCorvaneNamespace(QStringLiteral("http://www.corvane.com/DTDs/PodCast-1.0.dtd")));
  EXPECT_FALSE(QVPodcastParser::isCorvaneNamespace(QStringLiteral("http://www.corvane.com/dtds/Podcast-1.0.dtd")));
}
