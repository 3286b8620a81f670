#include "Library/EDUtil.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIScreen.h"
#include "Utilities/NSString+QVAdditions.h"
#include "Utilities/QVDevice.h"

#include <QDir>
#include <QRandomGenerator>

#include <cmath>

namespace {

constexpr NSTimeInterval kPseudoIDLifetime = 172800;

QString documentsPath() {
  const QStringList folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  return folders.isEmpty() ? QString() : QDir::cleanPath(folders.last());
}

// Inside the folder, not merely sharing its name's first letters ("/Documents2").
bool pathIsUnder(const QString &path, const QString &folder) {
  return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// Languages whose names are written family name first.
bool localeOrdersLastNameFirst() {
  const QString language = NSLocale::currentLocale()->localeIdentifier().section(QLatin1Char('_'), 0, 0);
  static const QStringList lastFirst{QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("ko"),
                                     QStringLiteral("hu"), QStringLiteral("vi")};
  return lastFirst.contains(language.section(QLatin1Char('-'), 0, 0));
}

} // namespace

QVariant EDUtil::valueOrNilForKey(const QString &key, const QVariantMap &container) {
  const QVariant value = container.value(key);
  return NSNull::isNull(value) ? QVariant() : value;
}

NSDateFormatterPtr EDUtil::QXServerDateFormatter() {
  static const NSDateFormatterPtr formatter = [] {
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ"));
    f->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    return f;
  }();
  return formatter;
}

std::optional<NSDate> EDUtil::dateForQXServerFormattedString(const QString &text) {
  if (text.isNull()) return std::nullopt;
  return QXServerDateFormatter()->dateFromString(text);
}

QString EDUtil::feedURLIDFromFeedURLString(const QString &feedURL) {
  if (!QV::isNotWhitespace(feedURL)) return QString();
  return NSURL::URLWithString(feedURL).lastPathComponent();
}

quint64 EDUtil::tarvidIDFromCourseFeedURL(const QString &feedURL) {
  if (feedURL.isNull()) return 0;
  const QStringList components = NSURL::URLWithString(feedURL).pathComponents();
  for (qsizetype i = components.size() - 1; i >= 0; --i) {
    if (components[i] != QLatin1String("courses")) continue;
    if (components.size() - i - 1 < 2) return 0;
    const QString id = components[i + 1];
    qsizetype digits = 0;
    while (digits < id.size() && id[digits].isDigit() && id[digits].unicode() < 128)
      ++digits;
    return id.left(digits).toULongLong();
  }
  return 0;
}

QString EDUtil::pathForComponentInFolder(const QString &folder, const QString &component) {
  if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..") ||
      component.contains(QLatin1Char('/')) || component.contains(QChar(0)) || folder.isEmpty())
    return QString();
  const QString root = QDir::cleanPath(folder);
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + component);
  if (!path.startsWith(root + QLatin1Char('/')) && !(root == QLatin1String("/") && path.size() > 1)) return QString();
  return path;
}

bool EDUtil::isURLInSandbox(const NSURL &url) {
  return url.isFileURL() && pathIsUnder(QDir::cleanPath(url.path()), documentsPath());
}

QString EDUtil::appDocumentsRelativePathFromAbsolutePath(const QString &path) {
  if (!path.startsWith(QLatin1Char('/'))) return QString();
  QString standard = QDir::cleanPath(path);
  const QString documents = documentsPath();
  if (pathIsUnder(standard, documents)) standard = standard.mid(documents.size());
  if (standard.startsWith(QLatin1Char('/'))) standard = standard.mid(1);
  return standard.isNull() ? QStringLiteral("") : standard;
}

quint64 EDUtil::divisorToHumanUnitForBytes(quint64 bytes) {
  if (bytes > 1073741824ull) return 1073741824ull;
  if (bytes > 1048576ull) return 1048576ull;
  if (bytes > 1024ull) return 1024ull;
  return 1;
}

QString EDUtil::humanUnitNameForBytes(quint64 bytes) {
  static const QHash<quint64, QString> names{{1073741824ull, QStringLiteral("GB")},
                                             {1048576ull, QStringLiteral("MB")},
                                             {1024ull, QStringLiteral("KB")},
                                             {1ull, QStringLiteral("bytes")}};
  return NSLocalizedString(names.value(divisorToHumanUnitForBytes(bytes)));
}

quint64 EDUtil::humanUnitIntegerPartForBytes(quint64 bytes) {
  return quint64(std::llround(double(bytes) / double(divisorToHumanUnitForBytes(bytes))));
}

QString EDUtil::localizedDisplayNameWithFirstName(const QString &firstName, const QString &lastName,
                                                  const QString &salutation) {
  const bool lastFirst = localeOrdersLastNameFirst();
  QStringList parts;
  for (const QString &part : lastFirst ? QStringList{lastName, firstName} : QStringList{firstName, lastName})
    if (!part.isEmpty()) parts << part;
  const QString name = parts.join(QLatin1Char(' '));
  if (salutation.isEmpty() || name.isEmpty()) return name;
  return lastFirst ? name + salutation : salutation + QLatin1Char(' ') + name;
}

QString EDUtil::generateHexStringWithLength(NSUInteger length) {
  if (length == 0) return QString();
  static const char digits[] = "0123456789abcdef";
  QString hex;
  hex.reserve(qsizetype(length));
  for (NSUInteger i = 0; i < length; ++i)
    hex.append(QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]));
  return hex;
}

QString EDUtil::reportingPseudoUniqueID() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const QString id = defaults->stringForKey(kEDReportingPseudoIDKey);
  const QVariant created = defaults->objectForKey(kEDReportingPseudoIDCreateTimeKey);
  const bool fresh = !id.isEmpty() && created.metaType() == QMetaType::fromType<NSDate>() &&
                     -created.value<NSDate>().timeIntervalSinceNow() <= kPseudoIDLifetime;
  if (fresh) return id;
  const QString renewed = generateHexStringWithLength(40);
  defaults->setObject(renewed, kEDReportingPseudoIDKey);
  defaults->setObject(QVariant::fromValue(NSDate::date()), kEDReportingPseudoIDCreateTimeKey);
  return renewed;
}

CGFloat EDUtil::onePixel() {
  static const CGFloat pixel = 1.0 / UIScreen::mainScreen()->scale();
  return pixel;
}

CGRect EDUtil::rectCenteredAndFitWithFrame(const CGRect &frame, const CGSize &aspectSize) {
  if (aspectSize.width <= 0 || aspectSize.height <= 0) return CGRectIntegral(frame);
  // The smaller ratio, so the result never spills out of the frame.
  const CGFloat scale = std::min(frame.size.width / aspectSize.width, frame.size.height / aspectSize.height);
  const CGSize size{aspectSize.width * scale, aspectSize.height * scale};
  return CGRectIntegral(CGRectMake(frame.origin.x + (frame.size.width - size.width) / 2,
                                   frame.origin.y + (frame.size.height - size.height) / 2, size.width, size.height));
}

bool EDUtil::colorNearWhite(quint32 argb) {
  const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
  return std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b) > 0.6;
}

bool EDUtil::teacherFeaturesSupported() {
  if (!QVDeviceIsPadIdiom()) return false;
  const QVariantMap configuration =
      NSUserDefaults::standardUserDefaults()->dictionaryForKey(kEDManagedConfigurationKey);
  return !configuration.value(kEDDisableTeacherFeaturesKey).toBool();
}
