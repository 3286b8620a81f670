#pragma once
// A plain annotation value for the views' tests: the views read only the protocol.

#include "AssetsEngine/AEAnnotationProtocol.h"

#include <memory>

class AnnotationStub : public AEAnnotationProtocol {
public:
  NSInteger type = 2, style = 1;
  bool underline = false;
  QString uuid, note, text, context; // context: the passage around the selected text
  std::optional<NSDate> modified;

  NSInteger annotationType() const override { return type; }
  QString annotationLocation() const override { return {}; }
  QString annotationNote() const override { return note; }
  QString annotationRepresentativeText() const override { return context.isNull() ? text : context; }
  QString annotationSelectedText() const override { return text; }
  QString annotationUuid() const override { return uuid; }
  std::optional<NSDate> annotationCreationDate() const override { return modified; }
  std::optional<NSDate> annotationModificationDate() const override { return modified; }
  NSInteger annotationStyle() const override { return style; }
  bool annotationIsUnderline() const override { return underline; }

  static std::shared_ptr<AnnotationStub> make(const QString &uuid, NSInteger style = 1, bool underline = false) {
    auto a = std::make_shared<AnnotationStub>();
    a->uuid = uuid;
    a->style = style;
    a->underline = underline;
    return a;
  }
};
