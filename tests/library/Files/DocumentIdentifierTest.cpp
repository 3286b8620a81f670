#include "LumoraTest.h"

#include "Dates/NSDateComponents+QVAdditions.h"
#include "Files/QVEpubUtility.h"
#include "Files/QVUniqueIdentifierGenerator.h"
#include "Text/QVXMLTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <libxml/HTMLparser.h>

#include <sys/stat.h>

using namespace lumora::test;

class DocumentIdentifierTest : public LumoraTest {
protected:
  QString write(const QString &relative, const QByteArray &bytes) {
    const QString path = dataDir() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QString book(const QString &name, const QByteArray &rootfiles) {
    write(name + QStringLiteral("/META-INF/container.xml"),
          "<?xml version=\"1.0\"?><container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>" +
              rootfiles + "</rootfiles></container>");
    write(name + QStringLiteral("/OPS/book.opf"), "package " + name.toUtf8());
    return dataDir() + QLatin1Char('/') + name;
  }
};

TEST_F(DocumentIdentifierTest, PdfIdentifiersFollowContent) {
  const QString a = write(QStringLiteral("a/doc.pdf"), "%PDF-1.4 same");
  const QString b = write(QStringLiteral("b/copy.pdf"), "%PDF-1.4 same");
  const QString c = write(QStringLiteral("c/doc.pdf"), "%PDF-1.4 samf");
  const QString id = QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(a);
  EXPECT_EQ(id,
            QString::fromLatin1(QCryptographicHash::hash("%PDF-1.4 same", QCryptographicHash::Md5).toHex().toUpper()));
  EXPECT_EQ(QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(b), id);
  EXPECT_NE(QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(c), id);
  EXPECT_TRUE(QVUniqueIdentifierGenerator::md5FromPath(QString()).isNull());
  EXPECT_TRUE(QVUniqueIdentifierGenerator::md5FromPath(dataDir() + QStringLiteral("/missing.pdf")).isNull());
}

TEST_F(DocumentIdentifierTest, EpubPackageDocument) {
  const QString two = book(QStringLiteral("two"),
                           "<rootfile full-path=\"OPS/other.xml\" media-type=\"text/plain\"/>"
                           "<rootfile full-path=\"OPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
                           "<rootfile full-path=\"OPS/second.opf\" media-type=\"application/oebps-package+xml\"/>");
  EXPECT_EQ(QVEpubUtility::opfPathFromEpubPath(two), two + QStringLiteral("/OPS/book.opf"));
  EXPECT_EQ(QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(two),
            QVUniqueIdentifierGenerator::md5FromPath(two + QStringLiteral("/OPS/book.opf")));
  EXPECT_EQ(QVUniqueIdentifierGenerator::uniqueIdFromOrvellePath(two),
            QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(two));

  const QByteArray rejected[] = {
      "<rootfile full-path=\"OPS/book.opf\"/>",
      "<rootfile full-path=\"../outside.opf\" media-type=\"application/oebps-package+xml\"/>",
      "<rootfile full-path=\"OPS/../../outside.opf\" media-type=\"application/oebps-package+xml\"/>",
      "<rootfile full-path=\"/etc/passwd\" media-type=\"application/oebps-package+xml\"/>",
  };
  int n = 0;
  for (const QByteArray &rootfile : rejected) {
    const QString path = book(QStringLiteral("bad%1").arg(n++), rootfile);
    EXPECT_TRUE(QVEpubUtility::opfPathFromEpubPath(path).isNull()) << rootfile.constData();
    EXPECT_TRUE(QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(path).isNull());
  }
  EXPECT_TRUE(QVEpubUtility::opfPathFromEpubPath(dataDir() + QStringLiteral("/nothing")).isNull());

  // A container that is a FIFO or a link to a device is refused at once, never waited on or read.
  const QString fifo = book(QStringLiteral("fifo"), "");
  ASSERT_TRUE(QFile::remove(fifo + QStringLiteral("/META-INF/container.xml")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + QStringLiteral("/META-INF/container.xml")).constData(), 0600), 0);
  EXPECT_TRUE(QVEpubUtility::opfPathFromEpubPath(fifo).isNull());
  const QString zero = book(QStringLiteral("zero"), "");
  ASSERT_TRUE(QFile::remove(zero + QStringLiteral("/META-INF/container.xml")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero + QStringLiteral("/META-INF/container.xml")));
  EXPECT_TRUE(QVEpubUtility::opfPathFromEpubPath(zero).isNull());
  // Nor is a document hashed through such a name.
  EXPECT_TRUE(
      QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(fifo + QStringLiteral("/META-INF/container.xml")).isNull());
  EXPECT_TRUE(
      QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(zero + QStringLiteral("/META-INF/container.xml")).isNull());
}

TEST_F(DocumentIdentifierTest, DurationComponentsAndTreeLookups) {
  const struct {
    float seconds;
    NSInteger day, hour, minute, second;
  } cases[] = {{3599.9f, 0, 0, 59, 59}, {90061, 1, 1, 1, 1}, {0, 0, 0, 0, 0}};
  for (const auto &c : cases) {
    const NSDateComponents d = QV::dateComponentsWithDuration(c.seconds);
    EXPECT_EQ(d.day(), c.day);
    EXPECT_EQ(d.hour(), c.hour);
    EXPECT_EQ(d.minute(), c.minute);
    EXPECT_EQ(d.second(), c.second);
    EXPECT_FALSE(d.hasField(NSDateComponents::Year));
  }
  // Media times: value / timescale seconds; times that are no number leave every field undefined.
  const NSDateComponents fromTime = QV::dateComponentsWithCMTime(CMTimeMake(90061 * 600 + 300, 600));
  EXPECT_EQ(fromTime.day(), 1);
  EXPECT_EQ(fromTime.hour(), 1);
  EXPECT_EQ(fromTime.minute(), 1);
  EXPECT_EQ(fromTime.second(), 1);
  const CMTime unusable[] = {CMTime{}, CMTimeMake(5, 0), CMTime{1, 1, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0},
                             CMTime{0, 1, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0}};
  for (const CMTime &t : unusable) {
    const NSDateComponents d = QV::dateComponentsWithCMTime(t);
    EXPECT_FALSE(d.hasField(NSDateComponents::Day) || d.hasField(NSDateComponents::Second)) << t.flags;
  }
  EXPECT_FALSE(QV::dateComponentsWithDuration(1e30f).hasField(NSDateComponents::Hour));

  const QByteArray html = "<html><head><title>t</title></head><body class=\"main\"><img src=\"a.png\"></body></html>";
  htmlDocPtr doc = htmlReadMemory(html.constData(), static_cast<int>(html.size()), nullptr, "utf8", 2401);
  ASSERT_TRUE(doc);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr body = QVXMLFindElementNamed(root, "body");
  ASSERT_TRUE(body);
  EXPECT_STREQ(reinterpret_cast<const char *>(QVXMLAttributeValue(body, "class")), "main");
  EXPECT_EQ(QVXMLAttributeValue(body, "id"), nullptr);
  xmlNodePtr img = QVXMLFindElementNamed(root, "img");
  ASSERT_TRUE(img);
  EXPECT_STREQ(reinterpret_cast<const char *>(QVXMLAttributeValue(img, "src")), "a.png");
  EXPECT_EQ(QVXMLFindElementNamed(root, nullptr), nullptr);
  EXPECT_EQ(QVXMLFindElementNamed(root, "table"), nullptr);
  xmlFreeDoc(doc);
}
