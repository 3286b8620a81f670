#include "Services/Pasteboard/UIPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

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
}

void UIPasteboard::useMemoryPasteboard(bool memory) { memoryOnly() = memory; }
