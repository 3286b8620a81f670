#pragma once
// One operation of the teacher web API as the server names it: an HTTP verb (any case) and an
// absolute URL. The inbox alerts use three subclasses that add nothing.

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>
#include <optional>

class LMRResourceOperation;
using LMRResourceOperationPtr = std::shared_ptr<LMRResourceOperation>;

class LMRResourceOperation {
public:
  LMRResourceOperation() = default;
  LMRResourceOperation(QString verb, QString url) : m_verb(std::move(verb)), m_url(std::move(url)) {}
  virtual ~LMRResourceOperation() = default;

  const QString &verb() const { return m_verb; }
  void setVerb(const QString &verb) { m_verb = verb; }
  const QString &url() const { return m_url; }
  void setUrl(const QString &url) { m_url = url; }

  // Made from `url` on the first read that finds it non-empty, then kept even when `url` changes;
  // nil while `url` is empty or white space.
  NSURL URL() const;

private:
  QString m_verb;
  QString m_url;
  mutable std::optional<NSURL> m_URL;
};

class LMRAlertAcceptOperation : public LMRResourceOperation {
public:
  using LMRResourceOperation::LMRResourceOperation;
};
class LMRAlertDeclineOperation : public LMRResourceOperation {
public:
  using LMRResourceOperation::LMRResourceOperation;
};
class LMRAlertDismissOperation : public LMRResourceOperation {
public:
  using LMRResourceOperation::LMRResourceOperation;
};
