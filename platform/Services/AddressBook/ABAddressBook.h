#pragma once
// The address book's name rules (no contacts are stored): a person record made from a first and a
// last name, its composite name, and whether composite names put the last name first.

#include <QString>

#include <memory>

namespace platform {

enum ABPersonCompositeNameFormat : int {
  kABPersonCompositeNameFormatFirstNameFirst = 0,
  kABPersonCompositeNameFormatLastNameFirst = 1,
};

class ABPerson {
public:
  ABPerson(QString firstName, QString lastName) : m_firstName(std::move(firstName)), m_lastName(std::move(lastName)) {}
  const QString &firstName() const { return m_firstName; }
  const QString &lastName() const { return m_lastName; }

private:
  QString m_firstName;
  QString m_lastName;
};
using ABPersonPtr = std::shared_ptr<ABPerson>;

// The device setting that overrides the locale's order: "firstLast" or "lastFirst".
inline const QString kABNameOrderSetting = QStringLiteral("contacts.nameOrder");

class ABAddressBook {
public:
  virtual ~ABAddressBook() = default;
  static std::shared_ptr<ABAddressBook> makeSubstitute();

  // Null when no record can be made.
  virtual ABPersonPtr personWithFirstNameLastName(const QString &firstName, const QString &lastName) = 0;
  // The names joined in the composite order; null when both are empty.
  virtual QString compositeNameOfPerson(const ABPerson &person) const = 0;
  virtual ABPersonCompositeNameFormat compositeNameFormat() const = 0;
};

// The substitute. The order is the device setting's, else the current locale's: last name first
// for Japanese, Chinese, Korean, Hungarian and Vietnamese. In that order two names written in
// Chinese, Japanese or Korean script are joined without a space.
class LocaleAddressBook final : public ABAddressBook {
public:
  LocaleAddressBook();

  ABPersonPtr personWithFirstNameLastName(const QString &firstName, const QString &lastName) override;
  QString compositeNameOfPerson(const ABPerson &person) const override;
  ABPersonCompositeNameFormat compositeNameFormat() const override;

private:
  int m_settingOrder = -1; // the setting's format, or -1 to follow the locale
};

} // namespace platform
