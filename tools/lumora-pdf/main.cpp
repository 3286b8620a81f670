// lumora-pdf: opens PDFs on behalf of the application, which runs it with time and memory limits
// and kills it at them, so a document that hangs or crashes the PDF engine takes only this process
// with it. One process serves a run of requests, so that a run of thumbnails pays its start once;
// each request gets the whole processor time of the limit again.
//
//   lumora-pdf serve SECONDS
//
// says "ready" once it has started, then reads requests from standard input, a line each, paths and passwords as
// hexadecimal UTF-8 ("-" for none; never on the command line, where other users could read them):
//
//   info PATH PASSWORD                 "open none|password|error|malformed", then "pages N" and
//                                      "size W H" (points as shown) of the first page
//   sizes PATH PASSWORD                "sizes N" and "size W H" for each page ("sizes error" when
//                                      it does not open)
//   render PATH PASSWORD PAGE W H      "image W H" and a newline, then W x H pixels of 32-bit
//                                      premultiplied ARGB in host order (page 1 is the first)
//   first PATH PASSWORD SIDE           a thumbnail's document at once: the lines of "info", then
//                                      with a page "image W H" and its pixels as "render" gives
//                                      them, the first page fitted inside SIDE x SIDE pixels
//                                      ("image 0 0" when it cannot be drawn)
//
// and answers each with "answer BYTES" and a newline, then those bytes. "malformed": the page tree
// reaches a node twice. Exit status 0 at the end of the input, 2 for a wrong command line or
// request.

#include "PageTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QtPdf/QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages drawn larger than this on a side are refused, as by the caller.
constexpr int kMaximumSide = 8192;
// A request line is a command, two hexadecimal fields and three numbers.
constexpr size_t kMaximumRequest = 64 * 1024;

int usageError() {
  std::fputs("Usage: lumora-pdf serve SECONDS\n", stderr);
  return 2;
}

// All of it to standard output, in as few writes as the pipe takes; the application has gone
// when it cannot be written.
void writeAll(const QByteArray &bytes) {
  for (qsizetype sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + sent, size_t(bytes.size() - sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0);
    sent += n;
  }
}

// The head's lines, then the picture's rows when there is one: one write, so the application
// reads the answer in blocks rather than a row at a time.
void answer(const QByteArray &head, const QImage *image = nullptr) {
  const qsizetype rowBytes = image ? qsizetype(image->width()) * 4 : 0;
  const qint64 pixelBytes = image ? qint64(rowBytes) * image->height() : 0;
  QByteArray out = "answer " + QByteArray::number(head.size() + 1 + pixelBytes) + '\n';
  out.reserve(out.size() + head.size() + 1 + qsizetype(pixelBytes));
  out += head;
  out += '\n';
  for (int y = 0; image && y < image->height(); ++y)
    out.append(reinterpret_cast<const char *>(image->constScanLine(y)), rowBytes);
  writeAll(out);
}

// Each request may use the processor for the limit's seconds, whatever the ones before it used.
void renewProcessorLimit(rlim_t seconds) {
  rusage usage{};
  rlimit limit{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? used + seconds : std::min(limit.rlim_max, used + seconds);
  ::setrlimit(RLIMIT_CPU, &limit);
}

// The document of the last request, kept while its file is unchanged: a thumbnail asks for the
// pages and then for the first of them.
struct Open {
  QString path, password;
  struct stat status {};
  std::unique_ptr<QPdfDocument> document;
  QPdfDocument::Error error = QPdfDocument::Error::Unknown;
  bool malformed = false;
};

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void load(Open &open, const QString &path, const QString &password) {
  struct stat status {};
  const bool known = ::stat(QFile::encodeName(path).constData(), &status) == 0;
  if (known && open.document && open.path == path && open.password == password && sameFile(open.status, status)) return;
  open.document.reset();
  open.path = path;
  open.password = password;
  open.status = status;
  open.malformed = false;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray read = mapped ? QByteArray() : file.readAll();
    const QByteArrayView bytes =
        mapped ? QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()) : QByteArrayView(read);
    open.malformed = checkPageTree(bytes) == PageTreeVerdict::Malformed;
  }
  open.document = std::make_unique<QPdfDocument>();
  if (open.malformed) {
    open.error = QPdfDocument::Error::DataNotYetAvailable; // never read
    return;
  }
  if (!password.isEmpty()) open.document->setPassword(password);
  open.error = open.document->load(path);
}

QByteArray sizeLine(const QSizeF &points) {
  return "size " + QByteArray::number(points.width(), 'g', 17) + ' ' + QByteArray::number(points.height(), 'g', 17);
}

QString fromHex(const QByteArray &field) {
  return field == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(field));
}

// The lines of "info": whether the document opens, its pages and the first page's size.
QByteArray openLines(const Open &open) {
  if (open.malformed) return "open malformed";
  const QPdfDocument::Error error = open.error;
  QByteArray head = error == QPdfDocument::Error::None                ? "open none"
                    : error == QPdfDocument::Error::IncorrectPassword ? "open password"
                                                                      : "open error";
  if (error == QPdfDocument::Error::None) {
    const int pages = std::max(0, open.document->pageCount());
    head += "\npages " + QByteArray::number(pages);
    if (pages > 0) head += '\n' + sizeLine(open.document->pagePointSize(0));
  }
  return head;
}

// The page drawn at exactly width x height pixels; null when it cannot be.
QImage pageImage(const Open &open, int page, int width, int height) {
  if (open.malformed || open.error != QPdfDocument::Error::None || page < 1 || page > open.document->pageCount())
    return {};
  QImage image = open.document->render(page - 1, QSize(width, height));
  if (image.isNull() || image.size() != QSize(width, height)) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void answerImage(QByteArray head, const QImage &image) {
  if (image.isNull()) return answer(head + "image 0 0");
  answer(head + "image " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()), &image);
}

bool serve(const QList<QByteArray> &request, Open &open) {
  const QByteArray command = request.value(0);
  const bool render = command == "render";
  if (command == "first" && request.size() == 4) {
    bool sideOK = false;
    const int side = request.at(3).toInt(&sideOK);
    if (!sideOK || side < 1 || side > kMaximumSide) return false;
    load(open, fromHex(request.at(1)), fromHex(request.at(2)));
    const QByteArray head = openLines(open);
    if (open.malformed || open.error != QPdfDocument::Error::None || open.document->pageCount() < 1) {
      answer(head);
      return true;
    }
    // Fitted as the application works it out from the size it is told.
    const QSizeF points = open.document->pagePointSize(0);
    QImage image;
    if (points.width() > 0 && points.height() > 0) {
      const double factor = std::min(side / points.width(), side / points.height());
      const int width = int(std::max(1.0, std::round(points.width() * factor)));
      const int height = int(std::max(1.0, std::round(points.height() * factor)));
      image = pageImage(open, 1, width, height);
    }
    answerImage(head + '\n', image);
    return true;
  }
  if (!((command == "info" || command == "sizes") && request.size() == 3) && !(render && request.size() == 6))
    return false;
  const QString path = fromHex(request.at(1)), password = fromHex(request.at(2));
  if (command == "sizes") {
    load(open, path, password);
    if (open.malformed || open.error != QPdfDocument::Error::None) {
      answer("sizes error");
      return true;
    }
    const int pages = std::max(0, open.document->pageCount());
    QByteArray head = "sizes " + QByteArray::number(pages);
    for (int page = 0; page < pages; ++page)
      head += '\n' + sizeLine(open.document->pagePointSize(page));
    answer(head);
    return true;
  }
  if (!render) {
    load(open, path, password);
    answer(openLines(open));
    return true;
  }
  bool pageOK = false, widthOK = false, heightOK = false;
  const int page = request.at(3).toInt(&pageOK), width = request.at(4).toInt(&widthOK),
            height = request.at(5).toInt(&heightOK);
  if (!pageOK || !widthOK || !heightOK || width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide)
    return false;
  load(open, path, password);
  answerImage({}, pageImage(open, page, width, height));
  return true;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  bool secondsOK = false;
  const int seconds = arguments.value(2).toInt(&secondsOK);
  if (arguments.size() != 3 || arguments.at(1) != QLatin1String("serve") || !secondsOK || seconds < 1)
    return usageError();
  Open open;
  // The engine set up before the first request, whose time is the document's alone.
  open.document = std::make_unique<QPdfDocument>();
  writeAll("ready\n");
  std::vector<char> line(kMaximumRequest);
  while (std::fgets(line.data(), int(line.size()), stdin)) {
    renewProcessorLimit(rlim_t(seconds));
    const QByteArray request = QByteArray(line.data()).trimmed();
    if (request.isEmpty()) continue;
    if (!serve(request.split(' '), open)) return usageError();
  }
  return 0;
}
