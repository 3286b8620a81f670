#include "CGPDFDocument.h"

#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QtDebug>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

#ifndef LUMORA_PDF_HELPER
#define LUMORA_PDF_HELPER ""
#endif

namespace {

// Pages wider or taller than this many pixels are not drawn: the caller asks for a picture.
constexpr size_t kMaximumSide = 8192;
// What the helper may say about a document before its pages (a line per page follows).
constexpr qint64 kMaximumInfoLine = 64;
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

// The SHA-256 of a regular file's content; empty when it cannot be read.
QByteArray contentDigest(const QString &path) {
  const int fd = platform::openForeignFile(path);
  if (fd < 0) return {};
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
  return hash.result().toHex();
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

enum class Outcome { Answered, Refused, Unavailable };

struct Answer {
  Outcome outcome = Outcome::Unavailable;
  QByteArray output;
};

// Runs the helper under the limits; killed at them (or crashed), the document is refused.
Answer runHelper(const QStringList &arguments, const QString &password, qint64 maximumOutput) {
  const QString program = helperPath();
  if (program.isEmpty()) {
    qWarning("CGPDFDocument: the PDF helper lumora-pdf is missing; no PDF can be opened");
    return {};
  }
  const CGPDFDocument::Limits limits = CGPDFDocument::helperLimits();
  QProcess process;
  process.setStandardErrorFile(QProcess::nullDevice());
  const rlim_t seconds = rlim_t(std::max(1, (limits.milliseconds + 999) / 1000));
  const rlim_t bytes = rlim_t(std::max<qint64>(limits.bytes, 1));
  process.setChildProcessModifier([seconds, bytes] {
    // Only async-signal-safe calls here: this runs between fork and exec.
    const rlimit memory{bytes, bytes}, cpu{seconds, seconds + 1}, core{0, 0};
    ::setrlimit(RLIMIT_AS, &memory);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_CORE, &core);
  });
  process.start(program, arguments);
  if (!process.waitForStarted(limits.milliseconds)) {
    qWarning().noquote() << "CGPDFDocument: cannot start" << program << ":" << process.errorString();
    return {};
  }
  process.write(password.toUtf8());
  process.closeWriteChannel();
  QDeadlineTimer deadline(limits.milliseconds);
  bool overran = false;
  while (process.state() != QProcess::NotRunning) {
    if (deadline.hasExpired() || process.bytesAvailable() > maximumOutput) {
      overran = true;
      break;
    }
    process.waitForFinished(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 100))));
  }
  if (overran) {
    process.kill();
    process.waitForFinished(-1);
    return {Outcome::Refused, {}};
  }
  if (process.exitStatus() != QProcess::NormalExit) return {Outcome::Refused, {}};
  if (process.exitCode() != 0) {
    qWarning().noquote() << "CGPDFDocument: the PDF helper refused its command line:" << arguments;
    return {};
  }
  QByteArray output = process.readAllStandardOutput();
  if (output.size() > maximumOutput) return {Outcome::Refused, {}};
  return {Outcome::Answered, std::move(output)};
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

bool CGPDFDocument::open(const QString &password) {
  // A line per page, each page's sizes at most two numbers of 17 digits.
  const Answer answer = runHelper({QStringLiteral("info"), m_path}, password, kMaximumInfoLine * (qint64(1) << 20));
  if (answer.outcome == Outcome::Refused) refuse();
  if (answer.outcome != Outcome::Answered) return false;
  const QList<QByteArray> lines = answer.output.split('\n');
  const QList<QByteArray> status = fields(lines.value(0));
  if (status.value(0) != "open") return false;
  m_readable = status.value(1) == "none" || status.value(1) == "password";
  if (status.value(1) != "none") return false;
  const QList<QByteArray> pages = fields(lines.value(1));
  bool counted = false;
  const qsizetype count = pages.value(1).toLongLong(&counted);
  if (pages.value(0) != "pages" || !counted || count < 0 || count > lines.size() - 2) return false;
  std::vector<CGSize> sizes;
  sizes.reserve(size_t(count));
  for (qsizetype i = 0; i < count; ++i) {
    const QList<QByteArray> size = fields(lines.at(i + 2));
    bool widthOK = false, heightOK = false;
    const double width = size.value(1).toDouble(&widthOK), height = size.value(2).toDouble(&heightOK);
    if (size.value(0) != "size" || !widthOK || !heightOK) return false;
    sizes.push_back(CGSizeMake(width, height));
  }
  m_pageSizes = std::move(sizes);
  m_password = password;
  m_unlocked = true;
  return true;
}

void CGPDFDocument::refuse() const {
  if (m_refused) return;
  m_refused = true;
  qWarning().noquote() << "CGPDFDocument: the PDF helper was stopped at its limits on" << m_path
                       << "; the document is refused from now on";
  rememberRefused(m_digest);
}

bool CGPDFDocument::unlockWithPassword(const QString &password) {
  if (m_unlocked) return true;
  if (!m_readable || m_refused) return false;
  return open(password);
}

size_t CGPDFDocument::numberOfPages() const { return m_unlocked ? m_pageSizes.size() : 0; }

CGSize CGPDFDocument::pageSize(size_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > numberOfPages()) return CGSizeZero;
  return m_pageSizes[pageNumber - 1];
}

CGImageRef CGPDFDocument::createPageImage(size_t pageNumber, size_t width, size_t height) const {
  if (pageNumber < 1 || pageNumber > numberOfPages() || m_refused) return nullptr;
  if (width == 0 || height == 0 || width > kMaximumSide || height > kMaximumSide) return nullptr;
  const qint64 pixels = qint64(width) * qint64(height) * 4;
  const Answer answer = runHelper(
      {QStringLiteral("render"), m_path, QString::number(pageNumber), QString::number(width), QString::number(height)},
      m_password, pixels + kMaximumInfoLine);
  if (answer.outcome == Outcome::Refused) refuse();
  if (answer.outcome != Outcome::Answered) return nullptr;
  const qsizetype newline = answer.output.indexOf('\n');
  if (newline < 0) return nullptr;
  const QList<QByteArray> head = fields(answer.output.left(newline));
  if (head.value(0) != "image" || head.value(1).toULongLong() != width || head.value(2).toULongLong() != height ||
      answer.output.size() - newline - 1 != pixels)
    return nullptr;
  QImage page(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  const char *bytes = answer.output.constData() + newline + 1;
  for (int y = 0; y < int(height); ++y)
    std::memcpy(page.scanLine(y), bytes + qint64(y) * qint64(width) * 4, width * 4);
  // Drawn on white: pages leave what they do not paint transparent.
  QImage bitmap(page.size(), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, page);
  painter.end();
  return std::make_shared<CGImage>(std::move(bitmap));
}

CGPDFDocumentRef CGPDFDocumentCreateWithURL(const NSURL &url, bool *refused) {
  if (refused) *refused = false;
  if (url.isNil() || !url.isFileURL()) return nullptr;
  auto document = std::make_shared<CGPDFDocument>(url.path());
  if (refused) *refused = document->isRefused();
  return document->isReadable() && !document->isRefused() ? document : nullptr;
}

namespace platform {

bool isRefusedPDFDigest(const QByteArray &digest) {
  if (digest.isEmpty()) return false;
  std::lock_guard hold(stateMutex());
  return refusedDigests().contains(digest.toLower());
}

} // namespace platform
