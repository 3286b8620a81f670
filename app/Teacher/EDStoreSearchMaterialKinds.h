#pragma once
// The store's kinds of hits as the store screens use them: each kind's section title, the filter it
// falls under, its material media type, and whether its rows show ratings or a collection name;
// and the filters of the search screen's bar with the kinds each selects.

#include <QString>
#include <QStringList>

namespace EDStoreSearchKinds {

struct Kind {
  const char *name;
  const char *sectionTitle; // key of the strings table; null: no section title
  const char *filterTitle;  // key of the strings table; null: in no filter of the bar
  const char *mediaType;
  bool ratings;
  bool collectionName;
};

// Null for a kind outside the table.
const Kind *kind(const QString &name);
// The localized section title of a kind; none outside the table.
QString sectionTitle(const QString &name);
// The localized filter title a kind contributes to the bar; none when it contributes none.
QString filterTitle(const QString &name);
// The kinds the localized filter title selects; none for a title that is no filter.
QStringList kindsForFilter(const QString &title);
// The localized "All".
QString allTitle();

} // namespace EDStoreSearchKinds
