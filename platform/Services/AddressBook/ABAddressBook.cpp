#include "Services/AddressBook/ABAddressBook.h"

#include "Foundation/NSLocale.h"
#include "Services/DeviceSettings.h"

#include <QStringList>
#include <QtDebug>

namespace platform {

namespace {

bool isCJKScript(QChar::Script script) {
  return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
         script == QChar::Script_Hangul || script == QChar::Script_Bopomofo;
}

// Written in CJK script: at least one such letter, and otherwise only marks and punctuation
// shared between scripts (the long-vowel mark, the middle dot), no Latin letters, no spaces.
bool isCJKName(const QString &name) {
  bool cjk = false;
  for (const char32_t c : name.toUcs4()) {
    const QChar::Script script = QChar::script(c);
    if (isCJKScript(script)) {
      cjk = true;
    } else if ((script != QChar::Script_Common && script != QChar::Script_Inherited) || QChar::isSpace(c) ||
               QChar::isLetterOrNumber(c)) {
      return false;
    }
  }
  return cjk;
}

bool localeOrdersLastNameFirst() {
  const NSLocalePtr locale = NSLocale::currentLocale();
  const QString language =
      locale ? locale->localeIdentifier().section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0) : QString();
  static const QStringList lastFirst{QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("ko"),
                                     QStringLiteral("hu"), QStringLiteral("vi")};
  return lastFirst.contains(language);
}

} // namespace

std::shared_ptr<ABAddressBook> ABAddressBook::makeSubstitute() { return std::make_shared<LocaleAddressBook>(); }

LocaleAddressBook::LocaleAddressBook() {
  const QVariant order = readDeviceSettings().value(kABNameOrderSetting);
  if (!order.isValid()) return;
  if (order.metaType().id() == QMetaType::QString && order.toString() == QLatin1String("firstLast")) {
    m_settingOrder = kABPersonCompositeNameFormatFirstNameFirst;
  } else if (order.metaType().id() == QMetaType::QString && order.toString() == QLatin1String("lastFirst")) {
    m_settingOrder = kABPersonCompositeNameFormatLastNameFirst;
  } else {
    qWarning().noquote() << "DeviceSettings:" << kABNameOrderSetting
                         << "is neither \"firstLast\" nor \"lastFirst\"; following the locale";
  }
}

ABPersonPtr LocaleAddressBook::personWithFirstNameLastName(const QString &firstName, const QString &lastName) {
  return std::make_shared<ABPerson>(firstName, lastName);
}

ABPersonCompositeNameFormat LocaleAddressBook::compositeNameFormat() const {
  if (m_settingOrder >= 0) return ABPersonCompositeNameFormat(m_settingOrder);
  return localeOrdersLastNameFirst() ? kABPersonCompositeNameFormatLastNameFirst
                                     : kABPersonCompositeNameFormatFirstNameFirst;
}

QString LocaleAddressBook::compositeNameOfPerson(const ABPerson &person) const {
  const QString &first = person.firstName(), &last = person.lastName();
  if (first.isEmpty() || last.isEmpty()) return first.isEmpty() ? (last.isEmpty() ? QString() : last) : first;
  if (compositeNameFormat() == kABPersonCompositeNameFormatFirstNameFirst) return first + QLatin1Char(' ') + last;
  return isCJKName(last) && isCJKName(first) ? last + first : last + QLatin1Char(' ') + first;
}

} // namespace platform
