#include "Files/QVEpubUtility.h"

#include "Foundation/NSData.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSXMLParser.h"

#include <QDir>
#include <QFile>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace {
// A package's container document names one package file: a few hundred bytes.
constexpr qint64 kMaximumContainerBytes = 1024 * 1024;
} // namespace

QString QVEpubUtility::opfPathFromEpubPath(const QString &epubPath) {
  if (epubPath.isEmpty()) return {};
  // The book's own file, read bounded: a link to a device or a FIFO is refused.
  const auto read = platform::dataWithContentsOfForeignFile(epubPath + QStringLiteral("/META-INF/container.xml"),
                                                            kMaximumContainerBytes);
  if (!read) return {};
  const QByteArray &bytes = *read;
  // Recover from errors, never touch the network, load no DTD or external entity.
  NSXMLRefuseExternalEntities();
  xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                XML_PARSE_RECOVER | XML_PARSE_NONET);
  if (!doc) return {};
  QString result;
  if (xmlXPathContextPtr context = xmlXPathNewContext(doc)) {
    const int registered =
        xmlXPathRegisterNs(context, BAD_CAST "a", BAD_CAST "urn:oasis:names:tc:opendocument:xmlns:container");
    if (registered != 0) NSLog(QStringLiteral("Error xmlXPathRegisterNs: %d"), registered);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(
        BAD_CAST "/a:container/a:rootfiles/a:rootfile[@media-type='application/oebps-package+xml']", context);
    if (found && found->nodesetval && found->nodesetval->nodeNr > 0) {
      if (xmlChar *fullPath = xmlGetProp(found->nodesetval->nodeTab[0], BAD_CAST "full-path")) {
        const QString relative = QString::fromUtf8(reinterpret_cast<const char *>(fullPath));
        xmlFree(fullPath);
        // The package document must lie inside the book's folder.
        const QString cleaned = QDir::cleanPath(relative);
        if (!relative.isEmpty() && !QDir::isAbsolutePath(relative) && cleaned != QLatin1String("..") &&
            !cleaned.startsWith(QLatin1String("../"))) {
          result = epubPath + QLatin1Char('/') + cleaned;
        }
      }
    }
    if (found) xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
  }
  xmlFreeDoc(doc);
  return result;
}
