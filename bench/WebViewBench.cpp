// A post page of 10 000 characters loaded into a web view (parse, margins, detectors, layout)
// against a bare text document laying out the same HTML at the same width.

#include "UIKit/UIWebView.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

QString postPage() {
  QString body;
  int n = 0;
  while (body.size() < 10000) {
    body += QStringLiteral("<p>Paragraph %1 of the week's reading: <b>chapter %2</b> covers <i>the causes</i> and "
                           "<a href='https://example.edu/p%1'>the notes</a> explain the rest; call 555-0100 with "
                           "questions or see www.example.edu/help for more.</p>")
                .arg(n)
                .arg(n % 12);
    ++n;
  }
  return QStringLiteral("<html><head><style type='text/css'>html {font-family: 'Sans'; font-size: 16px; "
                        "line-height: 23px; margin-top: 8px; margin-bottom: 12px; margin-left: 8px; "
                        "margin-right: 8px;} a:link {color: #007AFC; text-decoration: none;}</style></head><body>") +
         body.left(10000) + QStringLiteral("</body></html>");
}

class FinishFlag : public UIWebViewDelegate {
public:
  bool finished = false;
  void webViewDidFinishLoad(const UIWebViewPtr &) override { finished = true; }
};

void BM_WebViewPostPageAgainstTextDocument(benchmark::State &state) {
  const QString html = postPage();
  const NSURL base = NSURL::URLWithString(QStringLiteral("vivoridu:///"));
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 304, 1));
  auto flag = std::make_shared<FinishFlag>();
  web->setDelegate(flag);
  web->layoutIfNeeded();
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      QTextDocument doc;
      doc.setHtml(html);
      doc.setTextWidth(304);
      benchmark::DoNotOptimize(doc.size().height());
    }
    const auto t1 = Clock::now();
    flag->finished = false;
    web->loadHTMLStringBaseURL(html, base);
    while (!flag->finished)
      QCoreApplication::processEvents();
    benchmark::DoNotOptimize(web->scrollView()->contentSize().height);
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["qtextdocument_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["webview_ms"] = ours * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_WebViewPostPageAgainstTextDocument)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
