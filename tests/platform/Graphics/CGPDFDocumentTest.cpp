// PDFs open in the helper process: malformed page trees are refused at once and remembered, only
// the helper's own limits refuse a document (a helper killed from outside is tried once more, then
// the request fails and nothing is remembered), and one helper stays warm for a run of documents
// while a limit still stops each one.

#include "FixturePaths.h"
#include "LumoraTest.h"

#include "CoreGraphics/CGPDFDocument.h"
#include "Foundation/NSPathUtilities.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace lumora::test;

namespace {

// A PDF of these objects (object 1 the catalog), with a classic cross-reference table.
QByteArray pdfOf(const std::vector<QByteArray> &objects) {
  QByteArray pdf("%PDF-1.4\n");
  std::vector<qsizetype> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

QByteArray deflated(const QByteArray &data) { return qCompress(data, 9).mid(4); } // zlib's format

// A page tree `levels` deep under the root, each node with `fanOut` kids; `shared`: the kids of a
// node all name one child, so that a few objects stand for fanOut^levels pages.
std::vector<QByteArray> pageTree(int levels, int fanOut, bool shared) {
  std::vector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  if (shared) {
    for (int level = 0; level < levels; ++level) {
      QByteArray kids;
      for (int k = 0; k < fanOut; ++k)
        kids += QByteArray::number(level + 3) + " 0 R ";
      objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 1 >>");
    }
    objects.push_back("<< /Type /Page /MediaBox [0 0 200 300] >>");
    return objects;
  }
  // Distinct nodes, numbered breadth first.
  int next = 3;
  std::vector<int> level{2};
  for (int depth = 0; depth <= levels; ++depth) {
    std::vector<int> below;
    for (const int node : level) {
      (void)node;
      if (depth == levels) {
        objects.push_back("<< /Type /Page /MediaBox [0 0 200 300] >>");
        continue;
      }
      QByteArray kids;
      for (int k = 0; k < fanOut; ++k) {
        kids += QByteArray::number(next) + " 0 R ";
        below.push_back(next++);
      }
      int count = 1;
      for (int below = depth; below < levels; ++below)
        count *= fanOut;
      objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    }
    level = below;
  }
  return objects;
}

// The tree's nodes packed in a compressed object stream, as newer writers store them.
QByteArray inObjectStream(const std::vector<QByteArray> &tree) {
  QByteArray header, body;
  for (size_t i = 1; i < tree.size(); ++i) {
    header += QByteArray::number(qulonglong(i + 1)) + ' ' + QByteArray::number(body.size()) + ' ';
    body += tree[i] + '\n';
  }
  const QByteArray packed = deflated(header + body);
  return pdfOf({tree[0], "<< /Type /ObjStm /N " + QByteArray::number(qulonglong(tree.size() - 1)) + " /First " +
                             QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " +
                             QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream"});
}

QByteArray digestOf(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class CGPDFDocumentTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    saved = CGPDFDocument::helperLimits();
    real = CGPDFDocument::helperProgram();
  }
  void TearDown() override {
    CGPDFDocument::setHelperLimits(saved);
    CGPDFDocument::setHelperPath(QString());
    CGPDFDocument::setDigestSettleTimeForTesting(-1);
    LumoraTest::TearDown();
  }
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = dataDir() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
  }
  QString writeSound(const QString &name, int pages) {
    const QString path = dataDir() + u'/' + name;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(200, 300), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
      if (i > 0) writer.newPage();
      painter.fillRect(QRectF(0, 0, 200, 300), QColor::fromHsv(i * 40, 200, 220));
    }
    return path;
  }
  // Wide strokes over the whole page, a few hundred thousand times: far beyond the limit to draw.
  QString writeSlow(const QString &name) {
    const QByteArray content = QByteArray("1000 w 0 0 m 200 300 l S\n").repeated(200000);
    const QByteArray packed = deflated(content);
    return write(name, pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
                              "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
                                  packed + "\nendstream"}));
  }
  static CGPDFDocumentRef open(const QString &path, bool *refused) {
    return CGPDFDocumentCreateWithURL(NSURL::fileURLWithPath(path), refused);
  }
  // A helper of the shell's that does `script` with each request ("$REAL" is the real helper).
  QString scriptedHelper(const QString &name, const QString &script) {
    const QString path = dataDir() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\nREAL='" + real + "'\necho started >> '" + path + ".log'\n" + script + '\n').toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    return path;
  }
  int startsOf(const QString &helper) {
    QFile log(helper + QStringLiteral(".log"));
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("started")) : 0;
  }
  CGPDFDocument::Limits saved;
  QString real;
};

// A node reached twice stands for far more pages than the file holds (six levels of ten kids
// naming one child: a million pages in a kilobyte), or for a cycle: refused at once, remembered,
// wherever the tree's objects are stored. Trees of distinct nodes open with all their pages.
TEST_F(CGPDFDocumentTest, APageTreeReachingANodeTwiceIsRefusedAtOnceAndRemembered) {
  std::vector<QByteArray> twice = pageTree(1, 2, false);
  twice[1] = "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>";
  const struct {
    const char *name;
    QByteArray pdf;
  } malformed[] = {
      {"million", pdfOf(pageTree(6, 10, true))},
      {"cycle",
       [] {
         QFile f(fixturesDirectory() + QStringLiteral("/pdf/cyclic-page-tree.pdf"));
         return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
       }()},
      {"one page listed twice", pdfOf(twice)},
      {"million in an object stream", inObjectStream(pageTree(6, 10, true))},
  };
  EXPECT_LT(malformed[0].pdf.size(), 1100);
  for (const auto &c : malformed) {
    SCOPED_TRACE(c.name);
    const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".pdf"), c.pdf);
    EXPECT_FALSE(platform::isRefusedPDFDigest(digestOf(c.pdf)));
    bool refused = false;
    EXPECT_FALSE(open(path, &refused));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(platform::isRefusedPDFDigest(digestOf(c.pdf)));
  }

  const struct {
    const char *name;
    QString path;
    size_t pages;
  } sound[] = {
      {"distinct nodes", write(QStringLiteral("tree.pdf"), pdfOf(pageTree(3, 3, false))), 27},
      {"written by Qt", writeSound(QStringLiteral("written.pdf"), 3), 3},
  };
  for (const auto &c : sound) {
    SCOPED_TRACE(c.name);
    bool refused = true;
    const auto document = open(c.path, &refused);
    ASSERT_TRUE(document);
    EXPECT_FALSE(refused);
    EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), c.pages);
    for (const size_t page : {size_t(1), c.pages}) {
      EXPECT_EQ(document->pageSize(page).width, 200) << page;
      EXPECT_EQ(document->pageSize(page).height, 300) << page;
    }
  }
}

// A file's digest is kept while the file is unchanged: rewritten in place to the same size, its
// times set back, it is read again, so its new content is judged and remembered, never the old.
TEST_F(CGPDFDocumentTest, AFileRewrittenInPlaceIsJudgedByItsNewContent) {
  CGPDFDocument::setDigestSettleTimeForTesting(0);
  std::vector<QByteArray> twice = pageTree(1, 2, false);
  twice[1] = "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>";
  QByteArray sound = pdfOf(pageTree(1, 2, false)), malformed = pdfOf(twice);
  const qsizetype size = std::max(sound.size(), malformed.size()) + 8;
  for (QByteArray *pdf : {&sound, &malformed})
    *pdf += '%' + QByteArray(size - pdf->size() - 1, ' ');
  const QString path = write(QStringLiteral("rewritten.pdf"), sound);
  struct stat written {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
  const auto rewrite = [&](const QByteArray &bytes) {
    write(QStringLiteral("rewritten.pdf"), bytes);
    const timespec times[2] = {written.st_atim, written.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  };
  bool refused = true;
  ASSERT_TRUE(open(path, &refused));
  EXPECT_FALSE(refused);
  ASSERT_TRUE(open(path, &refused)) << "opened again while unchanged";

  rewrite(malformed);
  EXPECT_FALSE(open(path, &refused));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(platform::isRefusedPDFDigest(digestOf(malformed)));
  EXPECT_FALSE(platform::isRefusedPDFDigest(digestOf(sound))) << "the old content is not the one refused";

  rewrite(sound);
  const auto document = open(path, &refused);
  ASSERT_TRUE(document);
  EXPECT_FALSE(refused);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 2u);
}

// Only the helper's own ends refuse a document: past its processor time, or crashed on the file.
// Killed from outside, it is tried once more; a second such end fails the request, and the file
// is not remembered.
TEST_F(CGPDFDocumentTest, OnlyTheHelpersOwnLimitsRefuseADocument) {
  const QString pdf = writeSound(QStringLiteral("sound.pdf"), 2);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray digest = digestOf(file.readAll());
  const struct {
    const char *signal;
    bool refused;
  } cases[] = {
      {"KILL", false}, {"TERM", false}, {"HUP", false}, {"XCPU", true}, {"SEGV", true}, {"ABRT", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.signal);
    const QString helper =
        scriptedHelper(QStringLiteral("helper-%1").arg(QLatin1String(c.signal)),
                       QStringLiteral("echo ready; read request; kill -%1 $$").arg(QLatin1String(c.signal)));
    CGPDFDocument::setHelperPath(helper);
    bool refused = !c.refused;
    EXPECT_FALSE(open(pdf, &refused));
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(platform::isRefusedPDFDigest(digest), c.refused);
    EXPECT_EQ(startsOf(helper), c.refused ? 1 : 2) << "killed from outside: tried once more";
    if (c.refused)
      QFile::remove(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) +
                    QStringLiteral("/RefusedPDFs.list"));
  }

  // Killed once, the second helper answers.
  const QString mark = dataDir() + QStringLiteral("/killed-once");
  const QString helper = scriptedHelper(
      QStringLiteral("helper-once"),
      QStringLiteral(
          "if [ ! -e '%1' ]; then touch '%1'; echo ready; read request; kill -KILL $$; fi\nexec \"$REAL\" \"$@\"")
          .arg(mark));
  CGPDFDocument::setHelperPath(helper);
  bool refused = true;
  const auto document = open(pdf, &refused);
  ASSERT_TRUE(document);
  EXPECT_FALSE(refused);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 2u);
  EXPECT_EQ(startsOf(helper), 2);
}

// A run of documents is served by one helper; a document that takes it past its time limit is
// still stopped (and refused), and a fresh helper serves the next one with the same limits.
TEST_F(CGPDFDocumentTest, OneHelperServesARunAndALimitStillStopsADocument) {
  const QString slow = writeSlow(QStringLiteral("slow.pdf"));
  std::vector<QString> sound;
  for (int i = 0; i < 3; ++i)
    sound.push_back(writeSound(QStringLiteral("sound-%1.pdf").arg(i), i + 1));
  CGPDFDocument::setHelperLimits({1000, saved.bytes});

  const auto thumbnail = [&](const QString &path, bool *refused) {
    const auto document = open(path, refused);
    return document ? document->createPageImage(1, 400, 600) : nullptr;
  };
  bool refused = true;
  const int before = CGPDFDocument::helperProcessesStarted();
  for (const QString &path : sound) {
    EXPECT_TRUE(thumbnail(path, &refused)) << qPrintable(path);
    EXPECT_FALSE(refused);
  }
  EXPECT_EQ(CGPDFDocument::helperProcessesStarted() - before, 1) << "one warm helper for the run";

  EXPECT_FALSE(thumbnail(slow, &refused));
  const auto again = open(slow, &refused);
  EXPECT_FALSE(again);
  EXPECT_TRUE(refused) << "stopped at the time limit, and remembered";

  for (const QString &path : sound)
    EXPECT_TRUE(thumbnail(path, &refused)) << qPrintable(path);
  EXPECT_EQ(CGPDFDocument::helperProcessesStarted() - before, 2) << "a fresh helper after the limit";
}

// A run longer than one helper's share of requests goes on in the helper started beside it once
// most of that share is used, so the run never waits for a start; its limits are the same.
TEST_F(CGPDFDocumentTest, ALongRunGoesOnInAHelperStartedAhead) {
  const QString pdf = writeSound(QStringLiteral("page.pdf"), 1);
  const QString helper = scriptedHelper(QStringLiteral("helper-run"), QStringLiteral("exec \"$REAL\" \"$@\""));
  CGPDFDocument::setHelperPath(helper);
  CGPDFDocument::setHelperLimits({1000, saved.bytes});
  const int before = CGPDFDocument::helperProcessesStarted();
  // Two requests a thumbnail: the pages, then the page. The first helper serves 64; past 48 the
  // second is started on a thread of its own, so it may still be starting while the first serves.
  for (int i = 1; i <= 40; ++i) {
    bool refused = true;
    const auto document = open(pdf, &refused);
    ASSERT_TRUE(document && document->createPageImage(1, 100, 150)) << i;
    const int started = CGPDFDocument::helperProcessesStarted() - before;
    if (i < 24 || i > 32)
      EXPECT_EQ(started, i < 24 ? 1 : 2) << i;
    else
      EXPECT_LE(started, 2) << i;
  }
  EXPECT_EQ(startsOf(helper), 2);

  bool refused = false;
  const auto slow = open(writeSlow(QStringLiteral("slow.pdf")), &refused);
  EXPECT_FALSE(slow && slow->createPageImage(1, 400, 600)) << "the time limit stops it in the second helper too";
  EXPECT_TRUE(platform::isRefusedPDFFile(dataDir() + QStringLiteral("/slow.pdf")));
}

// A thumbnail's document comes in one request: its page count and its first page fitted inside
// the side asked for. What the helper says is checked as for an open and a render: a count that
// cannot be, a first page that cannot be drawn or a picture of the wrong size or length gives no
// picture (the count only where it stands), and a malformed tree or a limit refuses the file.
TEST_F(CGPDFDocumentTest, AThumbnailsDocumentComesInOneRequest) {
  const QString sound = writeSound(QStringLiteral("three.pdf"), 3);
  const auto firstPage = [](const QString &path, size_t side = 150) {
    return CGPDFDocumentCreateFirstPageImage(NSURL::fileURLWithPath(path), side);
  };
  {
    const QString helper = scriptedHelper(QStringLiteral("helper-counted"), QStringLiteral("exec \"$REAL\" \"$@\""));
    CGPDFDocument::setHelperPath(helper);
    const CGPDFFirstPage first = firstPage(sound);
    ASSERT_TRUE(first.image);
    EXPECT_EQ(first.pageCount, 3u);
    EXPECT_FALSE(first.refused);
    EXPECT_EQ(CGImageGetWidth(first.image), 100u) << "200 x 300 points fitted inside 150 pixels";
    EXPECT_EQ(CGImageGetHeight(first.image), 150u);
    EXPECT_NE(first.image->qImage().pixelColor(50, 75), QColor(Qt::white)) << "the page's fill";
    const auto document = open(sound, nullptr);
    ASSERT_TRUE(document);
    const CGImageRef rendered = document->createPageImage(1, 100, 150);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->qImage(), first.image->qImage()) << "the same picture as the open and the render give";
    CGPDFDocument::setHelperPath(QString());
  }

  // Answers of a helper of the shell's: the head's lines, then `pixels` bytes.
  const struct {
    const char *name;
    QByteArray head;
    int pixels;
    size_t pages;
    bool image, refused;
  } answers[] = {
      {"a page", "open none\npages 2\nsize 200 300\nimage 100 150", 100 * 150 * 4, 2, true, false},
      {"a first page that cannot be drawn", "open none\npages 2\nsize 200 300\nimage 0 0", 0, 2, false, false},
      {"a first page of no size", "open none\npages 2\nsize 0 300", 0, 2, false, false},
      {"a picture of another size", "open none\npages 2\nsize 200 300\nimage 99 150", 99 * 150 * 4, 2, false, false},
      {"a picture cut short", "open none\npages 2\nsize 200 300\nimage 100 150", 100 * 150 * 4 - 4, 2, false, false},
      // More than the side's pixels can take: stopped at the limit on what it may say, as a render is.
      {"a picture larger than the side", "open none\npages 2\nsize 200 300\nimage 200 300", 200 * 300 * 4, 0,
       false, true},
      {"a negative count", "open none\npages -1", 0, 0, false, false},
      {"a count past the bound", "open none\npages 2000000\nsize 200 300\nimage 100 150", 100 * 150 * 4, 0, false,
       false},
      {"a count without its page", "open none\npages 2", 0, 0, false, false},
      {"locked", "open password", 0, 0, false, false},
      {"unreadable", "open error", 0, 0, false, false},
      {"malformed", "open malformed", 0, 0, false, true},
  };
  for (const auto &c : answers) {
    SCOPED_TRACE(c.name);
    const QByteArray body = c.head + '\n';
    // A helper of its own each time: a warm one of the same program would serve the next case.
    const QString helper = scriptedHelper(
        QStringLiteral("helper-%1").arg(QLatin1String(c.name)).replace(u' ', u'-'),
        QStringLiteral("echo ready\nwhile read request; do printf 'answer %1\\n%2'; head -c %3 /dev/zero; done")
            .arg(body.size() + c.pixels)
            .arg(QString::fromLatin1(QByteArray(body).replace("\n", "\\n")))
            .arg(c.pixels));
    CGPDFDocument::setHelperPath(helper);
    // A file of its own each time: a refused one is remembered by its content.
    const QString path = write(QStringLiteral("answer-%1.pdf").arg(QLatin1String(c.name)).replace(u' ', u'-'),
                               QByteArray("%PDF-1.4 ") + c.name);
    const CGPDFFirstPage first = firstPage(path);
    EXPECT_EQ(first.pageCount, c.pages);
    EXPECT_EQ(bool(first.image), c.image);
    EXPECT_EQ(first.refused, c.refused);
    EXPECT_EQ(platform::isRefusedPDFFile(path), c.refused);
  }
  CGPDFDocument::setHelperPath(QString());

  // The real helper: a malformed tree and a document past the time limit are refused and
  // remembered; the next document is served.
  CGPDFDocument::setHelperLimits({1000, saved.bytes});
  for (const QString &path :
       {write(QStringLiteral("million.pdf"), pdfOf(pageTree(6, 10, true))), writeSlow(QStringLiteral("slow.pdf"))}) {
    SCOPED_TRACE(qPrintable(path));
    const CGPDFFirstPage first = firstPage(path);
    EXPECT_FALSE(first.image);
    EXPECT_EQ(first.pageCount, 0u);
    EXPECT_TRUE(first.refused);
    EXPECT_TRUE(platform::isRefusedPDFFile(path));
    EXPECT_TRUE(firstPage(path).refused) << "refused again without asking";
  }
  EXPECT_TRUE(firstPage(sound).image);
}
