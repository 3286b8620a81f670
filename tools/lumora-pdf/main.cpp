// lumora-pdf: opens one PDF on behalf of the application, which runs it with time and memory
// limits and kills it at them, so a document that hangs or crashes the PDF engine takes only this
// process with it. The password, when there is one, comes on standard input (never on the
// command line, where other users could read it).
//
//   lumora-pdf info PATH                 "open none|password|error", "pages N", then "size W H"
//                                        (points as shown) for each page
//   lumora-pdf render PATH PAGE W H      "image W H" and a newline, then W x H pixels of 32-bit
//                                        premultiplied ARGB in host order (page 1 is the first)
//
// Exit status 0 when it answered, 2 for a wrong command line.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QtPdf/QPdfDocument>

#include <cstdio>

namespace {

// Pages drawn larger than this on a side are refused, as by the caller.
constexpr int kMaximumSide = 8192;

int usageError() {
  std::fputs("Usage: lumora-pdf info PATH | lumora-pdf render PATH PAGE WIDTH HEIGHT\n", stderr);
  return 2;
}

void writeLine(const QByteArray &line) {
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 3) return usageError();
  const QString command = arguments.at(1), path = arguments.at(2);
  const bool render = command == QLatin1String("render");
  if (!(command == QLatin1String("info") && arguments.size() == 3) && !(render && arguments.size() == 6))
    return usageError();

  QFile input;
  QString password;
  if (input.open(stdin, QIODevice::ReadOnly)) password = QString::fromUtf8(input.read(4096));

  QPdfDocument document;
  if (!password.isEmpty()) document.setPassword(password);
  const QPdfDocument::Error error = document.load(path);
  if (!render) {
    writeLine(error == QPdfDocument::Error::None                ? "open none"
              : error == QPdfDocument::Error::IncorrectPassword ? "open password"
                                                                : "open error");
    if (error != QPdfDocument::Error::None) return 0;
    const int pages = std::max(0, document.pageCount());
    writeLine("pages " + QByteArray::number(pages));
    for (int page = 0; page < pages; ++page) {
      const QSizeF points = document.pagePointSize(page);
      writeLine("size " + QByteArray::number(points.width(), 'g', 17) + ' ' +
                QByteArray::number(points.height(), 'g', 17));
    }
    return 0;
  }

  bool pageOK = false, widthOK = false, heightOK = false;
  const int page = arguments.at(3).toInt(&pageOK), width = arguments.at(4).toInt(&widthOK),
            height = arguments.at(5).toInt(&heightOK);
  if (!pageOK || !widthOK || !heightOK || width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide)
    return usageError();
  if (error != QPdfDocument::Error::None || page < 1 || page > document.pageCount()) {
    writeLine("image 0 0");
    return 0;
  }
  QImage image = document.render(page - 1, QSize(width, height));
  if (image.isNull() || image.size() != QSize(width, height)) {
    writeLine("image 0 0");
    return 0;
  }
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  writeLine("image " + QByteArray::number(width) + ' ' + QByteArray::number(height));
  for (int y = 0; y < height; ++y)
    std::fwrite(image.constScanLine(y), 4, size_t(width), stdout);
  std::fflush(stdout);
  return 0;
}
