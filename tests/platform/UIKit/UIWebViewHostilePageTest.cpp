// Pages built to freeze or crash the layout: each lays out in bounded time, keeps its text and
// gets a sane height. A page that froze would hang the suite, so each runs under a watchdog that
// ends the run when the page takes far longer than its bound.

#include "HostilePages.h"
#include "LumoraTest.h"
#include "TestWatchdog.h"

#include "UIKit/UIWebViewEngine.h"
#include "UIKit/UIWebViewMarkupBounds.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>

using namespace lumora::test;

namespace {

QString repeated(const QString &piece, int times) { return piece.repeated(times); }

QString readableText(const UIWebViewEngine &engine) {
  QString text;
  for (const auto &part : engine.readableParts())
    text += part.text + u' ';
  return text;
}

TEST(UIWebViewHostilePageTest, EachLaysOutInBoundedTimeKeepingItsTextAtASaneHeight) {
  for (const HostilePage &page : hostilePages()) {
    SCOPED_TRACE(page.name);
    auto engine = UIWebViewEngine::makeDefault();
    QElapsedTimer timer;
    double height = 0;
    {
      // Far beyond the 50 ms these take in the test build; the bench gives the ratio.
      TestWatchdog watchdog(std::chrono::seconds(2), QString::fromLatin1(page.name));
      timer.start();
      engine->setHTML(page.html, NSURL(), 0);
      height = engine->layOut(320);
      engine->layOut(480);
      height = engine->layOut(320);
    }
    RecordProperty(page.name, QString::number(timer.elapsed()).toStdString());
    EXPECT_TRUE(std::isfinite(height));
    EXPECT_GT(height, 0);
    EXPECT_LT(height, 200000) << "lengths are clamped";
    EXPECT_TRUE(readableText(*engine).contains(QStringLiteral("deepest words"))) << "deeper content is kept as text";
  }
}

// Pages within the bounds reach the document as they are, byte for byte.
TEST(UIWebViewHostilePageTest, PagesWithinTheBoundsAreLeftAsTheyAre) {
  const QString nested = repeated(QStringLiteral("<table border=1 width=\"90%\"><tr><td>cell"), 4) +
                         repeated(QStringLiteral("</td></tr></table>"), 4);
  const std::vector<QString> pages = {
      QStringLiteral("<html><head><title>Week 3</title><style>body { margin: 12px } .c10 { color: #100000 }"
                     "</style></head><body><p class=c10 style=\"margin-left: 20px; color:#999999\">Read <b>two"
                     "</b> chapters.<p>Then <a href='x.html'>the notes</a>.<br/><img src=x.png width=300 "
                     "height=\"200\"></body></html>"),
      nested,
      repeated(QStringLiteral("<ul><li>item"), 30) + QStringLiteral("<li>last"),
      QStringLiteral("<table><tr><td>a<td>b<tr><td>c</table><p>a < b and c<d</p><!-- <table><table> -->"),
      QStringLiteral("<script>var t = '<table><table><table><table><table>';</script><p>after</p>"),
      repeated(QStringLiteral("<div>"), UIWebViewMarkupBounds::kMaximumDepth) + QStringLiteral("at the limit"),
  };
  for (const QString &page : pages)
    EXPECT_EQ(UIWebViewBoundedMarkup(page), page);
}

TEST(UIWebViewHostilePageTest, DeeperNestingBecomesTheInnermostKeptElementsText) {
  using namespace UIWebViewMarkupBounds;
  // One more table than allowed: its tags go, its cells' text stays in the innermost kept cell.
  const QString tables = repeated(QStringLiteral("<table><tr><td>"), kMaximumTableDepth) +
                         QStringLiteral("<table><tr><td>left<td>right</td></tr></table>after") +
                         repeated(QStringLiteral("</td></tr></table>"), kMaximumTableDepth) + QStringLiteral("outside");
  const QString bounded = UIWebViewBoundedMarkup(tables);
  EXPECT_EQ(bounded.count(QStringLiteral("<table>")), kMaximumTableDepth);
  EXPECT_EQ(bounded.count(QStringLiteral("</table>")), kMaximumTableDepth);
  EXPECT_TRUE(bounded.contains(QStringLiteral("left")) && bounded.contains(QStringLiteral("right")));
  EXPECT_TRUE(bounded.endsWith(QStringLiteral("</td></tr></table>outside")));

  auto engine = UIWebViewEngine::makeDefault();
  engine->setHTML(tables, NSURL(), 0);
  engine->layOut(320);
  const QString text = readableText(*engine);
  EXPECT_TRUE(text.contains(QStringLiteral("left")) && text.contains(QStringLiteral("right")) &&
              text.contains(QStringLiteral("after")) && text.contains(QStringLiteral("outside")))
      << qPrintable(text);

  // Elements left out past the depth end with the kept element around them.
  const QString divs = repeated(QStringLiteral("<div>"), kMaximumDepth + 5) + QStringLiteral("deep") +
                       repeated(QStringLiteral("</div>"), kMaximumDepth + 5) + QStringLiteral("<b>bold</b>");
  const QString flat = UIWebViewBoundedMarkup(divs);
  EXPECT_EQ(flat.count(QStringLiteral("<div>")), kMaximumDepth);
  EXPECT_EQ(flat.count(QStringLiteral("</div>")), kMaximumDepth);
  EXPECT_TRUE(flat.endsWith(QStringLiteral("</div><b>bold</b>")));
}

TEST(UIWebViewHostilePageTest, HugeLengthsAreClampedAndColoursAndNamesKept) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"<table width=\"100000000\">", "<table width=\"10000\">"},
      {"<td height=99999999999999999999 width='250%'>", "<td height=10000 width='250%'>"},
      {"<img width=50000%>", "<img width=1000%>"},
      {"<p style=\"margin-left:100000000px;color:#100000\">", "<p style=\"margin-left:10000px;color:#100000\">"},
      {"<p style=\"padding-left: 1e9px\">", "<p style=\"padding-left: 10000px\">"},
      {"<p style='font-size: 100000em; line-height: 1.5'>", "<p style='font-size: 625em; line-height: 1.5'>"},
      {"<style>h1 { padding: 1000000pt 3px } .c100000 { top: 0 }</style>",
       "<style>h1 { padding: 7500pt 3px } .c100000 { top: 0 }</style>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UIWebViewBoundedMarkup(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
}

} // namespace
