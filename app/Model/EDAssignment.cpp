#include "Model/EDAssignment.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Text/NSString+QVAdditions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Model/EDMaterial.h"
#include "Model/EDPost.h"

std::shared_ptr<EDPost> EDAssignment::post() const { return objectForKey<EDPost>(QStringLiteral("post")); }
void EDAssignment::setPost(const std::shared_ptr<EDPost> &value) { setValue(value, QStringLiteral("post")); }
std::shared_ptr<EDPostDataSource> EDAssignment::postDataSource() const { return post(); }
std::shared_ptr<EDMaterial> EDAssignment::material() const {
  return objectForKey<EDMaterial>(QStringLiteral("material"));
}
void EDAssignment::setMaterial(const std::shared_ptr<EDMaterial> &value) {
  setValue(value, QStringLiteral("material"));
}

const NSDate &EDAssignment::unspecifiedDueTime() {
  static const NSDate unspecified = NSDate::dateWithTimeIntervalSince1970(0);
  return unspecified;
}

void EDAssignment::awakeFromInsert() {
  EDManagedObject::awakeFromInsert();
  setDueTime(unspecifiedDueTime());
}

void EDAssignment::didChangeValueForKey(const QString &key) {
  EDManagedObject::didChangeValueForKey(key);
  if (key == QLatin1String("completed")) updateCloudSyncModificationDate();
}

QString EDAssignment::materialType() const {
  auto assigned = material();
  return assigned ? assigned->materialType() : QString();
}

bool EDAssignment::hasSpecifiedDueTime() const {
  auto owner = post() ? post()->course() : nullptr;
  const auto due = dueTime();
  return owner && owner->isInSession() && due && !due->isEqualToDate(unspecifiedDueTime());
}

bool EDAssignment::isOverdue() const {
  auto owner = post() ? post()->course() : nullptr;
  return owner && owner->currentlyInSession() && !completed() && hasSpecifiedDueTime() &&
         dueTime()->timeIntervalSinceNow() < 0;
}

QString EDAssignment::dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const {
  if (!hasSpecifiedDueTime()) return NSLocalizedString(QStringLiteral("No Due Date"));
  const NSDate due = *dueTime();
  if (QV::thisWeek(due)) return NSLocalizedString(QStringLiteral("Due This Week"));
  if (QV::nextWeek(due)) return NSLocalizedString(QStringLiteral("Due Next Week"));
  if (QV::lastWeek(due)) return NSLocalizedString(QStringLiteral("Due Last Week"));
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Due Week of %@")),
                            QV::dateStringFromDate(due, style, NSDateFormatterNoStyle, true));
}

namespace {

// The number a mark begins with (after white space), as the platform's scanner reads it.
std::optional<double> scanDouble(const QString &mark) {
  const QByteArray text = mark.trimmed().toLatin1();
  if (text.isEmpty()) return std::nullopt;
  char *end = nullptr;
  const double value = std::strtod(text.constData(), &end);
  if (end == text.constData()) return std::nullopt;
  return value;
}

} // namespace

double EDAssignment::assignedMediaDuration() const {
  auto av = std::dynamic_pointer_cast<EDMaterialAV>(material());
  if (!av) return 0;
  if (!QV::isNotWhitespace(startMark())) return 0;
  const double start = scanDouble(startMark()).value_or(-1);
  double end = QV::isNotWhitespace(endMark()) ? scanDouble(endMark()).value_or(-1) : -1;
  if (end < 0) end = av->duration();
  if (start >= std::numeric_limits<double>::epsilon() && start < end) return std::round(end - start);
  return 0;
}

QVariantMap EDAssignment::cloudSyncDictionaryRepresentation() const {
  return cloudSyncRecordWithFlag(QStringLiteral("completed"));
}

void EDAssignment::cloudSyncDeserializeFromDictionary(const QVariantMap &record) {
  setCompleted(record.value(QStringLiteral("completed")));
  applyCloudSyncModificationDate(record);
}
