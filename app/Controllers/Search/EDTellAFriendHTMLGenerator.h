#pragma once
// The store's tell-a-friend mail body of a store item, fetched in the background and kept in
// memory until a memory warning: the page's tables (first opening through last closing tag),
// centred, without the "Released:" paragraph, sanitised. The share controllers start a fetch when
// they get their course or note and take the HTML later; nil while nothing is kept.

#include "Foundation/NSNotificationCenter.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class EDTellAFriendHTMLGenerator : public std::enable_shared_from_this<EDTellAFriendHTMLGenerator> {
public:
  static std::shared_ptr<EDTellAFriendHTMLGenerator> sharedInstance();
  EDTellAFriendHTMLGenerator();
  ~EDTellAFriendHTMLGenerator();

  // Starts a fetch unless one runs for the item. `completion` (may be empty) hears whether HTML
  // was kept: NO at once for item 0, YES at once while a fetch runs, else from the fetch's thread.
  void generateHTMLWithTarvidID(quint64 tarvidID, std::function<void(bool)> completion = {});
  // The kept HTML, or null.
  QString HTMLForTarvidID(quint64 tarvidID) const;
  void didReceiveMemoryWarning();

  // The tables of a downloaded page made into the mail body; null when there is no whole table.
  static QString mailBodyFromPage(const QString &page);

private:
  mutable std::mutex m_mutex;
  QHash<quint64, QString> m_cachedHTML;
  QSet<quint64> m_workingSetTarvidIDs;
  NSNotificationObserverToken m_memoryWarningObserver;
};
