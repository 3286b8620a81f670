#pragma once
// The general pasteboard over the desktop clipboard, or held in memory (tests, and where there is
// no clipboard). What it holds is never logged.

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class UIPasteboard {
public:
  static std::shared_ptr<UIPasteboard> generalPasteboard();

  QString string() const;
  void setString(const QString &string);
  // The URL object the pasteboard holds (a copied link, not text that looks like one); nil when
  // it holds none. Setting a URL also sets its absolute string as the text.
  NSURL URL() const;
  void setURL(const NSURL &url);

  // Tests: keep the text in memory instead of on the clipboard.
  static void useMemoryPasteboard(bool memory);
};
