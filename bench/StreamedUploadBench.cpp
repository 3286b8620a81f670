// A 200 MiB video streamed to the upload host through the fixture server's proxy and TLS, the way
// the application sends it (the asset's upload stream as the request's body stream), against curl
// posting the same body bytes from a file to the same route, in the same run. The client's peak
// resident memory is reported for a 20 MiB and a 1 GiB upload beside the 200 MiB one: it must not
// grow with the file. Each peak starts from a heap handed back to the system, so that what an
// earlier upload left mapped cannot hide a later one's growth. The 1 GiB upload is also measured
// once straight to an HTTPS server on 127.0.0.1 (client_1GiB_direct_peak_MB, and 20 MiB), with no proxy tunnel
// between the client's TLS socket and the kernel's.

#include "BenchMemory.h"
#include "FixtureServer.h"
#include "HTTPBodySink.h"
#include "LoopbackHTTPServer.h"
#include "UploadFixtureRoutes.h"

#include "Teacher/EDAssetUploadStream.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSInputStreamBodyDevice.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using namespace lumora::test;

struct StreamedUploadBench_Load final : NSURLConnectionDelegate {
  NSURLResponsePtr response;
  NSErrorPtr error;
  bool ended = false;
  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &r) override { response = r; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { ended = true; }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    ended = true;
  }
  int status() const {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    return http ? int(http->statusCode()) : 0;
  }
};

template <class Done> void StreamedUploadBench_spin(const Done &done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// A file of `size` bytes that do not compress, under the assets folder.
QString StreamedUploadBench_writeVideo(const QString &relative, qint64 size) {
  const QString path = ALAssetsLibrary::assetsDirectory() + "/" + relative;
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  QByteArray chunk(1 << 20, '\0');
  QRandomGenerator random(48);
  for (qint64 written = 0; written < size; written += chunk.size()) {
    random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
    file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
  }
  return path;
}

ALAssetPtr StreamedUploadBench_asset(const QString &relative) {
  ALAssetPtr asset;
  bool answered = false;
  ALAssetsLibrary().assetForURL(
      ALAssetsLibrary::assetURLForPath(relative),
      [&](const ALAssetPtr &a) {
        asset = a;
        answered = true;
      },
      [&](const NSErrorPtr &) { answered = true; });
  StreamedUploadBench_spin([&] { return answered; });
  if (!asset) std::abort();
  return asset;
}

// The application's streamed upload of the asset to `url`; the body's length.
long long StreamedUploadBench_send(const ALAssetPtr &asset, const QString &url) {
  auto stream = std::make_shared<EDAssetUploadStream>(asset);
  NSMutableURLRequest request(NSURL::URLWithString(url));
  request.setHTTPMethod(QStringLiteral("POST"));
  request.setValueForHTTPHeaderField(stream->contentTypeValueForHeader(), QStringLiteral("Content-Type"));
  request.setValueForHTTPHeaderField(stream->contentLengthValueForHeader(), QStringLiteral("Content-Length"));
  request.setHTTPBodyStream(
      std::make_shared<NSInputStreamBodyDevice>(stream, (long long)stream->contentLength(), request.URL()));
  auto delegate = std::make_shared<StreamedUploadBench_Load>();
  auto connection = NSURLConnection::connectionWithRequest(request, delegate);
  StreamedUploadBench_spin([&] { return delegate->ended; });
  if (delegate->error || delegate->status() != 200) std::abort();
  return (long long)stream->contentLength();
}

// The same to a fresh signed URL of the upload host, through the proxy.
void StreamedUploadBench_upload(const ALAssetPtr &asset, UploadFixture &uploads) {
  StreamedUploadBench_send(asset, "https://uploads.other.test/u/" + uploads.issueToken(7, QStringLiteral("C1")));
}

void BM_StreamedUpload200MiB(benchmark::State &state) {
  NSClock::useRealClock();
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  constexpr qint64 kSize = 200LL << 20;
  StreamedUploadBench_writeVideo(QStringLiteral("100VIDEO/BIG.MOV"), kSize);
  StreamedUploadBench_writeVideo(QStringLiteral("100VIDEO/SMALL.MOV"), kSize / 10);
  StreamedUploadBench_writeVideo(QStringLiteral("100VIDEO/HUGE.MOV"), 1LL << 30);
  const ALAssetPtr big = StreamedUploadBench_asset(QStringLiteral("100VIDEO/BIG.MOV"));
  const ALAssetPtr small = StreamedUploadBench_asset(QStringLiteral("100VIDEO/SMALL.MOV"));
  const ALAssetPtr huge = StreamedUploadBench_asset(QStringLiteral("100VIDEO/HUGE.MOV"));

  // curl's body: the same head, file bytes and tail as the application's stream.
  EDAssetUploadStream shape(big);
  const QString bodyPath = dir.path() + "/body.bin";
  {
    QFile body(bodyPath);
    QFile video(ALAssetsLibrary::assetsDirectory() + "/100VIDEO/BIG.MOV");
    if (!body.open(QIODevice::WriteOnly) || !video.open(QIODevice::ReadOnly)) std::abort();
    body.write(shape.header());
    while (!video.atEnd())
      body.write(video.read(1 << 20));
    body.write(shape.footer());
    if (quint64(body.size()) != shape.contentLength()) std::abort();
  }
  const QString caPath = FixtureServer::certificateAuthorityPath();

  FixtureServer server;
  server.useForURLLoading();
  auto uploads = std::make_shared<UploadFixture>();
  addUploadRoutes(server, uploads);

  const auto curl = [&] {
    const QString token = uploads->issueToken(7, QStringLiteral("C1"));
    QProcess process;
    // -T streams the file as it is sent; --data-binary would read it whole first.
    process.start(QStringLiteral("curl"), {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-T", bodyPath,
                                           "-H", "Expect:", "-H", "Content-Type: " + shape.contentTypeValueForHeader(),
                                           "--proxy", QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                           "--cacert", caPath, "https://uploads.other.test/u/" + token});
    StreamedUploadBench_spin([&] { return process.state() == QProcess::NotRunning; });
    if (process.readAllStandardOutput() != "200") std::abort();
  };

  const auto upload = [&](const ALAssetPtr &asset) {
    malloc_trim(0);
    return lumora::bench::measure([&] { StreamedUploadBench_upload(asset, *uploads); });
  };
  lumora::bench::Cost ours, baseline, smallCost, hugeCost;
  for (auto _ : state) {
    lumora::bench::add(baseline, lumora::bench::measure(curl));
    lumora::bench::add(ours, upload(big));
    lumora::bench::add(smallCost, upload(small));
    lumora::bench::add(hugeCost, upload(huge));
  }
  // The 20 MiB and 1 GiB uploads once more, straight to an HTTPS server on 127.0.0.1 without the
  // proxy: their peaks beside the proxied ones tell the client's own holding from what piles up in
  // the tunnel below Qt's HTTP layer.
  LoopbackHTTPServer direct(LoopbackHTTPServer::Scheme::HTTPS);
  setHTTPBodySinkFactory(direct, [](const HTTPRequestRecord &) { return std::make_shared<DigestBodySink>(); });
  direct.on("POST", QStringLiteral("/u/direct"), HTTPScriptedResponse::text(200, "ok"));
  platform::addTrustedCertificateAuthority(LoopbackHTTPServer::certificate());
  platform::setURLLoadingProxy(QString(), 0);
  const auto sendDirect = [&](const ALAssetPtr &asset) {
    malloc_trim(0);
    long long length = 0;
    const lumora::bench::Cost cost = lumora::bench::measure(
        [&] { length = StreamedUploadBench_send(asset, direct.urlString(QStringLiteral("/u/direct"))); });
    const auto records = direct.requests();
    if (records.empty() || streamedBody(records.back()).value(QStringLiteral("size")).toLongLong() != length)
      std::abort();
    return cost;
  };
  const lumora::bench::Cost smallDirect = sendDirect(small), hugeDirect = sendDirect(huge);
  server.useForURLLoading();
  const auto received = uploads->uploads();
  for (const UploadFixtureUpload &upload : received)
    if (!upload.complete || upload.parts.size() != 1) std::abort();
  lumora::bench::reportCosts(state, ours, "client", baseline, "curl");
  // The curl process's memory is its own; this counter is the benchmark process while curl runs.
  state.counters.erase("curl_peak_MB");
  state.counters["client_20MiB_peak_MB"] = smallCost.peakMB / double(state.iterations());
  state.counters["client_1GiB_peak_MB"] = hugeCost.peakMB / double(state.iterations());
  state.counters["client_20MiB_direct_peak_MB"] = smallDirect.peakMB;
  state.counters["client_1GiB_direct_peak_MB"] = hugeDirect.peakMB;
  state.counters["body_MiB"] = double(shape.contentLength()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_StreamedUpload200MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
