#include "Store/KSStoreCatalogue.h"

#include "Foundation/NSLog.h"

namespace {
// Not built yet: every call fails at once.
KSCatalogueCallPtr notYet(const KSStoreCatalogue::Completion &completion) {
  NSLogString("KSStoreCatalogue: not built yet");
  completion({}, NSError::errorWithDomain(KSCatalogueErrorDomain, KSCatalogueErrorBadAnswer));
  return std::make_shared<KSCatalogueCall>();
}
} // namespace

std::shared_ptr<KSStoreCatalogue> KSStoreCatalogue::makeSubstitute() {
  return std::make_shared<KSNetworkStoreCatalogue>();
}

std::optional<KSCatalogueDocument> KSCatalogueDocument::fromJSON(const QByteArray &, NSErrorPtr *) {
  return std::nullopt;
}
std::optional<KSCatalogueDocument> KSCatalogueDocument::fromFile(const QString &, NSErrorPtr *) { return std::nullopt; }
void KSCatalogueDocument::addItem(const QVariantMap &) {}
QVariantMap KSCatalogueDocument::lookup(const QList<quint64> &) const { return {}; }
QVariantMap KSCatalogueDocument::personalize(const QList<quint64> &) const { return {}; }
QVariant KSCatalogueDocument::buy(const QString &, NSErrorPtr *) const { return {}; }
QVariantList KSCatalogueDocument::softwareUpdates() const { return {}; }

KSFileStoreCatalogue::KSFileStoreCatalogue(const QString &path) : m_path(path) {}
KSCatalogueCallPtr KSFileStoreCatalogue::lookup(const QList<quint64> &, const QString &, bool, Completion c) {
  return notYet(c);
}
KSCatalogueCallPtr KSFileStoreCatalogue::personalize(const QList<quint64> &, Completion c) { return notYet(c); }
KSCatalogueCallPtr KSFileStoreCatalogue::buy(const QString &, Completion c) { return notYet(c); }
KSCatalogueCallPtr KSFileStoreCatalogue::softwareUpdates(Completion c) { return notYet(c); }

KSCatalogueCallPtr KSNetworkStoreCatalogue::lookup(const QList<quint64> &, const QString &, bool, Completion c) {
  return notYet(c);
}
KSCatalogueCallPtr KSNetworkStoreCatalogue::personalize(const QList<quint64> &, Completion c) { return notYet(c); }
KSCatalogueCallPtr KSNetworkStoreCatalogue::buy(const QString &, Completion c) { return notYet(c); }
KSCatalogueCallPtr KSNetworkStoreCatalogue::softwareUpdates(Completion c) { return notYet(c); }

namespace platform {
QString catalogueIdentifierList(const QList<quint64> &) { return {}; }
} // namespace platform
