#include "UIKit/UIMarkupTextPrintFormatter.h"

#include "Foundation/NSLog.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "UIKit/UIWebViewEngine.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

#include <cmath>

bool UIMarkupTextPrintFormatter::writePDFToPath(const QString &path, NSErrorPtr *error) const {
  const auto fail = [&](const QString &why) {
    NSLog(QStringLiteral("print: %1").arg(why));
    if (error) *error = NSError::errorWithDomain(QStringLiteral("UIPrintErrorDomain"), 4);
    QFile::remove(path);
    return false;
  };
  const auto engine = UIWebViewEngine::makeDefault();
  // A folder that cannot exist: no file picture is read; http pictures are never fetched.
  engine->setFileRoot(QDir::cleanPath(QDir(path).absolutePath()) + QStringLiteral(".no-files/"));
  engine->setHTML(m_markupText, NSURL(), 0);
  const double contentWidth = kPageWidth - 2 * kMargin, contentHeight = kPageHeight - 2 * kMargin;
  const double height = engine->layOut(contentWidth);
  const int pages = std::max(1, int(std::ceil(height / contentHeight - 1e-6)));

  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                   QPageLayout::Point));
  writer.setCreator(QStringLiteral("Lumora"));
  QPainter painter;
  if (!painter.begin(&writer)) return fail(QStringLiteral("the document cannot be written"));
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.save();
    painter.translate(kMargin, kMargin - page * contentHeight);
    painter.setClipRect(QRectF(0, page * contentHeight, contentWidth, contentHeight));
    engine->draw(painter);
    painter.restore();
  }
  if (!painter.end()) return fail(QStringLiteral("the document could not be finished"));
  return true;
}

QString UIMarkupTextPrintFormatter::printToOutbox() const {
  const QString folder = MFMailComposeViewController::outboxDirectory();
  if (!QDir().mkpath(folder)) {
    NSLog(QStringLiteral("print: the outbox cannot be made"));
    return {};
  }
  const QString path = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
  return writePDFToPath(path) ? path : QString();
}
