#include "MFMailComposeViewController.h"

#include "Services/Mail/MFComposeSheet.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Services/DeviceSettings.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QUuid>

namespace {

// Encoded words of UTF-8 in base64 (RFC 2047), each short enough for a 78-character line; ASCII
// text without specials stays as it is.
QByteArray MFMailCompose_encodeHeaderText(const QString &text) {
  bool plain = true;
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) plain = false;
  if (plain && !text.contains(QLatin1String("=?"))) return text.toLatin1();
  QByteArray out;
  QString chunk;
  const auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
    chunk.clear();
  };
  // 45 bytes of UTF-8 give 60 of base64; characters (with surrogate pairs) are never split.
  for (qsizetype i = 0; i < text.size(); ++i) {
    QString piece(text.at(i));
    if (text.at(i).isHighSurrogate() && i + 1 < text.size()) piece += text.at(++i);
    // Line breaks and other controls cannot be part of a header's text.
    if (piece.size() == 1 && (piece.at(0).unicode() < 0x20 || piece.at(0).unicode() == 0x7F))
      piece = QStringLiteral(" ");
    if ((chunk + piece).toUtf8().size() > 45) flush();
    chunk += piece;
  }
  flush();
  return out;
}

QByteArray MFMailCompose_addressList(const QStringList &addresses) {
  QByteArray out;
  for (const QString &address : addresses) {
    if (!out.isEmpty()) out += ",\r\n ";
    out += address.toUtf8();
  }
  return out;
}

QStringList MFMailCompose_plainAddresses(const QStringList &addresses) {
  QStringList kept;
  for (const QString &address : addresses) {
    if (MFMailComposeViewController::isPlainAddress(address))
      kept << address;
    else
      NSLog(QStringLiteral("mail composer: a recipient that is no plain address is left out"));
  }
  return kept;
}

// Quoted-printable body (RFC 2045) with CRLF line ends.
QByteArray MFMailCompose_quotedPrintable(const QString &body) {
  QString normal = body;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  QByteArray out;
  const QList<QByteArray> lines = normal.toUtf8().split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const QByteArray &line = lines[n];
    QByteArray encoded;
    int length = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const uchar c = uchar(line[i]);
      const bool last = i + 1 == line.size();
      QByteArray piece;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
        piece = QByteArray(1, char(c));
      else
        piece = "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
      if (length + piece.size() > 75) {
        encoded += "=\r\n";
        length = 0;
      }
      encoded += piece;
      length += int(piece.size());
    }
    out += encoded;
    if (n + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

QString MFMailCompose_fromAddress() {
  const QString address = platform::readDeviceSettings().value(QStringLiteral("mail.fromAddress")).toString();
  return MFMailComposeViewController::isPlainAddress(address) ? address : QStringLiteral("device@localhost");
}

} // namespace

MFMailComposeViewController::MFMailComposeViewController() = default;

bool MFMailComposeViewController::canSendMail() {
  const QVariant value = platform::readDeviceSettings().value(QStringLiteral("mail.canSendMail"));
  return !value.isValid() || value.toInt() != 0;
}

QString MFMailComposeViewController::outboxDirectory() {
  const QStringList library = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
  return (library.isEmpty() ? NSHomeDirectory() + QStringLiteral("/Library") : library.first()) +
         QStringLiteral("/Outbox");
}

bool MFMailComposeViewController::isPlainAddress(const QString &address) {
  const qsizetype at = address.indexOf(u'@');
  if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1) return false;
  for (const QChar c : address) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u == 0x7F || c == u',' || c == u'<' || c == u'>' || c == u'"' || c == u';' || c == u'(' ||
        c == u')' || c == u'\\')
      return false;
  }
  return true;
}

void MFMailComposeViewController::setToRecipients(const QStringList &recipients) {
  m_to = MFMailCompose_plainAddresses(recipients);
  refreshLabels();
}
void MFMailComposeViewController::setCcRecipients(const QStringList &recipients) {
  m_cc = MFMailCompose_plainAddresses(recipients);
}
void MFMailComposeViewController::setBccRecipients(const QStringList &recipients) {
  m_bcc = MFMailCompose_plainAddresses(recipients);
}
void MFMailComposeViewController::setSubject(const QString &subject) {
  m_subject = subject;
  setTitle(subject);
  refreshLabels();
}
void MFMailComposeViewController::setMessageBodyIsHTML(const QString &body, bool isHTML) {
  m_body = body;
  m_isHTML = isHTML;
  refreshLabels();
}

QByteArray MFMailComposeViewController::messageData() const {
  QByteArray m;
  const QDateTime now = NSDate::date().toQDateTime();
  m += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
  m += "From: " + MFMailCompose_fromAddress().toUtf8() + "\r\n";
  if (!m_to.isEmpty()) m += "To: " + MFMailCompose_addressList(m_to) + "\r\n";
  if (!m_cc.isEmpty()) m += "Cc: " + MFMailCompose_addressList(m_cc) + "\r\n";
  if (!m_bcc.isEmpty()) m += "Bcc: " + MFMailCompose_addressList(m_bcc) + "\r\n";
  m += "Subject: " + MFMailCompose_encodeHeaderText(m_subject) + "\r\n";
  m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@localhost>\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += QByteArray("Content-Type: ") + (m_isHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: quoted-printable\r\n";
  m += "\r\n";
  m += MFMailCompose_quotedPrintable(m_body);
  m += "\r\n";
  return m;
}

void MFMailComposeViewController::send() {
  const QString folder = outboxDirectory();
  if (!QDir().mkpath(folder)) {
    NSLog(QStringLiteral("mail composer: the outbox cannot be made"));
    finish(MFMailComposeResultFailed, NSError::errorWithDomain(QStringLiteral("MFMailComposeErrorDomain"), 1));
    return;
  }
  const QString path = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".eml");
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    written = file.write(messageData()) >= 0 && file.commit();
  }
  if (!written) {
    NSLog(QStringLiteral("mail composer: the message could not be written: %1").arg(file.errorString()));
    finish(MFMailComposeResultFailed, NSError::errorWithDomain(QStringLiteral("MFMailComposeErrorDomain"), 1));
    return;
  }
  m_lastPath = path;
  finish(MFMailComposeResultSent, nullptr);
}

void MFMailComposeViewController::cancel() { finish(MFMailComposeResultCancelled, nullptr); }

void MFMailComposeViewController::finish(MFMailComposeResult result, const NSErrorPtr &error) {
  if (auto delegate = mailComposeDelegate()) delegate->didFinishWithResult(this, result, error);
}

void MFMailComposeViewController::loadView() {
  const UIViewPtr root = platform::makeComposeSheetRoot();
  m_toLabel = platform::addComposeSheetLabel(root, UIFont::systemFontOfSize(15));
  m_subjectLabel = platform::addComposeSheetLabel(root, UIFont::boldSystemFontOfSize(15));
  m_bodyLabel = platform::addComposeSheetLabel(root, UIFont::systemFontOfSize(14));
  const auto button = [&](const QString &title, const QString &name, void (MFMailComposeViewController::*action)()) {
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setTitleForState(title, UIControlStateNormal);
    b->addTargetActionForControlEvents(std::static_pointer_cast<MFMailComposeViewController>(shared_from_this()), name,
                                       action, UIControlEventTouchUpInside);
    root->addSubview(b);
    return b;
  };
  m_cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("cancel"), &MFMailComposeViewController::cancel);
  m_sendButton = button(QStringLiteral("Send"), QStringLiteral("send"), &MFMailComposeViewController::send);
  m_sendButton->setEnabled(canSendMail());
  setView(root);
  refreshLabels();
}

void MFMailComposeViewController::refreshLabels() {
  if (!m_toLabel) return;
  m_toLabel->setText(QStringLiteral("To: ") + m_to.join(QStringLiteral(", ")));
  m_subjectLabel->setText(m_subject);
  m_bodyLabel->setText(m_body);
  if (isViewLoaded()) view()->setNeedsLayout();
}

void MFMailComposeViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (!m_toLabel) return;
  platform::layoutComposeSheet(view(), m_cancelButton, m_sendButton, {m_toLabel, m_subjectLabel, m_bodyLabel});
}
