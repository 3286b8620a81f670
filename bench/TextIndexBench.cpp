// Text index: building over 10 000 short documents and querying them, with the index size per
// document; the baseline is a plain substring scan of the same documents for the same queries.
// Building through background jobs is measured against building synchronously.

#include "Indexing/QVTextIndex.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QStringList generatedDocuments() {
  static const char *words[] = {"course", "lecture", "student", "teacher", "notes",  "biology", "history", "exam",
                                "week",   "reading", "essay",   "chapter", "review", "topic",   "answer",  "question"};
  QRandomGenerator random(7);
  QStringList documents;
  for (int d = 0; d < 10000; ++d) {
    QString text;
    for (int w = 0; w < 20; ++w)
      text += QString::fromLatin1(words[random.bounded(16)]) + QLatin1Char(' ');
    documents << text + QString::number(d);
  }
  return documents;
}

void BM_TextIndex(benchmark::State &state) {
  const QStringList documents = generatedDocuments();
  const QStringList queries{QStringLiteral("lecture notes"), QStringLiteral("exam week"), QStringLiteral("9999"),
                            QStringLiteral("zebra")};
  using Clock = std::chrono::steady_clock;
  double build = 0, background = 0, query = 0, scan = 0;
  qsizetype size = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QVTextIndex index(QVTextIndexCaseInsensitive);
    for (int i = 0; i < documents.size(); ++i)
      index.indexTextUnit(documents[i], QString::number(i), true);
    const auto t1 = Clock::now();
    for (const QString &q : queries)
      benchmark::DoNotOptimize(index.candidateIdentifiersForStringQuery(q));
    const auto t2 = Clock::now();
    for (const QString &q : queries) {
      int hits = 0;
      for (const QString &d : documents)
        hits += d.contains(q, Qt::CaseInsensitive) ? 1 : 0;
      benchmark::DoNotOptimize(hits);
    }
    const auto t3 = Clock::now();
    {
      // The same documents as background jobs on the global queue, until the index is closed.
      QVTextIndex later(QVTextIndexCaseInsensitive);
      for (int i = 0; i < documents.size(); ++i)
        later.indexTextUnit(documents[i], QString::number(i));
      later.closeIndex();
    }
    const auto t4 = Clock::now();
    build += std::chrono::duration<double>(t1 - t0).count();
    background += std::chrono::duration<double>(t4 - t3).count();
    query += std::chrono::duration<double>(t2 - t1).count();
    scan += std::chrono::duration<double>(t3 - t2).count();
    size = index.indexSize();
  }
  state.counters["build_ms"] = 1000 * build / state.iterations();
  state.counters["query_ratio_to_scan"] = query / scan;
  state.counters["background_build_ratio_to_sync"] = background / build;
  state.counters["index_bytes_per_doc"] = static_cast<double>(size) / documents.size();
}

} // namespace

BENCHMARK(BM_TextIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
