#include "LMRActivity.h"

#include "NSString+LMR.h"

#include "Foundation/NSBundle.h"

#include <QFile>

const LMRModelClass &LMRActivity::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRActivity>(
      QStringLiteral("LMRActivity"), nullptr,
      {text(QStringLiteral("activityType")), text(QStringLiteral("authorZelvarId")),
       text(QStringLiteral("clientReferenceId")), date(QStringLiteral("createDate")), date(QStringLiteral("dueDate")),
       text(QStringLiteral("endMarker")), text(QStringLiteral("externalId")), text(QStringLiteral("message")),
       date(QStringLiteral("modifyDate")), text(QStringLiteral("post")), number(QStringLiteral("rank")),
       text(QStringLiteral("startMarker")), text(QStringLiteral("title")), text(QStringLiteral("type")),
       text(QStringLiteral("versionValue")), array(QStringLiteral("materialsList")),
       computed(QStringLiteral("materials"), LMRPropertyDescription::Kind::Array,
                [](const LMRModelObject &object) {
                  QVariantList ids;
                  for (const auto &id : static_cast<const LMRActivity &>(object).materials())
                    ids.append(id);
                  return QVariant(ids);
                })},
      {.extraPropertyMappings = QHash<QString, QString>{{QStringLiteral("materialsList"), QStringLiteral("materials")}},
       .excludedProperties = QStringList{QStringLiteral("showDeepLinkDetails")},
       .collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("materialsList"), &LMRMaterial::modelClass}}});
  return cls;
}

QStringList LMRActivity::materials() const {
  QStringList ids;
  for (const auto &material : materialsList()) {
    const QVariant id = material->valueForKey(QStringLiteral("externalId"));
    if (!LMR::isEmptyString(id)) ids.append(id.toString());
  }
  return ids;
}

QString LMRActivity::assignmentImageFileName(const QString &key) {
  static const std::pair<const char *, const char *> icons[] = {
      {"app", "iconApp"},       {"software", "iconApp"}, {"audio", "iconAudio"}, {"book", "iconBook"},
      {"image", "iconPicture"}, {"web", "iconLink"},     {"link", "iconLink"},   {"video", "iconVideo"},
      {"tv", "iconVideo"},      {"movie", "iconVideo"},
  };
  for (const auto &[k, name] : icons)
    if (key == QLatin1String(k)) return QLatin1String(name) + QStringLiteral(".png");
  return QStringLiteral("iconDocument.png");
}

QByteArray LMRActivity::assignmentImageType(const QString &key) {
  const QString name = assignmentImageFileName(key);
  const QString path = NSBundle::mainBundle()->pathForResource(name.chopped(4), QStringLiteral("png"));
  if (path.isEmpty()) return QByteArray();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
