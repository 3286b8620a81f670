#pragma once
// Application-wide helpers: server values and dates, course feed URLs, Documents paths, byte
// units, identifiers, display names, layout and colour tests, and the teacher-feature switch.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class AEAnnotation;
class EDBaseCourse;
class EDMaterialBook;
class EDPostDataSource;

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
  // Whether the whole text matches the course feed pattern of the store URL bag; NO without one.
  static bool isCourseFeedURL(const QString &feedURL);
  // Whether the whole text matches the store URL bag's pattern under `key`; NO without one.
  static bool matchesBagPattern(const QString &key, const QString &text);

  // Links into the e-book reader.
  static QString paginetURLWithTarvidID(quint64 tarvidID);
  static QString paginetURLWithEpubID(const QString &epubID);
  static QString paginetURLWithAssetID(const QString &assetID);
  static QString paginetURLWithFilename(const QString &filename);
  // The book's link by its store ID, book ID, asset ID or file name, the first it has; nil for none.
  static QString paginetURLStringWithBook(const std::shared_ptr<EDMaterialBook> &book);
  // The book's link pointing at a location ("#epubcfi..." kept as it is, else "/<location>").
  static NSURL paginetURLWithBook(const std::shared_ptr<EDMaterialBook> &book, const QString &location);
  // The book's link pointing at a note or highlight.
  static NSURL paginetURLWithBook(const std::shared_ptr<EDMaterialBook> &book, const AEAnnotation &annotation);
  // The book's identity by the file's extension (epub, pdf, paginet); nil for any other.
  static QString assetIdentifierForFileWithFilepath(const QString &path);

  // folder/component when an identifier from outside can safely name an entry of the folder: nil for
  // an empty name, ".", "..", or one with "/" or NUL, and for a result outside the folder.
  static QString pathForComponentInFolder(const QString &folder, const QString &component);
  // A file URL inside the Documents folder.
  static bool isURLInSandbox(const NSURL &url);
  // The absolute path relative to Documents (one leading "/" dropped); nil for a relative path.
  static QString appDocumentsRelativePathFromAbsolutePath(const QString &path);
  static QString utiFromFilename(const QString &filename);

  // "about a minute remaining", "Hour_Minutes_Remaining" and the like; clock text on phones.
  static QString timeRemainingStringWithDuration(double seconds);
  static QString localizedWeekString(NSInteger weeks);
  static QString localizedSessionDateString(const NSDate &startDate, const NSDate &endDate);
  // "Announcements" for an announcement, else the name of its root topic.
  static QString localizedRootTopicNameWithPostDataSource(const std::shared_ptr<EDPostDataSource> &post);

  // Byte units: above 1 GiB "GB", above 1 MiB "MB", above 1 KiB "KB", else "bytes".
  static QString humanUnitNameForBytes(quint64 bytes);
  static quint64 divisorToHumanUnitForBytes(quint64 bytes);
  static quint64 humanUnitIntegerPartForBytes(quint64 bytes);

  // A person's name as the address book composes it, with the salutation where its order puts
  // it; "first last" when the address book makes no record.
  static QString localizedDisplayNameWithFirstName(const QString &firstName, const QString &lastName,
                                                   const QString &salutation);

  // `length` random lowercase hexadecimal digits; nil for 0.
  static QString generateHexStringWithLength(NSUInteger length);
  // The usage-reporting ID, renewed when missing or older than two days.
  static QString reportingPseudoUniqueID();

  // Row NSNotFound in section 0: no selection.
  static NSIndexPath notFoundIndexPath() { return NSIndexPath::indexPathForRow(NSNotFound, 0); }

  // Content sizes of the subscription, share and delete panels.
  static CGRect phoneSubscriptionFrameForCourse(const std::shared_ptr<EDBaseCourse> &course);
  static CGRect subscriptionFrameForCourse(const std::shared_ptr<EDBaseCourse> &course);
  static CGRect shareFrame() { return CGRectMake(0, 0, 270, 230); }
  static CGRect deleteFrame() { return CGRectMake(0, 0, 270, 42); }

  // One screen pixel in points.
  static CGFloat onePixel();
  // The size scaled to fit inside the frame, centred and made integral.
  static CGRect rectCenteredAndFitWithFrame(const CGRect &frame, const CGSize &aspectSize);
  // Whether the colour (0xAARRGGBB; alpha ignored) is light enough for dark text.
  static bool colorNearWhite(quint32 argb);
  static bool colorIsOpaque(quint32 argb) { return argb > 0xFEFFFFFFu; }

  // Teacher features: tablets only, unless the managed configuration turns them off.
  static bool teacherFeaturesSupported();
  static bool allowExplicitMaterial();
  static bool isDeviceLanguageRTL();

  // Alerts of a failed enrolment and of an unknown enrolment code, shown from the main queue.
  static void presentEnrollFailAlert();
  static void presentInvalidEnrollCodeAlert();

  // "[file:line] message" on the console when the defaults hold YES for the key.
  static void logWithEnableKey(const QString &enableKey, const char *file, int line, const QString &message);
  static void initLogFile() {}
};
