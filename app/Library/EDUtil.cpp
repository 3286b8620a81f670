#include "Library/EDUtil.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Files/QVUniqueIdentifierGenerator.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDPostDataSource.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRUtils.h"
#include "Network/Reachability+EDAdditions.h"
#include "Services/AddressBook/ABAddressBook.h"
#include "Services/ServiceRegistry.h"
#include "Shell/EDRestrictions.h"
#include "Text/NSString+QVAdditions.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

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

QString localizedNumber(qint64 number) { return QVLocalizedStringFromNumber(QVariant(qlonglong(number))); }

// The localized format of the key filled with the arguments.
template <typename... Args> QString localizedFormat(const char *key, const Args &...arguments) {
  return NSStringWithFormat(NSLocalizedString(QString::fromLatin1(key)), arguments...);
}

bool isOnline() {
  const ReachabilityPtr monitor = ED::sharedReachability();
  return monitor && monitor->currentReachabilityStatus() != NotReachable;
}

// An alert with the one button "Enroll Fail OK" and no delegate, shown on a later main-queue turn.
void showAlert(const char *title, const char *message) {
  dispatch_async(dispatch_get_main_queue(), [title, message] {
    auto alert = std::make_shared<UIAlertView>(title ? NSLocalizedString(QString::fromLatin1(title)) : QString(),
                                               NSLocalizedString(QString::fromLatin1(message)),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString(QStringLiteral("Enroll Fail OK")));
    alert->show();
  });
}

} // namespace

QVariant EDUtil::valueOrNilForKey(const QString &key, const QVariantMap &container) {
  // Read in place: answers are read a field at a time, by the thousand.
  const auto it = container.constFind(key);
  return it == container.cend() || NSNull::isNull(*it) ? QVariant() : *it;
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

namespace {

// The server's own layout, "yyyy-MM-ddTHH:mm:ss.SSS +hhmm" with plain digits and valid fields, read
// by position: a sync reads thousands of these, and the formatter costs far more. Whatever else
// (another layout, a field out of range, a year the calendar's Julian switch could touch) is left
// to the formatter, so both give one answer.
std::optional<NSDate> fixedLayoutServerDate(const QString &text) {
  static constexpr char kLayout[] = "dddd-dd-ddTdd:dd:dd.ddd sdddd";
  constexpr qsizetype kLength = sizeof kLayout - 1;
  if (text.size() != kLength) return std::nullopt;
  for (qsizetype i = 0; i < kLength; ++i) {
    const char16_t c = text[i].unicode();
    const bool fits = kLayout[i] == 'd'   ? c >= u'0' && c <= u'9'
                      : kLayout[i] == 's' ? c == u'+' || c == u'-'
                                          : c == char16_t(kLayout[i]);
    if (!fits) return std::nullopt;
  }
  auto n = [&](qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
      value = value * 10 + (text[i].unicode() - u'0');
    return value;
  };
  const int year = n(0, 4), hour = n(11, 2), minute = n(14, 2), second = n(17, 2), offsetHours = n(25, 2),
            offsetMinutes = n(27, 2);
  const QDate day(year, n(5, 2), n(8, 2));
  if (year < 1700 || !day.isValid() || hour > 23 || minute > 59 || second > 59 || offsetHours > 14 ||
      offsetMinutes > 59)
    return std::nullopt;
  const qint64 offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[24] == u'-' ? -1 : 1);
  // In whole milliseconds since 1970, then as the formatter turns them into a date.
  const qint64 millis =
      (QDate(1970, 1, 1).daysTo(day) * 86400 + hour * 3600 + minute * 60 + second - offset) * 1000 + n(20, 3);
  return NSDate::dateWithTimeIntervalSince1970(double(millis) / 1000.0);
}

} // namespace

std::optional<NSDate> EDUtil::dateForQXServerFormattedString(const QString &text) {
  if (text.isNull()) return std::nullopt;
  if (auto date = fixedLayoutServerDate(text)) return date;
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

bool EDUtil::isCourseFeedURL(const QString &feedURL) {
  return matchesBagPattern(kEDBagCourseFeedURLTemplateKey, feedURL);
}

bool EDUtil::matchesBagPattern(const QString &key, const QString &text) {
  if (text.isNull()) return false;
  const QString pattern = EDStoreBagController::sharedInstance()->cachedValueForKey(key).toString();
  if (pattern.isEmpty()) return false;
  const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
  if (!expression.isValid()) {
    NSLog("EDUtil: the bag pattern %@ does not compile: %@", key, expression.errorString());
    return false;
  }
  return expression.match(text).hasMatch();
}

QString EDUtil::paginetURLWithTarvidID(quint64 tarvidID) {
  return QStringLiteral("paginet://storeid/%1").arg(tarvidID);
}

QString EDUtil::paginetURLWithEpubID(const QString &epubID) {
  // Everything but the unreserved characters is escaped, the delimiters "!*'();:@&=+$,/?%#[]" too.
  return QStringLiteral("paginet://bookid/") + QString::fromLatin1(QUrl::toPercentEncoding(epubID));
}

QString EDUtil::paginetURLWithAssetID(const QString &assetID) { return QStringLiteral("paginet://assetid/") + assetID; }

QString EDUtil::paginetURLWithFilename(const QString &filename) {
  return QStringLiteral("paginet://filename/") + QV::stringWithPercentEscape(filename);
}

QString EDUtil::paginetURLStringWithBook(const std::shared_ptr<EDMaterialBook> &book) {
  if (!book) return QString();
  if (book->tarvidID() != 0) return paginetURLWithTarvidID(book->tarvidID());
  if (QV::isNotWhitespace(book->epubID())) return paginetURLWithEpubID(book->epubID());
  const QString localURL = book->assetLocalURL();
  if (!book->assetID().isNull() || !localURL.isNull()) {
    QString assetID = book->assetID();
    if (assetID.isNull()) assetID = assetIdentifierForFileWithFilepath(book->URLForLocalAsset().path());
    if (!assetID.isEmpty()) return paginetURLWithAssetID(assetID);
  }
  if (!localURL.isNull()) {
    const QString name = QFileInfo(localURL).fileName();
    return QV::isNotWhitespace(name) ? paginetURLWithFilename(name) : QString();
  }
  return QString();
}

NSURL EDUtil::paginetURLWithBook(const std::shared_ptr<EDMaterialBook> &book, const QString &location) {
  QString link = paginetURLStringWithBook(book);
  if (link.isNull()) return NSURL();
  if (QV::isNotWhitespace(location)) {
    const qsizetype marker = location.indexOf(QLatin1String("#epubcfi"));
    link += marker >= 0 ? location.mid(marker) : QLatin1Char('/') + location;
  }
  return NSURL::URLWithString(link);
}

NSURL EDUtil::paginetURLWithBook(const std::shared_ptr<EDMaterialBook> &book, const AEAnnotation &annotation) {
  QString link = paginetURLStringWithBook(book);
  if (link.isNull()) return NSURL();
  const QString location = annotation.annotationLocation();
  const qsizetype marker = location.indexOf(QLatin1String("#epubcfi"));
  link += marker >= 0 ? location.mid(marker) : QStringLiteral("#annotationID(%1)").arg(annotation.annotationUuid());
  return NSURL::URLWithString(link);
}

QString EDUtil::assetIdentifierForFileWithFilepath(const QString &path) {
  if (path.isNull()) return QString();
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("epub")) return QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(path);
  if (extension == QLatin1String("pdf")) return QVUniqueIdentifierGenerator::uniqueIdFromPdfPath(path);
  if (extension == QLatin1String("paginet")) return QVUniqueIdentifierGenerator::uniqueIdFromOrvellePath(path);
  return QString();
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

QString EDUtil::utiFromFilename(const QString &filename) { return LMRUtils::utiFromFilename(filename); }

QString EDUtil::timeRemainingStringWithDuration(double seconds) {
  if (QVDeviceIsPhoneIdiom()) return QV::dateStringWithDuration(seconds);
  const qint64 s = std::max<qint64>(0, qint64(seconds));
  const qint64 h = s / 3600, m = (s / 60) % 60;
  const QString hours = localizedNumber(h), minutes = localizedNumber(m);
  if (s < 3600) {
    if (m == 0) return localizedFormat("less than a minute remaining");
    if (m == 1) {
      if (s >= 61 && s <= 104) return localizedFormat("about a minute remaining");
      return localizedFormat("Minute_Remaining", minutes);
    }
    return localizedFormat("Minutes_Remaining", minutes);
  }
  const bool oneHour = s < 7200;
  if (m == 0) return localizedFormat(oneHour ? "Hour_Remaining" : "Hours_Remaining", hours);
  if (m == 1) return localizedFormat(oneHour ? "Hour_Minute_Remaining" : "Hours_Minute_Remaining", hours, minutes);
  return localizedFormat(oneHour ? "Hour_Minutes_Remaining" : "Hours_Minutes_Remaining", hours, minutes);
}

QString EDUtil::localizedWeekString(NSInteger weeks) {
  return localizedFormat(weeks == 1 ? "Self_Pace_Duration_Week_Caps" : "Self_Pace_Duration_Weeks_Caps",
                         localizedNumber(weeks));
}

QString EDUtil::localizedSessionDateString(const NSDate &startDate, const NSDate &endDate) {
  static const NSDateFormatterPtr formatter = [] {
    auto f = std::make_shared<NSDateFormatter>();
    f->setLocale(NSLocale::autoupdatingCurrentLocale());
    f->setDateStyle(NSDateFormatterShortStyle);
    f->setTimeStyle(NSDateFormatterNoStyle);
    return f;
  }();
  return localizedFormat("Session_Date_Range", formatter->stringFromDate(startDate),
                         formatter->stringFromDate(endDate));
}

QString EDUtil::localizedRootTopicNameWithPostDataSource(const std::shared_ptr<EDPostDataSource> &post) {
  if (!post) return QString();
  return post->isAnnouncement() ? NSLocalizedString(QStringLiteral("Announcements")) : post->rootTopicName();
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
  const auto book = platform::ServiceRegistry::service<platform::ABAddressBook>();
  const platform::ABPersonPtr person = book->personWithFirstNameLastName(firstName, lastName);
  // Without a record the name is first then last, and the order counts as first name first.
  const QString name = person ? book->compositeNameOfPerson(*person) : firstName + QLatin1Char(' ') + lastName;
  const bool lastFirst = person && book->compositeNameFormat() == platform::kABPersonCompositeNameFormatLastNameFirst;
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

CGRect EDUtil::phoneSubscriptionFrameForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const CGFloat width = QVDeviceIsPhoneIdiom() ? 328 : 320;
  if (!course || !course->subscribed()) return CGRectMake(0, 0, width, 107);
  return CGRectMake(0, 0, width, isOnline() ? 169 : 231);
}

CGRect EDUtil::subscriptionFrameForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const CGFloat width = QVDeviceIsPhoneIdiom() ? 328 : 320;
  if (!course || !course->subscribed()) return CGRectMake(0, 0, width, 328);
  const bool calendar = EDCalendarUtil::calendarFeatureSupportedForCourse(course);
  if (isOnline()) return CGRectMake(0, 0, width, calendar ? 497 : 370);
  return CGRectMake(0, 0, width, calendar ? 533 : 416);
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

bool EDUtil::allowExplicitMaterial() { return EDExplicitContentAllowed(); }

bool EDUtil::isDeviceLanguageRTL() {
  const QString language = NSLocale::currentLocale()->localeIdentifier().section(QLatin1Char('_'), 0, 0);
  return NSLocale::characterDirectionForLanguage(language) == NSLocaleLanguageDirectionRightToLeft;
}

void EDUtil::presentEnrollFailAlert() { showAlert("Enroll Fail Title", "Enroll Fail Body"); }
void EDUtil::presentInvalidEnrollCodeAlert() { showAlert(nullptr, "InvalidEnrollCodeMessage"); }

void EDUtil::logWithEnableKey(const QString &enableKey, const char *file, int line, const QString &message) {
  if (!NSUserDefaults::standardUserDefaults()->boolForKey(enableKey)) return;
  const QString name = QFileInfo(QString::fromUtf8(file ? file : "")).fileName();
  NSLog(QStringLiteral("[%@:%d] %@"), name, line, message.isNull() ? QStringLiteral("<nil>") : message);
}
