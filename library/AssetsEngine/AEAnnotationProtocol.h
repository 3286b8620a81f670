#pragma once
// What a viewer needs of any annotation object. The optional members answer as an object that
// does not have them would (nothing, NO, no range).

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

#include <QByteArray>
#include <QString>

#include <optional>

// An NSObject: readers that know annotations only by name (accessibility) read the note and the
// highlighted text by key.
class AEAnnotationProtocol : public NSObject {
public:
  virtual ~AEAnnotationProtocol() = default;
  virtual NSInteger annotationType() const = 0;
  virtual QString annotationLocation() const = 0;
  virtual QString annotationNote() const = 0;
  virtual QString annotationRepresentativeText() const = 0;
  virtual QString annotationSelectedText() const = 0;
  virtual QString annotationUuid() const = 0;
  virtual std::optional<NSDate> annotationCreationDate() const = 0;
  virtual std::optional<NSDate> annotationModificationDate() const = 0;
  virtual NSInteger annotationStyle() const = 0;

  virtual bool annotationIsUnderline() const { return false; }
  virtual QByteArray annotationUserData() const { return {}; }
  virtual bool isAnnotationDeleted() const { return false; }
  virtual QString chapterTitle() const { return {}; }
  virtual QString physicalPageNumber() const { return {}; }
  virtual NSRange annotationSelectedTextRange() const { return NSNotFoundRange(); }
};
