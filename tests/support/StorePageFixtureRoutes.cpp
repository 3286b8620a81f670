#include "StorePageFixtureRoutes.h"

#include "CourseDirectoryFixture.h"
#include "ScenarioContentRoutes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>

namespace lumora::test {

namespace {

const QByteArray StorePageFixtureRoutes_style = R"(<style>
body { font-family: Helvetica; font-size: 15px; color: #222222; margin: 12px; }
h1 { font-size: 22px; color: #1a4d8f; }
p.item { font-size: 16px; font-weight: bold; margin-bottom: 2px; }
p.byline { font-size: 13px; color: #666666; margin-top: 0px; }
span.enrol { color: #ffffff; background-color: #2a7ae2; font-weight: bold; }
</style>)";

QByteArray StorePageFixtureRoutes_page(const QByteArray &title, const QByteArray &body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title>" + StorePageFixtureRoutes_style + "</head><body>" +
         body + "</body></html>";
}

HTTPScriptedResponse StorePageFixtureRoutes_html(const QByteArray &html) {
  return HTTPScriptedResponse::text(200, html, "text/html; charset=utf-8");
}

// A picture a golden tells apart: a shape on a ground, as PNG.
enum class StorePageFixtureRoutes_Shape { Disc, Play, None };
QByteArray StorePageFixtureRoutes_picture(int width, int height, const QColor &ground,
                                          StorePageFixtureRoutes_Shape shape) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(ground);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255));
  const double side = std::min(width, height) * 0.6;
  const QPointF centre(width / 2.0, height / 2.0);
  if (shape == StorePageFixtureRoutes_Shape::Disc) {
    painter.setBrush(QColor(255, 214, 10));
    painter.drawEllipse(centre, side / 2, side / 2);
  } else if (shape == StorePageFixtureRoutes_Shape::Play) {
    painter.drawPolygon(QPolygonF{centre + QPointF(-side / 3, -side / 2), centre + QPointF(-side / 3, side / 2),
                                  centre + QPointF(side / 2, 0)});
  }
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

HTTPScriptedResponse StorePageFixtureRoutes_png(const QByteArray &bytes) {
  return HTTPScriptedResponse::text(200, bytes, "image/png");
}

} // namespace

QString storePageFeedURL() {
  return QStringLiteral("https://%1/feeds/optics.xml").arg(QLatin1String(FixtureHost::kFeeds));
}

namespace {

struct StorePageFixtureRoutes_Feed {
  QString url, name, provider;
};

QByteArray StorePageFixtureRoutes_escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// The first text of an element of the feed, entities as they stand (the fixture's feeds have none).
QString StorePageFixtureRoutes_feedText(const QByteArray &feed, const char *element) {
  const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(element)));
  return pattern.match(QString::fromUtf8(feed)).captured(1).trimmed();
}

// The scenario's feeds, or the optics feed (which no scenario serves) without any.
std::vector<StorePageFixtureRoutes_Feed> StorePageFixtureRoutes_feeds(FixtureScenario *scenario) {
  std::vector<StorePageFixtureRoutes_Feed> feeds;
  for (const QString &path : scenario ? scenario->feedPaths() : QStringList()) {
    const auto feed = scenario->feed(path);
    if (!feed) continue;
    const QString name = StorePageFixtureRoutes_feedText(feed->body, "title");
    feeds.push_back({scenarioFeedURL(path), name.isEmpty() ? path : name,
                     StorePageFixtureRoutes_feedText(feed->body, "corvane:author")});
  }
  if (feeds.empty())
    feeds.push_back({storePageFeedURL(), QStringLiteral("Optics Lectures"), QStringLiteral("Lumora Radio")});
  return feeds;
}

} // namespace

QByteArray storePageFeaturedHTML(FixtureScenario *scenario) {
  const QString courseID = QString::fromLatin1(kStorePageFeaturedCourse);
  const QByteArray course = fixtureCourseURL(courseID).toUtf8();
  // The page names the course it enrols in by the course's own record.
  QString name = QString::fromLatin1(kStorePageFeaturedCourseName);
  QString institution = QString::fromLatin1(kStorePageFeaturedCourseInstitution);
  if (scenario && scenario->hasCourse(courseID)) {
    const QVariantMap record = scenario->course(courseID).snapshot().record();
    if (!record.value(QStringLiteral("longName")).toString().isEmpty())
      name = record.value(QStringLiteral("longName")).toString();
    institution = record.value(QStringLiteral("institutionName")).toString();
  }
  const auto feeds = StorePageFixtureRoutes_feeds(scenario);
  QByteArray feedItems;
  for (const auto &feed : feeds)
    feedItems += "<p class=\"item\">" + StorePageFixtureRoutes_escaped(feed.name) + "</p><p class=\"byline\">" +
                 StorePageFixtureRoutes_escaped(feed.provider) +
                 "</p>"
                 "<p><span class=\"enrol\" id=\"feedUrl\" lumora-feed-url=\"" +
                 StorePageFixtureRoutes_escaped(feed.url) + "\" feed-name=\"" +
                 StorePageFixtureRoutes_escaped(feed.name) + "\" provider-name=\"" +
                 StorePageFixtureRoutes_escaped(feed.provider) +
                 "\" category=\"Science\" "
                 "store-link=\"https://store.lumora.test/store/items/5.html\" "
                 "onclick=\"store.performEnrollAnimation(this)\">&nbsp;Subscribe&nbsp;</span></p>";
  const QByteArray feed = StorePageFixtureRoutes_escaped(feeds.front().url);
  const QByteArray media = QByteArray("https://") + FixtureHost::kMedia + "/media/preview.m4v";
  return StorePageFixtureRoutes_page(
      "Featured", "<h1>Featured Courses</h1>"
                  "<p><img src=\"/store/images/optics.png\" alt=\"Optics\"></p>"
                  "<p class=\"item\">" +
                      StorePageFixtureRoutes_escaped(name) + "</p><p class=\"byline\">" +
                      StorePageFixtureRoutes_escaped(institution) +
                      "</p>"
                      "<p><span class=\"enrol\" id=\"courseUrl\" courseurl=\" " +
                      course +
                      " \" enrollState=\"PendingApproval\" "
                      "onclick=\"store.performEnrollAnimation(this)\">&nbsp;Enroll&nbsp;</span></p>"
                      "<p><img src=\"https://" +
                      QByteArray(FixtureHost::kMedia) + "/art/lectures.png\" alt=\"Lectures\"></p>" + feedItems +
                      "<p class=\"item\">Ray Tracer</p><p class=\"byline\">Bought in the store's own sheet; Get only brings the "
      "course up to date</p>"
                      "<p><span class=\"enrol\" id=\"buy\" courseurl=\"" +
                      course +
                      "\" onclick=\"store.performEnrollAnimationFromBuy(this)\">&nbsp;Get&nbsp;</span></p>"
                      "<p><span id=\"courseUrl\" courseurl=\"https://feeds.other.test/Servalon/course\" "
                      "onclick=\"store.performEnrollAnimation(this)\">Other</span></p>"
                      "<p><span id=\"preview\" onclick=\"store.showMediaPlayer('" +
                      media +
                      "', 'portrait', 'Preview', '', '', 6, 'video', '')\">Watch the preview</span></p>"
                      "<p><span id=\"missing\" onclick=\"store.performEnrollAnimation(this)\">Missing</span></p>"
                      // Not shown: a foreign host's, one past the byte bound, one past the pixel bound.
                      "<p><img src=\"https://" +
                      QByteArray(FixtureHost::kFeeds) +
                      "/art/foreign.png\" alt=\"Foreign\">"
                      "<img src=\"/store/images/huge.png\" alt=\"Huge\">"
                      "<img src=\"https://" +
                      QByteArray(FixtureHost::kMedia) +
                      "/art/wide.png\" alt=\"Wide\"></p>"
                      "<script>var marks = store.coursesWithTarvidIDs([5, 0, 7]);"
                      "var subscribed = store.isSubscribed([{feedUrl: '" +
                      feed +
                      "', itemId: 'optics'}, {feedUrl: 'x'}]);"
                      "</script>");
}

QByteArray storePageBrowseDocument() {
  return R"({"type":1,"title":"Browse","groups":[)"
         R"({"title":"Science","items":[)"
         R"({"title":"Introduction to Optics","subtitle":"Free","url":"/store/items/5.html"},)"
         R"({"title":"Optics Elsewhere","subtitle":"Web","url":"https://www.example.test/optics"},)"
         R"({"title":"Coming Soon"},)"
         R"~({"title":"Not a Link","url":"javascript:alert(1)"}]},)~"
         R"({"title":"Reviews","items":[{"title":"What Students Say","url":"/store/pages/reviews/5.json"}]},)"
         R"("not a group",)"
         R"({"items":[{"title":"Untitled Group Item","subtitle":"  Trimmed  "}]}]})";
}

QByteArray storePageReviewsDocument() {
  return R"({"type":2,"title":"Reviews","reviews":[)"
         R"({"title":"Clear and patient","author":"Mira","rating":5,"date":"12 May 2014",)"
         R"("text":"The lectures build from the pinhole camera to lenses one careful step at a time, and the problem sets check every step."},)"
         R"({"title":"Good, but fast","author":"Tobin","rating":3.6,"text":"The second half moves quickly."},)"
         R"({"author":"Anon","rating":-2},)"
         R"({"title":"Over the top","rating":9,"date":"1 June 2014"}]})";
}

QByteArray storePageSearchResultsHTML(const QString &term, FixtureScenario &scenario) {
  QByteArray results;
  const QString wanted = term.trimmed();
  for (const QString &id : wanted.isEmpty() ? QStringList() : scenario.courseIDs()) {
    const QVariantMap record = scenario.course(id).snapshot().record();
    const QString name = record.value(QStringLiteral("longName")).toString();
    if (!name.contains(wanted, Qt::CaseInsensitive)) continue;
    results += "<p class=\"item\">" + StorePageFixtureRoutes_escaped(name) + "</p><p class=\"byline\">" +
               StorePageFixtureRoutes_escaped(record.value(QStringLiteral("institutionName")).toString()) +
               "</p><p><span class=\"enrol\" id=\"courseUrl\" courseurl=\"" +
               StorePageFixtureRoutes_escaped(fixtureCourseURL(id)) +
               "\" onclick=\"store.performEnrollAnimation(this)\">&nbsp;Enroll&nbsp;</span></p>";
  }
  for (const auto &feed :
       wanted.isEmpty() ? std::vector<StorePageFixtureRoutes_Feed>() : StorePageFixtureRoutes_feeds(&scenario)) {
    if (!feed.name.contains(wanted, Qt::CaseInsensitive) || feed.url == storePageFeedURL()) continue;
    results += "<p class=\"item\">" + StorePageFixtureRoutes_escaped(feed.name) + "</p><p class=\"byline\">" +
               StorePageFixtureRoutes_escaped(feed.provider) +
               "</p><p><span class=\"enrol\" id=\"feedUrl\" lumora-feed-url=\"" +
               StorePageFixtureRoutes_escaped(feed.url) + "\" feed-name=\"" +
               StorePageFixtureRoutes_escaped(feed.name) + "\" provider-name=\"" +
               StorePageFixtureRoutes_escaped(feed.provider) +
               "\" onclick=\"store.performEnrollAnimation(this)\">&nbsp;Subscribe&nbsp;</span></p>";
  }
  if (results.isEmpty())
    results = "<p class=\"byline\">Nothing in the store matches \u201c" + StorePageFixtureRoutes_escaped(wanted) +
              "\u201d.</p>";
  return StorePageFixtureRoutes_page("Search", "<h1>Results for \u201c" + StorePageFixtureRoutes_escaped(wanted) +
                                                   "\u201d</h1>" + results);
}

void addStorePageRoutes(FixtureServer &server) {
  const QString store = QString::fromLatin1(FixtureHost::kStore);
  const QByteArray featuredURL = "https://store.lumora.test/store/pages/featured.html";
  server.route(
      store, "GET", QStringLiteral("/store/sections.json"),
      HTTPScriptedResponse::text(
          200,
          R"({"sections":[)"
          R"({"identifier":"featured","title":"Featured","type":0,"url":")" +
              featuredURL +
              R"("},)"
              R"({"identifier":"search","title":"Search","type":1,"url":"https://store.lumora.test/store/pages/search.html"},)"
              R"({"identifier":"account","title":"Account","type":2},)"
              R"({"identifier":"top","title":"Top","type":3,"url":"https://store.lumora.test/store/pages/top.html"},)"
              R"({"title":"no identifier","type":0},)"
              R"({"identifier":"mail","title":"Mail","type":0,"url":"mailto:a@b.test"}]})",
          "application/json"));
  server.route(store, "GET", QStringLiteral("/store/pages/featured.html"),
               [](const FixtureRequest &, FixtureScenario &scenario) {
                 return StorePageFixtureRoutes_html(storePageFeaturedHTML(&scenario));
               });
  using Shape = StorePageFixtureRoutes_Shape;
  const QString media = QString::fromLatin1(FixtureHost::kMedia);
  server.route(store, "GET", QStringLiteral("/store/images/optics.png"),
               StorePageFixtureRoutes_png(StorePageFixtureRoutes_picture(96, 54, QColor(26, 77, 143), Shape::Disc)));
  server.route(media, "GET", QStringLiteral("/art/lectures.png"),
               StorePageFixtureRoutes_png(StorePageFixtureRoutes_picture(96, 54, QColor(230, 120, 30), Shape::Play)));
  // Each would show if it were taken.
  server.route(QString::fromLatin1(FixtureHost::kFeeds), "GET", QStringLiteral("/art/foreign.png"),
               StorePageFixtureRoutes_png(StorePageFixtureRoutes_picture(96, 54, QColor(200, 0, 0), Shape::None)));
  server.route(store, "GET", QStringLiteral("/store/images/huge.png"),
               StorePageFixtureRoutes_png(StorePageFixtureRoutes_picture(96, 54, QColor(200, 0, 0), Shape::None) +
                                          QByteArray(5 << 20, '\0')));
  server.route(media, "GET", QStringLiteral("/art/wide.png"),
               StorePageFixtureRoutes_png(StorePageFixtureRoutes_picture(5000, 8, QColor(200, 0, 0), Shape::None)));
  server.route(store, "GET", QStringLiteral("/store/pages/search.html"),
               StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
                   "Search", "<h1>Search the Store</h1><p class=\"byline\">Type a course or a collection above.</p>")));
  // The URL bag's search address.
  server.route(QString::fromLatin1(FixtureHost::kSearch), "GET", QStringLiteral("/search"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 return StorePageFixtureRoutes_html(
                     storePageSearchResultsHTML(formValue(request.query, QStringLiteral("term")), scenario));
               });
  server.route(store, "GET", QStringLiteral("/store/pages/top.html"),
               StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
                   "Top", "<h1>Top Courses</h1><p><a href=\"/store/items/5.html\">Introduction to Optics</a></p>"
                          "<p><a href=\"https://www.example.test/optics\">Elsewhere</a></p>")));
  server.route(store, "GET", QStringLiteral("/store/items/*"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 const QString name = request.path.section(u'/', -1);
                 bool ok = false;
                 const quint64 id = name.endsWith(QLatin1String(".html")) ? name.chopped(5).toULongLong(&ok) : 0;
                 const auto item = ok ? scenario.catalogue()->item(id) : std::nullopt;
                 if (!item) return HTTPScriptedResponse::text(404, "no such item");
                 return StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
                     item->name.toHtmlEscaped().toUtf8(), "<h1>" + item->name.toHtmlEscaped().toUtf8() +
                                                              "</h1><p class=\"byline\">Version " +
                                                              item->version.toHtmlEscaped().toUtf8() + "</p>"));
               });
  // Structured pages: the store's JSON documents.
  server.route(store, "GET", QStringLiteral("/store/pages/browse.json"),
               HTTPScriptedResponse::text(200, storePageBrowseDocument(), "application/json; charset=utf-8"));
  server.route(store, "GET", QStringLiteral("/store/pages/reviews/5.json"),
               HTTPScriptedResponse::text(200, storePageReviewsDocument(), "application/json"));
  server.route(store, "GET", QStringLiteral("/store/pages/untyped.json"),
               HTTPScriptedResponse::text(200, R"({"title":"No type","groups":[]})", "application/json"));
  server.route(store, "GET", QStringLiteral("/store/pages/loop.html"),
               StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
                   "Loop", "<p>Looping</p><script>while (true) {}</script><script>var after = 1;</script>")));
  server.route(
      store, "GET", QStringLiteral("/store/pages/throw.html"),
      StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
          "Throw", "<p>Throwing</p><script>throw new Error('boom');</script><script>var after = 2;</script>")));
  server.route(
      store, "GET", QStringLiteral("/store/pages/hidden.html"),
      StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
          "Hidden", "<p>Hidden names</p><script>var seen = [typeof XMLHttpRequest, typeof store.invokeSelector, "
                    "typeof setTimeout, typeof store.lmrClientVersion].join(',');"
                    "store.openURL('file:///etc/passwd'); store.openURL('javascript:alert(1)');</script>")));
  server.route(store, "GET", QStringLiteral("/store/pages/big-script.html"),
               StorePageFixtureRoutes_html(StorePageFixtureRoutes_page(
                   "Big", "<p>Big</p><script>var big = '" + QByteArray(5 * 1024 * 1024, 'x') + "';</script>")));
  server.route(store, "GET", QStringLiteral("/store/pages/error.html"),
               HTTPScriptedResponse::text(500, "<html><body>Server error</body></html>", "text/html"));
  HTTPScriptedResponse slow = StorePageFixtureRoutes_html(storePageFeaturedHTML());
  slow.delay = 30;
  server.route(store, "GET", QStringLiteral("/store/pages/slow.html"), slow);
  HTTPScriptedResponse truncated = StorePageFixtureRoutes_html(storePageFeaturedHTML());
  truncated.truncateBodyAt = 40;
  server.route(store, "GET", QStringLiteral("/store/pages/truncated.html"), truncated);
  server.route(store, "GET", QStringLiteral("/store/pages/json.html"),
               HTTPScriptedResponse::text(200, R"({"page":"featured"})", "text/html"));
  server.route(store, "GET", QStringLiteral("/store/pages/feed.json"), [](const FixtureRequest &, FixtureScenario &) {
    return HTTPScriptedResponse::text(200, storePageFeaturedHTML(), "application/json");
  });
}

} // namespace lumora::test
