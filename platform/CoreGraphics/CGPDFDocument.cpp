#include "CGPDFDocument.h"

#include "Foundation/HelperProcess.h"
#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef LUMORA_PDF_HELPER
#define LUMORA_PDF_HELPER ""
#endif

namespace {

// Pages wider or taller than this many pixels are not drawn: the caller asks for a picture.
constexpr size_t kMaximumSide = 8192;
// What the helper may say in a line about a document or a page.
constexpr qint64 kMaximumInfoLine = 64;
// Documents counting more pages are not read.
constexpr qsizetype kMaximumPages = qsizetype(1) << 20;
// The refused list: one hexadecimal SHA-256 a line.
constexpr qint64 kMaximumRefusedListBytes = 1024 * 1024;

std::mutex &stateMutex() {
  static std::mutex mutex;
  return mutex;
}
CGPDFDocument::Limits &limitsValue() {
  static CGPDFDocument::Limits limits;
  return limits;
}
QString &helperPathValue() {
  static QString path;
  return path;
}

QString refusedListPath() {
  return NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/RefusedPDFs.list");
}

// The helper beside the running executable, else the one this build made.
QString helperPath() {
  {
    std::lock_guard hold(stateMutex());
    if (!helperPathValue().isEmpty()) return helperPathValue();
  }
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-pdf");
    if (QFileInfo(beside).isExecutable()) return beside;
  }
  const QString built = QStringLiteral(LUMORA_PDF_HELPER);
  return QFileInfo(built).isExecutable() ? built : QString();
}

// A file's identity and the times any write changes.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileState &o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// Digests of the files read lately, so that a run of requests for one document (its thumbnail,
// then its preview) reads it once. One stands while its file's identity, size and times are the
// ones it was read with. A file changed just before it was read is not kept: a coarse clock gives
// a second write in the same tick the same times.
constexpr size_t kKnownDigests = 64;
constexpr qint64 kSettledNanoseconds = 100 * 1000 * 1000;
std::atomic<qint64> &settledNanoseconds() {
  static std::atomic<qint64> nanoseconds{kSettledNanoseconds};
  return nanoseconds;
}
struct KnownDigests {
  struct Known {
    FileState state;
    QByteArray digest;
  };
  std::mutex mutex;
  std::deque<Known> latest; // the latest read first
};
KnownDigests &knownDigests() {
  static KnownDigests known;
  return known;
}

qint64 nanoseconds(const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The SHA-256 of a regular file's content; empty when it cannot be read.
QByteArray contentDigest(const QString &path) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int fd = platform::openForeignFile(path);
  if (fd < 0) return {};
  struct stat status {};
  const bool statted = ::fstat(fd, &status) == 0;
  const FileState state{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
  KnownDigests &known = knownDigests();
  if (statted) {
    std::lock_guard hold(known.mutex);
    for (const KnownDigests::Known &digest : known.latest)
      if (digest.state == state) {
        ::close(fd);
        return digest.digest;
      }
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return {};
    }
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer, n));
  }
  ::close(fd);
  QByteArray digest = hash.result().toHex();
  const qint64 settled = nanoseconds(now) - settledNanoseconds().load();
  if (statted && nanoseconds(state.modified) < settled && nanoseconds(state.changed) < settled) {
    std::lock_guard hold(known.mutex);
    std::erase_if(known.latest, [&](const KnownDigests::Known &other) {
      return other.state.device == state.device && other.state.inode == state.inode;
    });
    known.latest.push_front({state, digest});
    if (known.latest.size() > kKnownDigests) known.latest.pop_back();
  }
  return digest;
}

QList<QByteArray> refusedDigests() {
  const auto list = platform::dataWithContentsOfForeignFile(refusedListPath(), kMaximumRefusedListBytes);
  return list ? list->split('\n') : QList<QByteArray>();
}

void rememberRefused(const QByteArray &digest) {
  std::lock_guard hold(stateMutex());
  QList<QByteArray> digests = refusedDigests();
  if (digests.contains(digest)) return;
  digests.removeAll(QByteArray());
  digests.append(digest);
  // The oldest go first once the list is full.
  while (!digests.isEmpty() && qint64(digests.size()) * (digest.size() + 1) > kMaximumRefusedListBytes)
    digests.removeFirst();
  const QString path = refusedListPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(digests.join('\n') + '\n') < 0 || !file.commit())
    qWarning().noquote() << "CGPDFDocument: cannot remember a refused document in" << path << ":" << file.errorString();
}

enum class Outcome {
  Answered,
  Refused,    // stopped at the helper's limits, or the file is malformed
  Failed,     // the helper was killed from outside, twice: nothing is said about the file
  Unavailable // no helper to ask
};

struct Answer {
  Outcome outcome = Outcome::Unavailable;
  QByteArray output;
};

// Requests one helper serves before a fresh one takes over, so that what a run of documents
// leaves behind in it never narrows the memory limit for the next one by much.
constexpr int kRequestsPerHelper = 64;
// After this many, the fresh one is started beside it, to be ready when it takes over.
constexpr int kRequestsBeforeSpare = kRequestsPerHelper * 3 / 4;
// How long a helper may take to start and say it is ready.
constexpr int kStartMilliseconds = 10000;
// An answer's first line: "answer BYTES".
constexpr qsizetype kMaximumAnswerLine = 32;

// Signals with which the helper's own limits or the PDF engine end it: past its processor time,
// or a crash (a failed allocation under the memory limit, or a file the engine cannot read). Any
// other end came from outside the helper.
bool endedByItsLimits(int signal) {
  switch (signal) {
  case SIGXCPU:
  case SIGSEGV:
  case SIGBUS:
  case SIGABRT:
  case SIGILL:
  case SIGFPE:
  case SIGTRAP:
  case SIGSYS: return true;
  default: return false;
  }
}

int millisecondsLeft(const QDeadlineTimer &deadline) {
  return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

std::atomic<int> &helpersStarted() {
  static std::atomic<int> started{0};
  return started;
}

// One running helper, spoken to over its standard input and output.
class Helper {
public:
  enum class Result { Answered, Overran, TooLong, Died, Refused };

  static std::unique_ptr<Helper> start(const QString &program, const CGPDFDocument::Limits &limits) {
    auto helper = launch(program, limits);
    return helper && helper->becomeReady() ? std::move(helper) : nullptr;
  }

  // Started, not yet asked whether it is ready: it starts up on its own meanwhile.
  static std::unique_ptr<Helper> launch(const QString &program, const CGPDFDocument::Limits &limits) {
    const rlim_t seconds = rlim_t(std::max(1, (limits.milliseconds + 999) / 1000));
    platform::HelperProcess::Limits bounds;
    bounds.addressSpaceBytes = rlim_t(std::max<qint64>(limits.bytes, 1));
    // Each request renews the soft limit; the hard one bounds the helper's whole life.
    bounds.processorSeconds = seconds;
    bounds.processorHardSeconds = seconds * rlim_t(kRequestsPerHelper + 1) + 1;
    QString error;
    auto process =
        platform::HelperProcess::start(program, {QByteArray("serve"), QByteArray::number(seconds)}, bounds, &error);
    if (!process) {
      qWarning().noquote() << "CGPDFDocument: cannot start" << program << ":" << error;
      return nullptr;
    }
    ++helpersStarted();
    return std::unique_ptr<Helper>(new Helper(std::move(process), program, limits));
  }

  // Reads the "ready" it says once started; false when it does not.
  bool becomeReady() {
    // Its start is no document's time: it has a while of its own to say it is ready.
    QByteArray ready;
    if (ask({}, 0, QDeadlineTimer(kStartMilliseconds), ready) != Result::Answered) {
      qWarning().noquote() << "CGPDFDocument: the PDF helper" << m_program << "did not start";
      return false;
    }
    m_requests = 0;
    return true;
  }

  // Time to start the one that takes over from it.
  bool wantsSpare() const { return m_requests >= kRequestsBeforeSpare; }

  bool serves(const QString &program, const CGPDFDocument::Limits &limits) const {
    return program == m_program && limits.milliseconds == m_limits.milliseconds && limits.bytes == m_limits.bytes &&
           m_requests < kRequestsPerHelper;
  }

  // Whether it is still there to ask (an idle helper may have been killed meanwhile).
  bool alive() { return m_process->alive(); }

  // Sends a request and reads its answer, killing the helper at the deadline or when the answer
  // would be longer than `maximumOutput`.
  // An empty request reads the "ready" the helper says once it has started.
  Result ask(const QByteArray &request, qint64 maximumOutput, const QDeadlineTimer &deadline, QByteArray &answer) {
    ++m_requests;
    if (!request.isEmpty() && !m_process->sendAll(request + '\n')) return died();
    QByteArray buffer;
    qint64 expected = -1;
    char chunk[65536];
    for (;;) {
      if (request.isEmpty()) {
        if (buffer.startsWith("ready\n")) {
          if (buffer.size() > 6) return refused();
          return Result::Answered;
        }
        if (buffer.size() >= 6) return refused();
      } else if (expected < 0) {
        const qsizetype newline = buffer.indexOf('\n');
        if (newline >= 0) {
          const QList<QByteArray> head = buffer.left(newline).split(' ');
          bool counted = false;
          expected = head.value(1).toLongLong(&counted);
          if (head.size() != 2 || head.at(0) != "answer" || !counted || expected < 0) return refused();
          if (expected > maximumOutput) return tooLong();
          buffer.remove(0, newline + 1);
          buffer.reserve(qsizetype(expected));
        } else if (buffer.size() > kMaximumAnswerLine) {
          return refused();
        }
      }
      if (expected >= 0 && buffer.size() >= expected) {
        if (buffer.size() > expected) return refused(); // it says more than it was asked
        answer = std::move(buffer);
        return Result::Answered;
      }
      pollfd fd{m_process->output(), POLLIN, 0};
      const int ready = ::poll(&fd, 1, millisecondsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 || deadline.hasExpired()) return overran();
      const ssize_t n = m_process->read(chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return died();
      buffer.append(chunk, n);
    }
  }

  // After Died: the signal that ended it (0: it exited).
  int endingSignal() const { return m_process->endingSignal(); }
  int exitCode() const { return m_process->exitCode(); }

private:
  Helper(std::unique_ptr<platform::HelperProcess> process, QString program, CGPDFDocument::Limits limits)
      : m_process(std::move(process)), m_program(std::move(program)), m_limits(limits) {}

  Result died() {
    // Its output closed as it ended; the end itself follows at once.
    m_process->reap(1000);
    return Result::Died;
  }
  Result overran() {
    m_process->kill();
    return Result::Overran;
  }
  Result tooLong() {
    overran();
    return Result::TooLong;
  }
  Result refused() {
    overran();
    return Result::Refused;
  }

  std::unique_ptr<platform::HelperProcess> m_process;
  QString m_program;
  CGPDFDocument::Limits m_limits;
  int m_requests = 0;
};

// The helper kept warm between requests: at most one, taken by one request at a time; a request
// that finds it taken starts one of its own. Near the end of its share of requests the one that
// takes over (the spare, at most one) is started and asked whether it is ready on a thread of its
// own, and the helpers retired are ended there too: a run of thumbnails neither forks nor waits
// for a helper's start or end.
class HelperKeeper {
public:
  static HelperKeeper &shared() {
    static HelperKeeper keeper;
    return keeper;
  }

  // The idle helper when it serves these, else the spare (waiting for one starting), else none.
  std::unique_ptr<Helper> take(const QString &program, const CGPDFDocument::Limits &limits) {
    std::unique_lock hold(m_mutex);
    std::unique_ptr<Helper> helper = std::move(m_idle);
    hold.unlock();
    if (helper && helper->serves(program, limits) && helper->alive()) return helper;
    hold.lock();
    retireLocked(std::move(helper));
    m_changed.wait(hold, [&] { return !m_starting; });
    helper = std::move(m_spare);
    hold.unlock();
    // A spare started for other limits or another program is not theirs.
    if (helper && helper->serves(program, limits) && helper->alive()) return helper;
    retire(std::move(helper));
    return nullptr;
  }

  // Keeps the helper that answered warm, and starts its spare once it is near its share's end.
  void keep(std::unique_ptr<Helper> helper, const QString &program, const CGPDFDocument::Limits &limits) {
    std::lock_guard hold(m_mutex);
    const bool wantsSpare = helper->wantsSpare();
    if (m_idle)
      retireLocked(std::move(helper));
    else
      m_idle = std::move(helper);
    if (!wantsSpare || m_starting || (m_spare && m_spare->serves(program, limits))) return;
    retireLocked(std::move(m_spare));
    m_starting = true;
    m_program = program;
    m_limits = limits;
    m_changed.notify_all();
  }

  // Ends a helper off the caller's thread.
  void retire(std::unique_ptr<Helper> helper) {
    std::lock_guard hold(m_mutex);
    retireLocked(std::move(helper));
  }

private:
  HelperKeeper() : m_thread([this] { run(); }) {}
  ~HelperKeeper() {
    {
      std::lock_guard hold(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  void retireLocked(std::unique_ptr<Helper> helper) {
    if (!helper) return;
    m_retired.push_back(std::move(helper));
    m_changed.notify_all();
  }

  void run() {
    std::unique_lock hold(m_mutex);
    for (;;) {
      m_changed.wait(hold, [&] { return m_stop || m_starting || !m_retired.empty(); });
      std::vector<std::unique_ptr<Helper>> retired = std::move(m_retired);
      m_retired.clear();
      const bool start = m_starting && !m_stop;
      const QString program = m_program;
      const CGPDFDocument::Limits limits = m_limits;
      hold.unlock();
      retired.clear(); // each is killed and reaped
      std::unique_ptr<Helper> spare;
      if (start) {
        spare = Helper::launch(program, limits);
        if (spare && !spare->becomeReady()) spare.reset();
      }
      hold.lock();
      if (start) {
        if (!m_spare) m_spare = std::move(spare);
        m_starting = false;
        m_changed.notify_all();
      }
      if (m_stop && m_retired.empty()) return;
      hold.unlock();
      spare.reset();
      hold.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::unique_ptr<Helper> m_idle, m_spare;
  std::vector<std::unique_ptr<Helper>> m_retired;
  bool m_starting = false, m_stop = false;
  QString m_program;
  CGPDFDocument::Limits m_limits;
  std::thread m_thread; // last: it starts once the rest is there
};

std::unique_ptr<Helper> takeHelper(const QString &program, const CGPDFDocument::Limits &limits) {
  if (auto helper = HelperKeeper::shared().take(program, limits)) return helper;
  return Helper::start(program, limits);
}

QByteArray hexField(const QString &text) { return text.isEmpty() ? QByteArray("-") : text.toUtf8().toHex(); }

// Asks a helper under the limits. Stopped at them, the document is refused; a helper killed from
// outside is replaced and asked once more, and after a second such end the request fails without
// a word about the document.
Answer runHelper(const QByteArray &request, qint64 maximumOutput) {
  const QString program = helperPath();
  if (program.isEmpty()) {
    qWarning("CGPDFDocument: the PDF helper lumora-pdf is missing; no PDF can be opened");
    return {};
  }
  const CGPDFDocument::Limits limits = CGPDFDocument::helperLimits();
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Helper> helper = takeHelper(program, limits);
    if (!helper) return {};
    QByteArray output;
    switch (helper->ask(request, maximumOutput, QDeadlineTimer(limits.milliseconds), output)) {
    case Helper::Result::Answered:
      HelperKeeper::shared().keep(std::move(helper), program, limits);
      return {Outcome::Answered, std::move(output)};
    case Helper::Result::Overran:
    case Helper::Result::TooLong:
    case Helper::Result::Refused: return {Outcome::Refused, {}};
    case Helper::Result::Died:
      if (endedByItsLimits(helper->endingSignal())) return {Outcome::Refused, {}};
      if (helper->endingSignal() == 0 && helper->exitCode() == 2) {
        qWarning().noquote() << "CGPDFDocument: the PDF helper refused its request";
        return {};
      }
      qWarning().noquote() << "CGPDFDocument: the PDF helper ended from outside (signal" << helper->endingSignal()
                           << ", status" << helper->exitCode() << ")" << (attempt == 0 ? "; trying again" : "");
      break;
    }
  }
  return {Outcome::Failed, {}};
}

void refuseFile(const QString &path, const QByteArray &digest, const char *why) {
  qWarning().noquote() << "CGPDFDocument: the PDF helper" << why << path << "; the document is refused from now on";
  rememberRefused(digest);
}

// The lines of an open's answer: "open none|password|error|malformed", then for "none" "pages N"
// and, with a page, the first page's "size W H".
struct OpenAnswer {
  enum class Status { Readable, Password, Unreadable, Malformed } status = Status::Unreadable;
  qsizetype pages = -1; // -1: no count that can be read
  CGSize firstPage = CGSizeZero;
  bool sized = false;
};

// "image W H" and a newline, then W x H pixels: the page on white; null when it is not that.
CGImageRef pageOnWhite(QByteArrayView answer, size_t width, size_t height) {
  const qsizetype newline = answer.indexOf('\n');
  if (newline < 0) return nullptr;
  const QList<QByteArray> head = answer.first(newline).toByteArray().split(' ');
  const qint64 pixels = qint64(width) * qint64(height) * 4;
  if (head.size() != 3 || head.value(0) != "image" || head.value(1).toULongLong() != width ||
      head.value(2).toULongLong() != height || width == 0 || height == 0 || answer.size() - newline - 1 != pixels)
    return nullptr;
  const QImage page(reinterpret_cast<const uchar *>(answer.data() + newline + 1), int(width), int(height),
                    qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied);
  // Drawn on white: pages leave what they do not paint transparent.
  QImage bitmap(page.size(), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, page);
  painter.end();
  return std::make_shared<CGImage>(std::move(bitmap));
}

// "word number number" of one line of the helper's answer.
QList<QByteArray> fields(const QByteArray &line) { return line.trimmed().split(' '); }

} // namespace

CGPDFDocument::Limits CGPDFDocument::helperLimits() {
  std::lock_guard hold(stateMutex());
  return limitsValue();
}

void CGPDFDocument::setHelperLimits(const Limits &limits) {
  std::lock_guard hold(stateMutex());
  limitsValue() = limits;
}

int CGPDFDocument::helperProcessesStarted() { return helpersStarted(); }

void CGPDFDocument::setDigestSettleTimeForTesting(int milliseconds) {
  settledNanoseconds() = milliseconds < 0 ? kSettledNanoseconds : qint64(milliseconds) * 1000 * 1000;
}

QString CGPDFDocument::helperProgram() { return helperPath(); }

void CGPDFDocument::setHelperPath(const QString &path) {
  std::lock_guard hold(stateMutex());
  helperPathValue() = path;
}

CGPDFDocument::CGPDFDocument(const QString &path) : m_path(path) {
  m_digest = contentDigest(path);
  if (m_digest.isEmpty()) return;
  if (platform::isRefusedPDFDigest(m_digest)) {
    m_refused = true;
    return;
  }
  // The empty password first, as a reader does.
  open(QString());
}

CGPDFDocument::~CGPDFDocument() = default;

namespace {
// "size W H": a page's points as shown.
bool readSize(const QByteArray &line, CGSize &size) {
  const QList<QByteArray> parts = fields(line);
  bool widthOK = false, heightOK = false;
  const double width = parts.value(1).toDouble(&widthOK), height = parts.value(2).toDouble(&heightOK);
  if (parts.value(0) != "size" || !widthOK || !heightOK) return false;
  size = CGSizeMake(width, height);
  return true;
}

// Takes the answer's next line; empty once there is none.
QByteArray takeLine(QByteArrayView &answer) {
  const qsizetype newline = answer.indexOf('\n');
  const QByteArray line = (newline < 0 ? answer : answer.first(newline)).toByteArray();
  answer = newline < 0 ? QByteArrayView() : answer.sliced(newline + 1);
  return line;
}

// Reads an open's lines off the front of the answer.
OpenAnswer readOpen(QByteArrayView &answer) {
  OpenAnswer open;
  const QList<QByteArray> status = fields(takeLine(answer));
  if (status.value(0) != "open") return open;
  const QByteArray word = status.value(1);
  if (word == "malformed") open.status = OpenAnswer::Status::Malformed;
  if (word == "password") open.status = OpenAnswer::Status::Password;
  if (word != "none") return open;
  open.status = OpenAnswer::Status::Readable;
  const QList<QByteArray> pages = fields(takeLine(answer));
  bool counted = false;
  const qsizetype count = pages.value(1).toLongLong(&counted);
  if (pages.value(0) != "pages" || !counted || count < 0 || count > kMaximumPages) return open;
  open.pages = count;
  open.sized = count > 0 && readSize(takeLine(answer), open.firstPage);
  return open;
}
} // namespace

bool CGPDFDocument::open(const QString &password) {
  // The count and the first page's size: all a thumbnail needs. The other sizes come when asked
  // for, as the helper measures each page by reading it.
  const Answer answer = runHelper("info " + hexField(m_path) + ' ' + hexField(password), kMaximumInfoLine * 3);
  if (answer.outcome == Outcome::Refused) refuse("was stopped at its limits on");
  if (answer.outcome != Outcome::Answered) return false;
  QByteArrayView lines(answer.output);
  const OpenAnswer open = readOpen(lines);
  if (open.status == OpenAnswer::Status::Malformed) {
    refuse("found a page tree that reaches a node twice in");
    return false;
  }
  m_readable = open.status == OpenAnswer::Status::Readable || open.status == OpenAnswer::Status::Password;
  if (open.status != OpenAnswer::Status::Readable || open.pages < 0 || (open.pages > 0 && !open.sized)) return false;
  // Past the first, a page's size is unknown (negative) until asked for.
  std::vector<CGSize> sizes(size_t(open.pages), CGSizeMake(-1, -1));
  if (open.pages > 0) sizes[0] = open.firstPage;
  m_pageSizes = std::move(sizes);
  m_password = password;
  m_unlocked = true;
  return true;
}

void CGPDFDocument::refuse(const char *why) const {
  if (m_refused) return;
  m_refused = true;
  refuseFile(m_path, m_digest, why);
}

bool CGPDFDocument::unlockWithPassword(const QString &password) {
  if (m_unlocked) return true;
  if (!m_readable || m_refused) return false;
  return open(password);
}

size_t CGPDFDocument::numberOfPages() const { return m_unlocked ? m_pageSizes.size() : 0; }

CGSize CGPDFDocument::pageSize(size_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > numberOfPages()) return CGSizeZero;
  if (m_pageSizes[pageNumber - 1].width < 0) {
    // The first asking fills in every size; a document is used by one thread at a time, and is
    // never made const.
    auto &sizes = const_cast<std::vector<CGSize> &>(m_pageSizes);
    std::vector<CGSize> answered(sizes.size(), CGSizeZero); // what a helper that cannot say leaves
    const Answer answer = m_refused ? Answer()
                                    : runHelper("sizes " + hexField(m_path) + ' ' + hexField(m_password),
                                                kMaximumInfoLine * (qint64(sizes.size()) + 1));
    if (answer.outcome == Outcome::Refused) refuse("was stopped at its limits on");
    const QList<QByteArray> lines =
        answer.outcome == Outcome::Answered ? answer.output.split('\n') : QList<QByteArray>();
    const QList<QByteArray> head = fields(lines.value(0));
    if (head.value(0) == "sizes" && head.value(1).toULongLong() == sizes.size()) {
      for (size_t i = 0; i < answered.size(); ++i)
        if (!readSize(lines.value(qsizetype(i) + 1), answered[i])) {
          answered.assign(sizes.size(), CGSizeZero);
          break;
        }
    }
    answered[0] = sizes[0];
    sizes = std::move(answered);
  }
  return m_pageSizes[pageNumber - 1];
}

CGImageRef CGPDFDocument::createPageImage(size_t pageNumber, size_t width, size_t height) const {
  if (pageNumber < 1 || pageNumber > numberOfPages() || m_refused) return nullptr;
  if (width == 0 || height == 0 || width > kMaximumSide || height > kMaximumSide) return nullptr;
  const qint64 pixels = qint64(width) * qint64(height) * 4;
  const Answer answer = runHelper(
      "render " + hexField(m_path) + ' ' + hexField(m_password) + ' ' + QByteArray::number(qulonglong(pageNumber)) +
          ' ' + QByteArray::number(qulonglong(width)) + ' ' + QByteArray::number(qulonglong(height)),
      pixels + kMaximumInfoLine);
  if (answer.outcome == Outcome::Refused) refuse("was stopped at its limits on");
  if (answer.outcome != Outcome::Answered) return nullptr;
  return pageOnWhite(answer.output, width, height);
}

CGPDFDocumentRef CGPDFDocumentCreateWithURL(const NSURL &url, bool *refused) {
  if (refused) *refused = false;
  if (url.isNil() || !url.isFileURL()) return nullptr;
  auto document = std::make_shared<CGPDFDocument>(url.path());
  if (refused) *refused = document->isRefused();
  return document->isReadable() && !document->isRefused() ? document : nullptr;
}

CGPDFFirstPage CGPDFDocumentCreateFirstPageImage(const NSURL &url, size_t side) {
  CGPDFFirstPage first;
  if (url.isNil() || !url.isFileURL() || side == 0 || side > kMaximumSide) return first;
  const QString path = url.path();
  const QByteArray digest = contentDigest(path);
  if (digest.isEmpty()) return first;
  if (platform::isRefusedPDFDigest(digest)) {
    first.refused = true;
    return first;
  }
  const Answer answer = runHelper("first " + hexField(path) + " - " + QByteArray::number(qulonglong(side)),
                                  qint64(side) * qint64(side) * 4 + kMaximumInfoLine * 4);
  if (answer.outcome == Outcome::Refused) {
    first.refused = true;
    refuseFile(path, digest, "was stopped at its limits on");
  }
  if (answer.outcome != Outcome::Answered) return first;
  QByteArrayView rest(answer.output);
  const OpenAnswer open = readOpen(rest);
  if (open.status == OpenAnswer::Status::Malformed) {
    first.refused = true;
    refuseFile(path, digest, "found a page tree that reaches a node twice in");
    return first;
  }
  if (open.status != OpenAnswer::Status::Readable || open.pages < 0 || (open.pages > 0 && !open.sized)) return first;
  first.pageCount = size_t(open.pages);
  const CGSize page = open.firstPage;
  if (open.pages == 0 || !(page.width > 0 && page.height > 0)) return first;
  // The size the helper drew at, worked out as it does.
  const double factor = std::min(double(side) / page.width, double(side) / page.height);
  const auto width = size_t(std::max(1.0, std::round(page.width * factor)));
  const auto height = size_t(std::max(1.0, std::round(page.height * factor)));
  if (width <= side && height <= side) first.image = pageOnWhite(rest, width, height);
  return first;
}

namespace platform {

bool isRefusedPDFDigest(const QByteArray &digest) {
  if (digest.isEmpty()) return false;
  std::lock_guard hold(stateMutex());
  return refusedDigests().contains(digest.toLower());
}

bool isRefusedPDFFile(const QString &path) { return isRefusedPDFDigest(contentDigest(path)); }

} // namespace platform
