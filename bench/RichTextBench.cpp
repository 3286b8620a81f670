// The teacher forms' rich text against bare Qt doing the same work, in the same run:
// - Return at item 1 of a 500-item numbered list (edit check, renumbering, relayout) against a
//   QTextDocument inserting the block and rewriting the same markers;
// - a keystroke in a 2 000-paragraph message against a QTextDocument insert;
// - a 100 KB post read into attributed text and written back against libxml2 parsing it plus
//   building a string of the same length.

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "UIKit/UIFont.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr CGFloat kWidth = 540;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The editors' replacement set.
const QVariantMap &editorSet() { return EDInfoDetailViewController::defaultInfoPageBodyAttributes(); }

LMRRichTextViewPtr editorWith(const QString &html) {
  auto view = LMRRichTextView::make(CGRectMake(0, 0, kWidth, 600));
  view->setFont(UIFont::systemFontOfSize(16));
  view->setAttributedText(LMR::attributedStringByConvertingHTML(html, editorSet()));
  view->layoutManager()->lines();
  return view;
}

QTextDocument *documentWith(const QStringList &paragraphs) {
  auto *doc = new QTextDocument;
  doc->setDefaultFont(UIFont::systemFontOfSize(16)->qFont());
  doc->setTextWidth(kWidth);
  doc->setPlainText(paragraphs.join(u'\n'));
  doc->documentLayout()->documentSize();
  return doc;
}

void BM_ReturnInA500ItemList(benchmark::State &state) {
  constexpr int kItems = 500;
  QString html = QStringLiteral("<ol>");
  QStringList plain;
  for (int i = 1; i <= kItems; ++i) {
    html += QStringLiteral("<li>Step %1 of the lab</li>").arg(i);
    plain << QStringLiteral("\t%1.\tStep %1 of the lab").arg(i);
  }
  html += QStringLiteral("</ol>");
  const auto view = editorWith(html);
  const NSUInteger endOfFirst = NSUInteger(view->text().indexOf(u'\n'));
  std::unique_ptr<QTextDocument> doc(documentWith(plain));
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      // The new item after item 1, then every later marker rewritten, as the editor does.
      QTextCursor cursor(doc->findBlockByNumber(0));
      cursor.movePosition(QTextCursor::EndOfBlock);
      cursor.beginEditBlock();
      cursor.insertBlock();
      cursor.insertText(QStringLiteral("\t2.\t"));
      for (QTextBlock block = cursor.block().next(); block.isValid(); block = block.next()) {
        QTextCursor marker(block);
        marker.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, block.text().indexOf(u'.', 1) + 2);
        marker.insertText(QStringLiteral("\t%1.\t").arg(block.blockNumber() + 1));
      }
      cursor.endEditBlock();
      benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
    }
    const auto t1 = Clock::now();
    view->setSelectedRange({endOfFirst, 0});
    view->insertText(QStringLiteral("\n"));
    benchmark::DoNotOptimize(view->layoutManager()->lines().size());
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
    state.PauseTiming();
    // Back to 500 items for the next round, outside the timing.
    view->deleteBackward();
    doc.reset(documentWith(plain));
    view->layoutManager()->lines();
    state.ResumeTiming();
  }
  if (!view->text().startsWith(QStringLiteral("\t1.\tStep 1"))) state.SkipWithError("the list was not restored");
  const double n = double(state.iterations());
  state.counters["qtextdocument_us"] = baseline * 1e6 / n;
  state.counters["return_us"] = ours * 1e6 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_ReturnInA500ItemList)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_KeystrokeIn2000Paragraphs(benchmark::State &state) {
  constexpr int kParagraphs = 2000;
  QString html;
  QStringList plain;
  for (int i = 0; i < kParagraphs; ++i) {
    html += QStringLiteral("Paragraph %1 of the message, <strong>with</strong> a word or two<br>").arg(i);
    plain << QStringLiteral("Paragraph %1 of the message, with a word or two").arg(i);
  }
  const auto view = editorWith(html);
  const NSUInteger at = NSUInteger(view->text().indexOf(QStringLiteral("Paragraph 1000 "))) + 10;
  std::unique_ptr<QTextDocument> doc(documentWith(plain));
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QTextCursor cursor(doc->findBlockByNumber(kParagraphs / 2));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 10);
    cursor.insertText(QStringLiteral("x"));
    benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
    cursor.deletePreviousChar();
    benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
    const auto t1 = Clock::now();
    view->setSelectedRange({at, 0});
    view->insertText(QStringLiteral("x"));
    benchmark::DoNotOptimize(view->layoutManager()->lines().size());
    view->deleteBackward();
    benchmark::DoNotOptimize(view->layoutManager()->lines().size());
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  const double n = double(state.iterations()) * 2;
  state.counters["qtextdocument_us"] = baseline * 1e6 / n;
  state.counters["keystroke_us"] = ours * 1e6 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_KeystrokeIn2000Paragraphs)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_PostImportAndExport(benchmark::State &state) {
  QString html;
  for (int i = 0; html.size() < 100000; ++i)
    html += QStringLiteral("Week %1: <strong>read</strong> <em>chapter %1</em> and <span style=\"text-decoration: "
                           "underline;\">answer</span> &amp; discuss<br><ul><li>one</li><li>two</li></ul>")
                .arg(i);
  const QByteArray utf8 = html.toUtf8();
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    xmlFreeDoc(doc);
    QString same;
    for (QChar c : html)
      same += c;
    benchmark::DoNotOptimize(same);
    const auto t1 = Clock::now();
    const auto text = LMR::attributedStringByConvertingHTML(html, editorSet());
    benchmark::DoNotOptimize(LMRRichTextView::htmlStringFromAttributedString(*text));
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  const double n = double(state.iterations());
  state.counters["html_KB"] = utf8.size() / 1e3;
  state.counters["libxml2_us"] = baseline * 1e6 / n;
  state.counters["import_export_us"] = ours * 1e6 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_PostImportAndExport)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
