#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"

#include "Sharing/AEUserPublishing.h"
#include "Sharing/QVHTMLSanitizer.h"

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {
constexpr double kFetchTimeout = 30;
constexpr long long kMaximumPageBytes = 1024 * 1024;
} // namespace

std::shared_ptr<EDTellAFriendHTMLGenerator> EDTellAFriendHTMLGenerator::sharedInstance() {
  static const auto shared = std::make_shared<EDTellAFriendHTMLGenerator>();
  return shared;
}

EDTellAFriendHTMLGenerator::EDTellAFriendHTMLGenerator() {
  m_memoryWarningObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
      [this](const NSNotification &) { didReceiveMemoryWarning(); });
}

EDTellAFriendHTMLGenerator::~EDTellAFriendHTMLGenerator() {
  NSNotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
}

QString EDTellAFriendHTMLGenerator::mailBodyFromPage(const QString &page) {
  const qsizetype start = page.indexOf(QLatin1String("<table"), 0, Qt::CaseInsensitive);
  if (start < 0) return {};
  const QString closing = QStringLiteral("</table>");
  const qsizetype end = page.lastIndexOf(closing, -1, Qt::CaseInsensitive);
  if (end < start) return {};
  QString body = page.mid(start, end + closing.size() - start);
  body.replace(QStringLiteral("<table "), QStringLiteral("<table ALIGN=\"center\""));
  body = QStringLiteral("<html>%1</html>").arg(body);
  // Only a paragraph that itself says "Released:" goes, on its own line.
  static const QRegularExpression released(QStringLiteral("<p\\b[^>]*>(?:(?!</p>).)*Released:(?:(?!</p>).)*</p>"),
                                           QRegularExpression::CaseInsensitiveOption);
  body.remove(released);
  // Store markup goes into mail and print documents: nothing in it may run.
  return QV::sanitizedHTML(body);
}

void EDTellAFriendHTMLGenerator::generateHTMLWithTarvidID(quint64 tarvidID, std::function<void(bool)> completion) {
  if (tarvidID == 0) {
    if (completion) completion(false);
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_workingSetTarvidIDs.contains(tarvidID)) {
      if (completion) completion(true);
      return;
    }
    m_workingSetTarvidIDs.insert(tarvidID);
  }
  const std::weak_ptr<EDTellAFriendHTMLGenerator> weak = weak_from_this();
  const QString host = AEUserPublishing::sharedInstance().userPublishingHost();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                 [weak, host, tarvidID, completion = std::move(completion)] {
                   const auto generator = weak.lock();
                   if (!generator) return;
                   const NSURL url = NSURL::URLWithString(
                       QStringLiteral("https://%1/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody?id=%2")
                           .arg(host)
                           .arg(tarvidID));
                   NSURLRequest request(url, NSURLRequestUseProtocolCachePolicy, kFetchTimeout);
                   NSURLResponsePtr response;
                   NSErrorPtr error;
                   const QByteArray data =
                       NSURLConnection::sendSynchronousRequest(request, &response, &error, kMaximumPageBytes);
                   QString body;
                   const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
                   if (!error && http && http->statusCode() >= 200 && http->statusCode() <= 299 && !data.isEmpty()) {
                     QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                     const QString text = decoder.decode(data);
                     if (!decoder.hasError()) body = mailBodyFromPage(text);
                   }
                   const bool success = !body.isEmpty();
                   {
                     std::lock_guard lock(generator->m_mutex);
                     if (success) generator->m_cachedHTML.insert(tarvidID, body);
                     generator->m_workingSetTarvidIDs.remove(tarvidID);
                   }
                   if (completion) completion(success);
                 });
}

QString EDTellAFriendHTMLGenerator::HTMLForTarvidID(quint64 tarvidID) const {
  std::lock_guard lock(m_mutex);
  return m_cachedHTML.value(tarvidID);
}

void EDTellAFriendHTMLGenerator::didReceiveMemoryWarning() {
  std::lock_guard lock(m_mutex);
  m_cachedHTML.clear();
}
