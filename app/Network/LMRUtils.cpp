#include "Network/LMRUtils.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#include <QHash>
#include <QRandomGenerator>

#include <cmath>
#include <mutex>

namespace {

std::mutex g_settingsMutex;
LMRUtilsSettings g_settings;

} // namespace

LMRUtilsSettings LMRUtilsSettings::current() {
  std::lock_guard hold(g_settingsMutex);
  return g_settings;
}

void LMRUtilsSettings::setCurrent(const LMRUtilsSettings &settings) {
  std::lock_guard hold(g_settingsMutex);
  g_settings = settings;
}

std::int64_t LMRUtils::currentMS() {
  const double now = NSDate::date().timeIntervalSince1970();
  const double seconds = std::floor(now);
  const auto micros = std::int64_t((now - seconds) * 1e6);
  return std::int64_t(seconds) * 1000 + micros / 1000;
}

NSDateFormatterPtr LMRUtils::serverDateFormatter() {
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US_POSIX")));
  formatter->setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS Z"));
  return formatter;
}

NSDateFormatterPtr LMRUtils::teacherUIDateFormatter() {
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setDateStyle(NSDateFormatterMediumStyle);
  formatter->setTimeStyle(NSDateFormatterNoStyle);
  return formatter;
}

QString LMRUtils::formBoundaryForPostBody() {
  static const QString alphabet =
      QStringLiteral("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZY0123456789");
  QString random;
  for (int i = 0; i < 16; ++i)
    random.append(alphabet.at(QRandomGenerator::system()->bounded(alphabet.size())));
  return QStringLiteral("ProjectGryphelFormBoundary") + random;
}

NSDate LMRUtils::dateByAddingDays(const NSDate &date, NSInteger daysToAdd) {
  NSDateComponents components;
  components.setDay(daysToAdd);
  const auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
  return calendar->dateByAddingComponents(components, date, 0).value_or(date);
}

bool LMRUtils::isStoreUrl(const QString &text) {
  const QString trimmed =
      NSString::stringByTrimmingCharactersInSet(text, NSCharacterSet::whitespaceAndNewlineCharacterSet());
  if (trimmed.isEmpty()) return false;
  NSURL url = NSURL::URLWithString(trimmed);
  if (url.isNil())
    url = NSURL::URLWithString(NSString::stringByAddingPercentEscapesUsingEncoding(trimmed, NSUTF8StringEncoding));
  if (url.isNil()) return false;
  const LMRUtilsSettings settings = LMRUtilsSettings::current();
  const QString host = url.host().toLower();
  if (host == settings.mainWebHost.toLower() && url.query().startsWith(QLatin1String("mt="))) return true;
  return host.startsWith(settings.podcastHostPrefix.toLower()) &&
         (host == settings.domain.toLower() || host.endsWith(QLatin1Char('.') + settings.domain.toLower())) &&
         trimmed.contains(QLatin1String("Servalon/Core.svx/"));
}

QString LMRUtils::stringFromFileSize(std::int32_t bytes) {
  if (bytes < 1023) return QStringLiteral("%1 bytes").arg(bytes);
  const float k = float(bytes) / 1024.0f;
  if (k < 1023.0f) return QString::asprintf("%1.1f KB", double(k));
  const float m = k / 1024.0f;
  if (m < 1023.0f) return QString::asprintf("%1.1f MB", double(m));
  return QString::asprintf("%1.1f GB", double(m / 1024.0f));
}

bool LMRUtils::isDevMode() { return NSUserDefaults::standardUserDefaults()->boolForKey(kLMRDeveloperEnabledKey); }

bool LMRUtils::isVerboseRESTMode() {
  return NSUserDefaults::standardUserDefaults()->boolForKey(kLMRVerboseRESTEnabledKey);
}

bool LMRUtils::isVerboseLoggingMode() {
  return NSUserDefaults::standardUserDefaults()->boolForKey(kLMRVerboseLoggingEnabledKey);
}

CGRect LMRUtils::screenFrameForCurrentOrientation() {
  return screenFrameForOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

CGRect LMRUtils::screenFrameForOrientation(UIInterfaceOrientation orientation) {
  CGRect frame = UIScreen::mainScreen()->bounds();
  if (orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight)
    frame = CGRectMake(0, 0, frame.size.height, frame.size.width);
  if (!UIApplication::sharedApplication()->isStatusBarHidden()) frame.size.height -= 20;
  return frame;
}

QString LMRUtils::utiFromFilename(const QString &filename) {
  static const QHash<QString, QString> types{
      {QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf")},
      {QStringLiteral("doc"), QStringLiteral("com.microsoft.word.doc")},
      {QStringLiteral("docx"), QStringLiteral("com.microsoft.word.doc")},
      {QStringLiteral("xls"), QStringLiteral("com.microsoft.excel.xls")},
      {QStringLiteral("xlsx"), QStringLiteral("com.microsoft.excel.xls")},
      {QStringLiteral("ppt"), QStringLiteral("com.microsoft.powerpoint.ppt")},
      {QStringLiteral("pptx"), QStringLiteral("com.microsoft.powerpoint.ppt")},
      {QStringLiteral("rtf"), QStringLiteral("public.rtf")},
      {QStringLiteral("txt"), QStringLiteral("public.plain-text")},
  };
  const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || filename.indexOf(QLatin1Char('/'), dot) >= 0) return QString();
  const QString extension = filename.mid(dot + 1).toLower();
  if (extension.isEmpty()) return QString();
  if (const auto found = types.constFind(extension); found != types.constEnd()) return found.value();
  // The maker's own document types: their extensions are settings.
  const LMRUtilsSettings settings = LMRUtilsSettings::current();
  if (extension == settings.presentationExtension.toLower()) return QStringLiteral("com.zelvar.slidara.key");
  if (extension == settings.wordProcessingExtension.toLower()) return QStringLiteral("com.zelvar.scriptel.scriptel");
  if (extension == settings.spreadsheetExtension.toLower()) return QStringLiteral("com.zelvar.tabulon.tabulon");
  return QString();
}
