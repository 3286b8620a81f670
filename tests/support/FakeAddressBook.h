#pragma once
// An address book whose order a test scripts (first name first unless told), which can refuse to
// make records, and which records the names it was given. Composite names join the two names with
// one space in the scripted order.

#include "Services/AddressBook/ABAddressBook.h"

#include <QStringList>

#include <mutex>

namespace lumora::test {

class FakeAddressBook : public platform::ABAddressBook {
public:
  using Service = platform::ABAddressBook;

  platform::ABPersonPtr personWithFirstNameLastName(const QString &firstName, const QString &lastName) override {
    std::lock_guard lock(m_mutex);
    m_people << firstName + QLatin1Char('|') + lastName;
    return m_makesRecords ? std::make_shared<platform::ABPerson>(firstName, lastName) : nullptr;
  }
  QString compositeNameOfPerson(const platform::ABPerson &person) const override {
    QStringList names = compositeNameFormat() == platform::kABPersonCompositeNameFormatLastNameFirst
                            ? QStringList{person.lastName(), person.firstName()}
                            : QStringList{person.firstName(), person.lastName()};
    names.removeAll(QString());
    return names.isEmpty() ? QString() : names.join(QLatin1Char(' '));
  }
  platform::ABPersonCompositeNameFormat compositeNameFormat() const override {
    std::lock_guard lock(m_mutex);
    return m_format;
  }

  void setFormat(platform::ABPersonCompositeNameFormat format) {
    std::lock_guard lock(m_mutex);
    m_format = format;
  }
  void setMakesRecords(bool makes) {
    std::lock_guard lock(m_mutex);
    m_makesRecords = makes;
  }
  // "first|last" of every record asked for.
  QStringList people() const {
    std::lock_guard lock(m_mutex);
    return m_people;
  }

private:
  mutable std::mutex m_mutex;
  platform::ABPersonCompositeNameFormat m_format = platform::kABPersonCompositeNameFormatFirstNameFirst;
  bool m_makesRecords = true;
  QStringList m_people;
};

} // namespace lumora::test
