#pragma once
// One operation of the teacher web API as the server names it: an HTTP verb (any case) and an
// absolute URL. The inbox alerts use three subclasses that add nothing.

#include "Foundation/NSURL.h"
#include "Teacher/LMRModelObject.h"

#include <memory>
#include <mutex>
#include <optional>

class LMRResourceOperation;
using LMRResourceOperationPtr = std::shared_ptr<LMRResourceOperation>;

class LMRResourceOperation : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRResourceOperation)
public:
  LMRResourceOperation() = default;
  LMRResourceOperation(const QString &verb, const QString &url) {
    setVerb(verb);
    setUrl(url);
  }

  LMR_TEXT_PROPERTY(verb, Verb)
  LMR_TEXT_PROPERTY(url, Url)

  // A property of a record that holds an operation.
  static LMRPropertyDescription property(const QString &name) { return LMRProperty::object(name, &modelClass); }

  // Made from `url` on the first read that finds it non-empty, then kept even when `url` changes;
  // nil while `url` is empty or white space.
  NSURL URL() const;

private:
  mutable std::mutex m_URLLock;
  mutable std::optional<NSURL> m_URL;
};

class LMRAlertAcceptOperation : public LMRResourceOperation {
  LMR_MODEL_OBJECT(LMRAlertAcceptOperation)
public:
  using LMRResourceOperation::LMRResourceOperation;
};
class LMRAlertDeclineOperation : public LMRResourceOperation {
  LMR_MODEL_OBJECT(LMRAlertDeclineOperation)
public:
  using LMRResourceOperation::LMRResourceOperation;
};
class LMRAlertDismissOperation : public LMRResourceOperation {
  LMR_MODEL_OBJECT(LMRAlertDismissOperation)
public:
  using LMRResourceOperation::LMRResourceOperation;
};
