#pragma once
// A URL value. It keeps the text it was made from (and the base it is relative to); a text the
// platform would not take (characters outside the URL alphabet, a bad percent escape, a bad port,
// more than one "#") gives the nil URL.

#include "NSObjCRuntime.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {

// Splits URL text into its RFC 3986 parts; false when the text is no URL the platform takes.
struct URLParts {
  QString scheme;         // null: none
  QString host;           // null: no authority; may be empty ("file:///x")
  QString user, password; // percent-encoded; null: none
  QString port;           // digits, may be empty; null: none
  QString path;
  QString query;    // null: none
  QString fragment; // null: none
  QString toString() const;
};
bool parseURL(const QString &text, URLParts *out);
// Percent-encodes what `allowed` (ASCII characters) does not list, as UTF-8.
QString percentEncode(const QString &text, const char *allowed);
// Null when an escape is malformed or the bytes are no UTF-8.
QString percentDecode(const QString &text);

// Characters each part may hold unescaped, beside letters, digits and "-._~".
inline constexpr const char *kURLPathAllowed = "!$&'()*+,;=:@/";
inline constexpr const char *kURLQueryAllowed = "!$&'()*+,;=:@/?";
inline constexpr const char *kURLFragmentAllowed = "!$&'()*+,;=:@/?";
inline constexpr const char *kURLHostAllowed = "!$&'()*+,;=:[]";
inline constexpr const char *kURLUserAllowed = "!$&'()*+,;=";
inline constexpr const char *kURLPasswordAllowed = "!$&'()*+,;=";

} // namespace platform

class NSURL {
public:
  NSURL() = default; // nil

  static NSURL URLWithString(const QString &string);
  // Resolved against `baseURL` as RFC 3986 says; a nil or relative base is ignored.
  static NSURL URLWithString(const QString &string, const NSURL &baseURL);
  // An absolute file URL; a relative path is taken from the current folder. Without the flag, the
  // file system says whether the path is a folder (which ends the URL with "/").
  static NSURL fileURLWithPath(const QString &path);
  static NSURL fileURLWithPath(const QString &path, bool isDirectory);

  bool isNil() const { return !m_parts; }
  explicit operator bool() const { return !isNil(); }

  // The text the URL was made from, and the base it is relative to.
  QString relativeString() const { return m_relative; }
  NSURL baseURL() const;
  QString absoluteString() const;
  NSURL absoluteURL() const;

  // Null where the URL has no such part. Host, user and path are percent-decoded; the query,
  // fragment and password stay as written.
  QString scheme() const;
  QString host() const;
  std::optional<NSInteger> port() const;
  QString user() const;
  QString password() const;
  // Decoded; without a trailing "/" unless it is the root.
  QString path() const;
  QString percentEncodedPath() const;
  QString query() const;
  QString fragment() const;
  QString lastPathComponent() const;
  QString pathExtension() const;
  QStringList pathComponents() const;
  bool isFileURL() const;

  // The component percent-encoded for a path and added after a "/"; query and fragment stay.
  NSURL URLByAppendingPathComponent(const QString &component) const;
  NSURL URLByAppendingPathComponent(const QString &component, bool isDirectory) const;

  QUrl toQUrl() const;
  QString description() const;

  friend bool operator==(const NSURL &a, const NSURL &b) {
    if (a.isNil() || b.isNil()) return a.isNil() == b.isNil();
    return a.m_relative == b.m_relative && a.baseURL().absoluteString() == b.baseURL().absoluteString();
  }

private:
  QString m_relative;
  std::shared_ptr<const NSURL> m_base;
  std::shared_ptr<const platform::URLParts> m_parts; // of the absolute form
};

Q_DECLARE_METATYPE(NSURL)
