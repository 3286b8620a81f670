#include "Services/Pasteboard/UIPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> &memoryOnly() {
  static std::atomic<bool> memory{false};
  return memory;
}
std::mutex &memoryMutex() {
  static std::mutex mutex;
  return mutex;
}
QString &memoryText() {
  static QString text;
  return text;
}
QUrl &memoryURL() {
  static QUrl url;
  return url;
}
QClipboard *clipboard() {
  return !memoryOnly() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                         : nullptr;
}
} // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
  static const auto general = std::make_shared<UIPasteboard>();
  return general;
}

QString UIPasteboard::string() const {
  if (QClipboard *board = clipboard()) return board->text();
  std::lock_guard lock(memoryMutex());
  return memoryText();
}

void UIPasteboard::setString(const QString &string) {
  if (QClipboard *board = clipboard()) return board->setText(string);
  std::lock_guard lock(memoryMutex());
  memoryText() = string;
  memoryURL().clear();
}

NSURL UIPasteboard::URL() const {
  QUrl url;
  if (QClipboard *board = clipboard()) {
    if (const QMimeData *data = board->mimeData(); data && data->hasUrls() && !data->urls().isEmpty())
      url = data->urls().constFirst();
  } else {
    std::lock_guard lock(memoryMutex());
    url = memoryURL();
  }
  return url.isEmpty() ? NSURL() : NSURL::URLWithString(url.toString(QUrl::FullyEncoded));
}

void UIPasteboard::setURL(const NSURL &url) {
  const QString text = url ? url.absoluteString() : QString();
  if (QClipboard *board = clipboard()) {
    auto *data = new QMimeData;
    if (url) data->setUrls({QUrl(text)});
    data->setText(text);
    return board->setMimeData(data);
  }
  std::lock_guard lock(memoryMutex());
  memoryText() = text;
  memoryURL() = url ? QUrl(text) : QUrl();
}

void UIPasteboard::useMemoryPasteboard(bool memory) { memoryOnly() = memory; }
