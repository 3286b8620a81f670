#pragma once
// A URL taken apart into editable pieces. The plain accessors are percent-decoded and the setters
// encode what the piece cannot hold; the percentEncoded ones take text as written and raise
// NSInvalidArgumentException for characters the piece cannot hold, as the platform does.

#include "NSURL.h"

#include <QList>
#include <QString>

#include <optional>

class NSURLQueryItem {
public:
  NSURLQueryItem(QString name, QString value = {}) : m_name(std::move(name)), m_value(std::move(value)) {}
  static NSURLQueryItem queryItemWithName(const QString &name, const QString &value) { return {name, value}; }
  const QString &name() const { return m_name; }
  const QString &value() const { return m_value; } // null: the item had no "="
  friend bool operator==(const NSURLQueryItem &, const NSURLQueryItem &) = default;

private:
  QString m_name;
  QString m_value;
};

class NSURLComponents {
public:
  NSURLComponents() = default;
  // nullopt when the text or URL is no URL the platform takes.
  static std::optional<NSURLComponents> componentsWithString(const QString &string);
  static std::optional<NSURLComponents> componentsWithURL(const NSURL &url, bool resolvingAgainstBaseURL);

  // Nil when the pieces do not form a URL (a path without "/" after a host, "//" without one).
  NSURL URL() const;
  QString string() const;

  QString scheme() const { return m_parts.scheme; }
  void setScheme(const QString &scheme);
  QString user() const { return platform::percentDecode(m_parts.user); }
  void setUser(const QString &user);
  QString password() const { return platform::percentDecode(m_parts.password); }
  void setPassword(const QString &password);
  QString host() const;
  void setHost(const QString &host);
  std::optional<NSInteger> port() const;
  void setPort(std::optional<NSInteger> port);
  QString path() const { return platform::percentDecode(m_parts.path); }
  void setPath(const QString &path);
  QString query() const { return platform::percentDecode(m_parts.query); }
  void setQuery(const QString &query);
  QString fragment() const { return platform::percentDecode(m_parts.fragment); }
  void setFragment(const QString &fragment);

  QString percentEncodedUser() const { return m_parts.user; }
  void setPercentEncodedUser(const QString &user);
  QString percentEncodedPassword() const { return m_parts.password; }
  void setPercentEncodedPassword(const QString &password);
  QString percentEncodedHost() const { return m_parts.host; }
  void setPercentEncodedHost(const QString &host);
  QString percentEncodedPath() const { return m_parts.path; }
  void setPercentEncodedPath(const QString &path);
  QString percentEncodedQuery() const { return m_parts.query; }
  void setPercentEncodedQuery(const QString &query);
  QString percentEncodedFragment() const { return m_parts.fragment; }
  void setPercentEncodedFragment(const QString &fragment);

  // Decoded names and values split on "&" and the first "="; "+" stays a plus sign.
  QList<NSURLQueryItem> queryItems() const;
  // An empty list removes the query.
  void setQueryItems(const QList<NSURLQueryItem> &items);

private:
  platform::URLParts m_parts;
};
