// Feed parsing against a bare libxml2 SAX pass that builds the same strings, over a generated
// 5 000-item RSS feed of about 10 MB.

#include "Networking/QVPodcastParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <vector>

namespace {

QByteArray generatedFeed() {
  QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                    "xmlns:corvane=\"http://www.corvane.com/dtds/podcast-1.0.dtd\" "
                    "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>Bench</title>";
  const QByteArray paragraph =
      QByteArray("Lorem ipsum dolor sit amet &amp; consectetur adipiscing elit. ").repeated(14);
  for (int i = 0; i < 5000; ++i) {
    const QByteArray n = QByteArray::number(i);
    feed += "<item><title>Episode " + n + "</title><guid>guid-" + n + "</guid><description>" + paragraph +
            "</description><pubDate>Wed, 01 May 2013 10:00:00 GMT</pubDate><enclosure url=\"http://m.example.com/" + n +
            ".mp3?s=1\" length=\"1234\" type=\"audio/mpeg\"/><corvane:duration>12:34</corvane:duration>"
            "<corvane:author>Author</corvane:author><corvane:summary>Summary " +
            n + "</corvane:summary><content:encoded><![CDATA[<p>" + paragraph + "</p>]]></content:encoded></item>";
  }
  return feed + "</channel></rss>";
}

// The baseline builds what the feed parser builds: the trimmed text of every element (CDATA
// included) and the attribute values, each as a string, with a text handler collecting the
// pieces of an element's text.
struct BareFeed {
  QByteArray text;
  std::vector<QString> strings;
};

BareFeed &bare(void *ctx) { return *static_cast<BareFeed *>(ctx); }

void bareStart(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int nbAttributes,
               int, const xmlChar **attributes) {
  BareFeed &feed = bare(ctx);
  feed.text.resize(0);
  for (int i = 0; i < nbAttributes; ++i) {
    const xmlChar **a = attributes + 5 * i; // localname, prefix, URI, value, end
    feed.strings.push_back(QString::fromUtf8(reinterpret_cast<const char *>(a[3]), qsizetype(a[4] - a[3])));
  }
}

void bareText(void *ctx, const xmlChar *text, int length) {
  bare(ctx).text.append(reinterpret_cast<const char *>(text), length);
}

void bareEnd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
  BareFeed &feed = bare(ctx);
  if (!feed.text.isEmpty()) feed.strings.push_back(QString::fromUtf8(feed.text).trimmed());
  feed.text.resize(0);
}

qsizetype bareSaxPass(const QByteArray &bytes) {
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = bareStart;
  handler.endElementNs = bareEnd;
  handler.characters = bareText;
  handler.cdataBlock = bareText;
  BareFeed feed;
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, &feed, nullptr, 0, nullptr);
  xmlCtxtUseOptions(parser, XML_PARSE_NONET);
  xmlParseChunk(parser, bytes.constData(), static_cast<int>(bytes.size()), 1);
  xmlFreeParserCtxt(parser);
  return qsizetype(feed.strings.size());
}

void BM_FeedParse(benchmark::State &state) {
  const QByteArray feed = generatedFeed();
  using Clock = std::chrono::steady_clock;
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(bareSaxPass(feed));
    const auto t1 = Clock::now();
    const auto parser = QVPodcastParser::make();
    const auto parsed = parser->parseWithData(feed);
    const auto t2 = Clock::now();
    if (parsed->items().size() != 5000) state.SkipWithError("feed not read whole");
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["feed_MB"] = feed.size() / 1e6;
  state.counters["ratio_to_bare_sax"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_FeedParse)->Unit(benchmark::kMillisecond)->Iterations(5);
