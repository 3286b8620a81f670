#pragma once
// A fetched column of a dictionary fetch that is computed: a named expression (max:, min:,
// count:, sum: of a key path, or the evaluated object as its ID) with a result type.

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSExpression.h"

#include <QString>

#include <memory>

class NSExpressionDescription;
using NSExpressionDescriptionPtr = std::shared_ptr<NSExpressionDescription>;

class NSExpressionDescription {
public:
  const QString &name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }
  const NSExpressionPtr &expression() const { return m_expression; }
  void setExpression(const NSExpressionPtr &expression) { m_expression = expression; }
  NSAttributeType expressionResultType() const { return m_resultType; }
  void setExpressionResultType(NSAttributeType type) { m_resultType = type; }

  static NSExpressionDescriptionPtr make(const QString &name, const NSExpressionPtr &expression, NSAttributeType type) {
    auto d = std::make_shared<NSExpressionDescription>();
    d->m_name = name;
    d->m_expression = expression;
    d->m_resultType = type;
    return d;
  }

private:
  QString m_name;
  NSExpressionPtr m_expression;
  NSAttributeType m_resultType = NSUndefinedAttributeType;
};
