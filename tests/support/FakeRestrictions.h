#pragma once
// Restrictions as a test scripts them (unscripted ones allowed), recording each restriction asked.

#include "Services/Restrictions/RestrictionsService.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace lumora::test {

class FakeRestrictions : public platform::RestrictionsService {
public:
  using Service = platform::RestrictionsService;

  int valueForRestriction(const QString &restriction) const override {
    std::lock_guard lock(m_mutex);
    m_asked << restriction;
    return m_values.value(restriction, platform::kRestrictionAllowed);
  }
  void setValue(const QString &restriction, int value) {
    std::lock_guard lock(m_mutex);
    m_values.insert(restriction, value);
  }
  QStringList asked() const {
    std::lock_guard lock(m_mutex);
    return m_asked;
  }

private:
  mutable std::mutex m_mutex;
  QHash<QString, int> m_values;
  mutable QStringList m_asked;
};

} // namespace lumora::test
