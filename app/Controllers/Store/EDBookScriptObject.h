#pragma once
// A downloaded book as store page script sees it ("CorvaneBook"): its store ID, the account it was
// downloaded under, whether it is a sample, its publication version, the device's store front and
// the application's version. Immutable.

#include "StoreUI/KUScriptObject.h"

class EDBookScriptObject : public KUScriptObject {
public:
  // initWithStoreId:andDSID:andIsSample:andPublicationVersion: — a missing sample flag is NO. The
  // store front and version are read here; without a store front, KUScriptException "Could not get
  // storeFrontID".
  EDBookScriptObject(QString tarvidID, QVariant dsID, const QVariant &isSample, QString publicationVersion);

  const QString &tarvidID() const { return m_tarvidID; }
  const QVariant &dsID() const { return m_dsID; }
  bool isSample() const { return m_isSample; }
  const QString &publicationVersion() const { return m_publicationVersion; }
  const QString &storeFrontID() const { return m_storeFrontID; }
  const QString &versionID() const { return m_versionID; }

  QString className() const override { return QStringLiteral("CorvaneBook"); }
  QString description() const override;
  QStringList scriptKeys() const override;
  QString webScriptNameForKey(const QString &key) const override;
  QVariant valueForKey(const QString &key) const override;

private:
  QString m_tarvidID;
  QVariant m_dsID;
  bool m_isSample;
  QString m_publicationVersion;
  QString m_storeFrontID;
  QString m_versionID;
};
