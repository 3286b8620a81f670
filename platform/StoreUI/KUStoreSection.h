#pragma once
// One section of the store as its sections document lists it: an identifier, the tab's title, a
// type that says which controller shows it, and the URL of its page (nil for a section that has
// none). The document is JSON: {"sections": [{"identifier", "title", "type", "url"}, ...]}.

#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The types of the store's own sections: its search page, and the store account.
inline constexpr NSInteger KUStoreSectionTypeSearch = 1;
inline constexpr NSInteger KUStoreSectionTypeAccount = 2;

class KUStoreSection;
using KUStoreSectionPtr = std::shared_ptr<const KUStoreSection>;

class KUStoreSection {
public:
  // Most sections taken from one document (a store shows a handful of tabs).
  static constexpr int kMaximumSections = 16;

  KUStoreSection(QString identifier, QString title, NSInteger type, NSURL url)
      : m_identifier(std::move(identifier)), m_title(std::move(title)), m_type(type), m_url(std::move(url)) {}

  const QString &identifier() const { return m_identifier; }
  const QString &title() const { return m_title; }
  NSInteger type() const { return m_type; }
  const NSURL &URL() const { return m_url; }

  // The sections of a document in its order. Entries without an identifier, with a URL that is not
  // http(s), or past the limit are left out; an unreadable document gives none and `error` says why.
  static std::vector<KUStoreSectionPtr> sectionsFromDocument(const QByteArray &document, QString *error = nullptr);

private:
  QString m_identifier;
  QString m_title;
  NSInteger m_type;
  NSURL m_url;
};
