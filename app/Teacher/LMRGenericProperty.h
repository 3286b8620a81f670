#pragma once
// One entry of a server reference list (a category, language, institution type, licence ...).

#include "LMRModelObject.h"

class LMRGenericProperty;
using LMRGenericPropertyPtr = std::shared_ptr<LMRGenericProperty>;

class LMRGenericProperty : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRGenericProperty)
public:
  LMR_TEXT_PROPERTY(name, Name)
  LMR_TEXT_PROPERTY(localized, Localized)
  LMR_TEXT_PROPERTY(localizedAsset, LocalizedAsset)
  // Text or number, as the server sends it.
  LMR_VALUE_PROPERTY(code, Code, QVariant)
  LMR_TEXT_PROPERTY(symbol, Symbol)
  LMR_LIST_PROPERTY(children, Children, LMRGenericProperty)

  // `localized` unless empty, else the application's string for `name`.
  QString localizedName() const;
  // A number code as it is, a text code as its integer value; invalid otherwise.
  QVariant codeAsNumber() const;
  bool containsChildren() const { return !children().isEmpty(); }
};
