#pragma once
// The general pasteboard over the desktop clipboard, or held in memory (tests, and where there is
// no clipboard). What it holds is never logged.

#include <QString>

#include <memory>

class UIPasteboard {
public:
  static std::shared_ptr<UIPasteboard> generalPasteboard();

  QString string() const;
  void setString(const QString &string);

  // Tests: keep the text in memory instead of on the clipboard.
  static void useMemoryPasteboard(bool memory);
};
