#include "LMRCreateCourseRequest.h"

#include "NSString+LMR.h"

const LMRModelClass &LMRCreateCourseRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRCreateCourseRequest>(
      QStringLiteral("LMRCreateCourseRequest"), nullptr,
      {text(QStringLiteral("longName")), text(QStringLiteral("shortName")), text(QStringLiteral("department")),
       text(QStringLiteral("descriptionBody")), text(QStringLiteral("coverArtRef")),
       text(QStringLiteral("originalFilename")), text(QStringLiteral("outlineNumberFormat")),
       number(QStringLiteral("inSession")), date(QStringLiteral("startDate")), date(QStringLiteral("endDate")),
       number(QStringLiteral("duration")), number(QStringLiteral("category")), number(QStringLiteral("subCategory")),
       number(QStringLiteral("eduLevel")), text(QStringLiteral("institution")), text(QStringLiteral("language")),
       text(QStringLiteral("license")), number(QStringLiteral("isExplicit")),
       number(QStringLiteral("allowsDiscussion"))});
  return cls;
}

bool LMRCreateCourseRequest::isReadyForCreateCourseCall() const {
  const auto present = [this](const char *key) { return valueForKey(QLatin1String(key)).isValid(); };
  const auto filled = [this](const char *key) { return !LMR::isEmptyString(valueForKey(QLatin1String(key))); };
  if (!filled("outlineNumberFormat")) return false;
  if (inSession().toBool()) {
    if (!startDate() || !endDate()) return false;
  } else if (!duration().isValid() || duration().toLongLong() == 0) {
    return false;
  }
  return present("category") && present("eduLevel") && filled("language") && present("isExplicit") &&
         filled("longName") && filled("shortName");
}
