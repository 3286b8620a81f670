#include "LMRListTopic.h"

#include "NSObject+PropertyCopying.h"

#include "Shell/Categories/NSString+EDAdditions.h"

#include <atomic>

const LMRModelClass &LMRListTopic::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRListTopic>(
      QStringLiteral("LMRListTopic"), &LMRTopic::modelClass(),
      {array(QStringLiteral("position")), text(QStringLiteral("originalName"))},
      {.excludedProperties = QStringList{QStringLiteral("position"), QStringLiteral("originalName")}});
  return cls;
}

namespace {
std::atomic<quint64> LMRListTopic_heightChanges{0};
} // namespace

LMRListTopic::LMRListTopic() { LMRListTopic_heightChanges.fetch_add(1, std::memory_order_relaxed); }

quint64 LMRListTopic::heightChanges() { return LMRListTopic_heightChanges.load(std::memory_order_relaxed); }

std::optional<CGFloat> LMRListTopic::measuredHeight(CGFloat width, bool editing) const {
  if (!m_measured || m_measured->width != width || m_measured->editing != editing) return std::nullopt;
  return m_measured->height;
}

void LMRListTopic::setMeasuredHeight(CGFloat height, CGFloat width, bool editing) {
  m_measured = Measured{height, width, editing};
}

void LMRListTopic::setValueForKey(const QString &key, const QVariant &value) {
  LMRTopic::setValueForKey(key, value);
  if (key == QLatin1String("name") || key == QLatin1String("indentationLevel")) {
    m_measured.reset();
    LMRListTopic_heightChanges.fetch_add(1, std::memory_order_relaxed);
  }
}

LMRListTopicPtr LMRListTopic::initWithTopic(const LMRTopicPtr &topic) {
  auto row = std::make_shared<LMRListTopic>();
  if (topic) LMR::setPropertiesFromObject(*row, *topic, LMRTopic::modelClass());
  row->setValueForKey(QStringLiteral("originalName"), row->valueForKey(QStringLiteral("name")));
  return row;
}

LMRListTopicPtr LMRListTopic::initWithIndentationLevel(NSInteger level) {
  auto row = std::make_shared<LMRListTopic>();
  row->setRank(-1);
  row->setIndentationLevel(qlonglong(level));
  row->setType(QStringLiteral("Topic"));
  return row;
}

QList<NSInteger> LMRListTopic::position() const {
  QList<NSInteger> path;
  for (const auto &index : valueForKey(QStringLiteral("position")).toList())
    path.append(index.toLongLong());
  return path;
}

void LMRListTopic::setPosition(const QList<NSInteger> &position) {
  QVariantList list;
  for (const NSInteger index : position)
    list.append(qlonglong(index));
  setValueForKey(QStringLiteral("position"), list);
}

QString LMRListTopic::outlineNumberWithFormat(NSInteger format) const {
  const qlonglong level = indentationLevel().toLongLong();
  const QList<NSInteger> path = position();
  if (level < 0 || path.size() < level + 1) return QString();
  if (format == 0) {
    QString number;
    for (qlonglong i = 0; i <= level; ++i)
      number += QStringLiteral("%1.").arg(path[i] + 1);
    return number;
  }
  if (format != 1) return QString();
  if (level == 0) return ED::romanNumeralWithInteger(NSUInteger(path[0] + 1)) + QLatin1Char('.');
  if (level == 1) return ED::alphabeticNumeralWithIndex(NSUInteger(path[1])) + QLatin1Char('.');
  return QStringLiteral("%1.").arg(path[level] + 1);
}
