// HTML stripping of 1 MB of HTML against a bare libxml2 HTML parse of the same bytes.

#include "Text/NSString+QVAdditions.h"
#include "Text/QVHTMLStripper.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <chrono>

namespace {

QString generatedHtml() {
  QString html = QStringLiteral("<html><head><title>Bench</title></head><body>");
  int i = 0;
  while (html.size() < 1000000) {
    html +=
        QStringLiteral("<div class=\"post\"><p>Paragraph %1 with <b>bold</b>, <a href=\"http://e.com/%1\">a link</a>"
                       " &amp; an entity &eacute;.</p><ul><li>one</li><li>two</li></ul><br></div>\n")
            .arg(i++);
  }
  return html + QStringLiteral("</body></html>");
}

void BM_HtmlStrip(benchmark::State &state) {
  const QString html = generatedHtml();
  const QByteArray utf8 = html.toUtf8();
  using Clock = std::chrono::steady_clock;
  double baseline = 0, libxml = 0, scanner = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "utf8", 2401);
    xmlFreeDoc(doc);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(QV::stringByStrippingHTML(html));
    const auto t2 = Clock::now();
    QVHTMLStripper stripper;
    stripper.setConvertListItems(true);
    benchmark::DoNotOptimize(stripper.stripHTMLString(html));
    const auto t3 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    libxml += std::chrono::duration<double>(t2 - t1).count();
    scanner += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["html_MB"] = utf8.size() / 1e6;
  state.counters["stringByStrippingHTML_ratio"] = libxml / baseline;
  state.counters["stripper_ratio"] = scanner / baseline;
}

} // namespace

BENCHMARK(BM_HtmlStrip)->Unit(benchmark::kMillisecond)->Iterations(5);
