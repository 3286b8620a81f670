#pragma once
// What the store keeps of a page to show it again: its type, its title and the URL of its page.
// Type 1 is a store page; the other types copy the controller they were taken from.

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class KUViewController;
class KUArchivableContext;
using KUArchivableContextPtr = std::shared_ptr<const KUArchivableContext>;

class KUArchivableContext {
public:
  KUArchivableContext(NSInteger type, NSURL url, QString title = {})
      : m_type(type), m_url(std::move(url)), m_title(std::move(title)) {}
  virtual ~KUArchivableContext() = default;

  NSInteger type() const { return m_type; }
  const NSURL &URL() const { return m_url; }
  const QString &title() const { return m_title; }

  // A new controller of the kind this context was taken from, not yet restored (a plain store
  // view controller unless a subclass says otherwise).
  virtual std::shared_ptr<KUViewController> copyViewController() const;

private:
  NSInteger m_type;
  NSURL m_url;
  QString m_title;
};
