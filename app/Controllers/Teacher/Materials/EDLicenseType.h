#pragma once
// One licence a course or material can carry, and the process-wide list of the licences offered
// to teachers: the server constants' "creativeCommons" entries that have a name, in the server's
// order.

#include <QString>

#include <memory>
#include <vector>

class EDLicenseType;
using EDLicenseTypePtr = std::shared_ptr<EDLicenseType>;

class EDLicenseType {
public:
  // The code materials and courses store.
  const QString &shortName() const { return m_shortName; }
  void setShortName(const QString &shortName) { m_shortName = shortName; }
  // May be empty.
  const QString &symbol() const { return m_symbol; }
  void setSymbol(const QString &symbol) { m_symbol = symbol; }
  const QString &name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }
  // The licence's explanation in the user's language.
  const QString &description() const { return m_description; }
  void setDescription(const QString &description) { m_description = description; }

  // Built once, from the first call that finds the server constants with a licence in them; until
  // then empty, and asked again at the next call. Safe from any thread.
  static std::vector<EDLicenseTypePtr> getLicenses();
  // The first licence whose code is exactly this one; nil for none or a null code.
  static EDLicenseTypePtr lookupLicenseFromShortName(const QString &shortName);

private:
  QString m_shortName;
  QString m_symbol;
  QString m_name;
  QString m_description;
};
