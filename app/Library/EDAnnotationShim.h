#pragma once
// STAND-IN, to be removed: the annotations engine's note, highlight or bookmark (AEAnnotation) is
// not on main yet. Callers take this interface with the engine's property names, so they move to
// the engine's class without other change once it lands.

#include <QString>

#include <memory>

namespace ED::kitshim {

class AEAnnotation {
public:
  virtual ~AEAnnotation() = default;
  // The asset ID of the material the annotation belongs to.
  virtual QString annotationAssetID() const = 0;
  // The location in the book, possibly with an "#epubcfi" fragment.
  virtual QString annotationLocation() const = 0;
  virtual QString annotationUuid() const = 0;
};

} // namespace ED::kitshim
