// Streaming file hash of a 200 MB file against a single-call digest of the same bytes in memory.

#include "Files/QVStreamingHash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_FileHash(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.bin"));
  QByteArray bytes(200 * 1000 * 1000, '\0');
  for (qsizetype i = 0; i < bytes.size(); i += 4096)
    bytes[i] = static_cast<char>(i / 4096);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      state.SkipWithError("cannot write the file");
      return;
    }
  }
  using Clock = std::chrono::steady_clock;
  double baseline = 0, streaming = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    const auto t1 = Clock::now();
    NSErrorPtr error;
    const QByteArray digest = QVStreamingHashWithFilePathSync(path, QVStreamingHashTypeMD5, &error);
    const auto t2 = Clock::now();
    if (digest != expected) state.SkipWithError("digests differ");
    baseline += std::chrono::duration<double>(t1 - t0).count();
    streaming += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_to_in_memory"] = streaming / baseline;
}

} // namespace

BENCHMARK(BM_FileHash)->Unit(benchmark::kMillisecond)->Iterations(3);
