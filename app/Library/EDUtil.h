#pragma once
// Application-wide helpers: server values and dates, course feed URLs, Documents paths, byte
// units, identifiers, display names, layout and colour tests, and the teacher-feature switch.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <optional>

inline const QString kEDReportingPseudoIDKey = QStringLiteral("kEDReportingPseudoIDKey");
inline const QString kEDReportingPseudoIDCreateTimeKey = QStringLiteral("kEDReportingPseudoIDCreateTimeKey");
inline const QString kEDManagedConfigurationKey = QStringLiteral("com.zelvar.configuration.managed");
inline const QString kEDDisableTeacherFeaturesKey = QStringLiteral("LMRDisableTeacherFeatures");

class EDUtil {
public:
  EDUtil() = delete;

  // The container's value, with the JSON null turned into nil.
  static QVariant valueOrNilForKey(const QString &key, const QVariantMap &container);
  // The course directory's dates: "yyyy-MM-dd'T'HH:mm:ss.SSS ZZZ" in "en_US"; made once, shared.
  static NSDateFormatterPtr QXServerDateFormatter();
  static std::optional<NSDate> dateForQXServerFormattedString(const QString &text);

  // The last component of the feed URL's path; nil for a nil or blank text.
  static QString feedURLIDFromFeedURLString(const QString &feedURL);
  // The store item ID of a ".../courses/<id>/<feed>" URL; 0 when there is none.
  static quint64 tarvidIDFromCourseFeedURL(const QString &feedURL);

  // folder/component when an identifier from outside can safely name an entry of the folder: nil for
  // an empty name, ".", "..", or one with "/" or NUL, and for a result outside the folder.
  static QString pathForComponentInFolder(const QString &folder, const QString &component);
  // A file URL inside the Documents folder.
  static bool isURLInSandbox(const NSURL &url);
  // The absolute path relative to Documents (one leading "/" dropped); nil for a relative path.
  static QString appDocumentsRelativePathFromAbsolutePath(const QString &path);

  // Byte units: above 1 GiB "GB", above 1 MiB "MB", above 1 KiB "KB", else "bytes".
  static QString humanUnitNameForBytes(quint64 bytes);
  static quint64 divisorToHumanUnitForBytes(quint64 bytes);
  static quint64 humanUnitIntegerPartForBytes(quint64 bytes);

  // A person's name in the current locale's order, with the salutation where the order puts it.
  static QString localizedDisplayNameWithFirstName(const QString &firstName, const QString &lastName,
                                                   const QString &salutation);

  // `length` random lowercase hexadecimal digits; nil for 0.
  static QString generateHexStringWithLength(NSUInteger length);
  // The usage-reporting ID, renewed when missing or older than two days.
  static QString reportingPseudoUniqueID();

  // One screen pixel in points.
  static CGFloat onePixel();
  // The size scaled to fit inside the frame, centred and made integral.
  static CGRect rectCenteredAndFitWithFrame(const CGRect &frame, const CGSize &aspectSize);
  // Whether the colour (0xAARRGGBB; alpha ignored) is light enough for dark text.
  static bool colorNearWhite(quint32 argb);
  static bool colorIsOpaque(quint32 argb) { return argb > 0xFEFFFFFFu; }

  // Teacher features: tablets only, unless the managed configuration turns them off.
  static bool teacherFeaturesSupported();
};
