#include "Controllers/Store/EDBookScriptObject.h"

#include "Foundation/NSBundle.h"
#include "Store/KSDevice.h"

namespace {
const std::pair<const char *, const char *> kKeys[] = {
    {"_tarvidID", "tarvidID"},
    {"_dsID", "dsID"},
    {"_storeFrontID", "storeFrontID"},
    {"_isSample", "isSample"},
    {"_publicationVersion", "publicationVersion"},
    {"_versionID", "versionID"},
};
} // namespace

EDBookScriptObject::EDBookScriptObject(QString tarvidID, QVariant dsID, const QVariant &isSample,
                                       QString publicationVersion)
    : m_tarvidID(std::move(tarvidID)), m_dsID(std::move(dsID)), m_isSample(isSample.isValid() && isSample.toBool()),
      m_publicationVersion(std::move(publicationVersion)),
      m_storeFrontID(KSDevice::currentDevice().storeFrontIdentifier()),
      m_versionID(NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleShortVersionStringKey).toString()) {
  if (m_storeFrontID.isEmpty()) throw KUScriptException(QStringLiteral("Could not get storeFrontID"));
}

QString EDBookScriptObject::description() const {
  return QStringLiteral(
             "%1 [TarvidID:%2; DSID: %3; IsSample: %4; PublicationVersion: %5; StorefrontID: %6; VersionID: %7]")
      .arg(KUScriptObject::description(), m_tarvidID, m_dsID.toString(), QString::number(int(m_isSample)),
           m_publicationVersion, m_storeFrontID, m_versionID);
}

QStringList EDBookScriptObject::scriptKeys() const {
  QStringList keys;
  for (const auto &[key, name] : kKeys)
    keys << QString::fromLatin1(key);
  return keys;
}

QString EDBookScriptObject::webScriptNameForKey(const QString &key) const {
  for (const auto &[member, name] : kKeys)
    if (key == QLatin1String(member)) return QString::fromLatin1(name);
  return KUScriptObject::webScriptNameForKey(key);
}

QVariant EDBookScriptObject::valueForKey(const QString &key) const {
  if (key == QLatin1String("_tarvidID")) return m_tarvidID;
  if (key == QLatin1String("_dsID")) return m_dsID;
  if (key == QLatin1String("_storeFrontID")) return m_storeFrontID;
  if (key == QLatin1String("_isSample")) return m_isSample;
  if (key == QLatin1String("_publicationVersion")) return m_publicationVersion;
  if (key == QLatin1String("_versionID")) return m_versionID;
  return {};
}
