// A 1 GiB document handed over by another application, from the upload form's creation over the
// inbox file (the shell then deletes the path) to the completion view after its upload to the
// teacher's library through the fixture server's proxy and TLS (the signed URL asked, the file
// streamed from the form's handle, the material answered), against copying the same file and curl
// posting the copy as a multipart form to the same upload route, in the same run. Goal: at most
// 1.5 times the baseline. The client's peak resident memory is reported beside the baseline's
// (this process while it copies and curl runs): it must stay flat, not grow with the file.

#include "BenchDevice.h"
#include "BenchMemory.h"
#include "TeacherFixtureBench.h"

#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"
#include "Controllers/Teacher/Import/EDHandedOverFile.h"
#include "Controllers/Teacher/Import/EDOpenInAddedView.h"
#include "Device/QVDevice.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"

#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace lumora::bench;

constexpr qint64 kSize = 1LL << 30;

bool HandOverUploadBench_write(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(1 << 20, '\0');
  QRandomGenerator random(82);
  for (qint64 written = 0; written < kSize; written += chunk.size()) {
    random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
    if (written == 0) chunk.replace(0, 9, "%PDF-1.4\n");
    if (file.write(chunk) != chunk.size()) return false;
  }
  return true;
}

void BM_HandedOverFileUpload1GiB(benchmark::State &state) {
  ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  TeacherFixtureSession session;
  if (!session.ok()) return state.SkipWithError("the teacher was not signed in");
  const QString inbox = EDHandedOverFile::inboxDirectory();
  QDir().mkpath(inbox);
  // Kept outside the inbox; each run hands over a new link to it, as the shell deletes the path.
  const QString original = session.dataDirectory() + QStringLiteral("/lecture.pdf");
  if (!HandOverUploadBench_write(original)) return state.SkipWithError("the file was not written");
  const QString handedOver = inbox + QStringLiteral("Lecture.pdf");
  const QString copy = session.dataDirectory() + QStringLiteral("/copy.pdf");

  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  const auto ours = [&] {
    auto form = EDFileUploadMetadataViewController::initWithOpenInItemURL(NSURL::fileURLWithPath(handedOver));
    if (!form) return false;
    form->setPreviousAppBundleIdentifier(QStringLiteral("com.example.reader"));
    form->setIsOpenInMode(true);
    auto navigation = std::make_shared<EDModalNavigationViewController>(form);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(navigation, false);
    window->layoutIfNeeded();
    QFile::remove(handedOver);
    form->didTapAdd();
    const bool shown = spinUntil([&] { return form->completedView() && form->completedView()->superview(); }, 600);
    root->dismissViewControllerAnimatedCompletion(false);
    QCoreApplication::processEvents();
    return shown;
  };
  const auto baseline = [&] {
    QFile::remove(copy);
    if (!QFile::copy(original, copy)) return false;
    const QString token = session.uploads->issueToken(session.teacher.store.dsid, QString());
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Expect:", "-F",
                "uploadMaterialInputName=@" + copy + ";filename=Lecture.pdf;type=application/pdf", "--proxy",
                QStringLiteral("http://127.0.0.1:%1").arg(session.server().port()), "--cacert",
                lumora::test::FixtureServer::certificateAuthorityPath(), "https://uploads.other.test/u/" + token});
    spinUntil([&] { return curl.state() == QProcess::NotRunning; }, 600);
    return curl.readAllStandardOutput() == "200";
  };

  Cost oursCost, baselineCost;
  const char *failed = nullptr;
  for (auto _ : state) {
    if (::link(QFile::encodeName(original).constData(), QFile::encodeName(handedOver).constData()) != 0) {
      failed = "the file was not handed over";
      break;
    }
    malloc_trim(0);
    add(baselineCost, measure([&] {
          if (!baseline()) failed = "curl's upload failed";
        }));
    malloc_trim(0);
    add(oursCost, measure([&] {
          if (!ours()) failed = "the form's upload did not end with its completion view";
        }));
    QFile::remove(copy);
  }
  window->setRootViewController(nullptr);
  QFile::remove(handedOver);
  QFile::remove(original);
  if (failed) return state.SkipWithError(failed);
  std::size_t whole = 0;
  for (const auto &upload : session.uploads->uploads())
    whole += upload.complete && upload.parts.size() == 1 && upload.parts[0].size == kSize;
  if (whole != 2 * std::size_t(state.iterations())) return state.SkipWithError("an upload did not arrive whole");
  reportCosts(state, oursCost, "client", baselineCost, "copy_curl");
}

} // namespace

BENCHMARK(BM_HandedOverFileUpload1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);
