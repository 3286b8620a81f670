#pragma once
// What the teacher DAOs share around their completions: a call with nowhere to send completes at
// once with nothing, and a one-record answer is read the same way everywhere.

#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherMapping.h"

#include "Foundation/NSError.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class LMRDAOCompletion {
public:
  LMRDAOCompletion() = delete;

  // The base URL, or null when there is none to send to.
  static QString base(const QString &url) { return url.trimmed().isEmpty() ? QString() : url; }

  // Without a base, completes at once on the caller's thread with empty values and answers YES:
  // the call then sends nothing.
  template <class... A>
  static bool completedWithoutBase(const QString &base, const std::function<void(A...)> &completion) {
    if (!base.isNull()) return false;
    if (completion) completion(std::decay_t<A>()...);
    return true;
  }

  // The response block of a call that answers one record of class T; a versioned call first
  // carries the answer's course version into the current course. With an `idKey`, an answer
  // that maps to no record carrying that identifier fails instead of completing with none.
  template <class T>
  static auto objectBlock(std::function<void(const std::shared_ptr<T> &, const NSErrorPtr &)> completion,
                          bool versioned, const QString &idKey = {}) {
    return [versioned, idKey, completion = std::move(completion)](const KSURLConnectionResponsePtr &response,
                                                                  NSErrorPtr error) {
      if (versioned && response) LMRQXSession::storeLastModifyDateHeader(response);
      const QVariant parsed = LMRTeacherMapping::parse(response, &error);
      std::shared_ptr<T> record;
      if (!error)
        record = idKey.isEmpty() ? LMRTeacherMapping::object<T>(parsed)
                                 : LMRTeacherMapping::identifiedObject<T>(response, parsed, idKey, &error);
      if (!completion) return;
      completion(record, error);
    };
  }
};
