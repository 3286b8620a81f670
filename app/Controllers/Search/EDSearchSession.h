#pragma once
// The latest local search, as the screens it leads to ask it: which text to highlight in the item
// the search opened, and whether leaving that item forgets the search's place.

#include <QString>

class EDSearchSession {
public:
  virtual ~EDSearchSession() = default;

  // While set, leaving the opened result keeps the session's navigation URL.
  virtual void setSuspendClearingSearchURL(bool suspend) = 0;
  // The searched text when the session's navigation URL points at that item (type 4: a note, by
  // its annotation UUID; type 5: a material, by its materialID); empty otherwise.
  virtual QString highlightStringForResultTypeAsset(int resultType, const QString &assetID) = 0;
};
