#pragma once
// Small helpers of the teacher side: date formatters, the upload form boundary, the store-URL test,
// file-size texts, developer switches, screen frames and the document type identifiers.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIDeviceProfile.h"

#include <QString>

#include <cstdint>

inline const QString kLMRDeveloperEnabledKey = QStringLiteral("developer_enabled_preference");
inline const QString kLMRVerboseRESTEnabledKey = QStringLiteral("verbose_REST_enabled_preference");
inline const QString kLMRVerboseLoggingEnabledKey = QStringLiteral("verbose_logging_enabled_preference");

// Deployment settings: which hosts count as the store's web pages and podcast servers, and the
// file extensions of the maker's presentation, word-processing and spreadsheet documents.
struct LMRUtilsSettings {
  QString mainWebHost = QStringLiteral("store.lumora.test");
  QString podcastHostPrefix = QStringLiteral("podcasts");
  QString domain = QStringLiteral("lumora.test");
  QString presentationExtension = QStringLiteral("key");
  QString wordProcessingExtension = QStringLiteral("scriptel");
  QString spreadsheetExtension = QStringLiteral("tabulon");

  static LMRUtilsSettings current();
  static void setCurrent(const LMRUtilsSettings &settings);
};

class LMRUtils {
public:
  LMRUtils() = delete;

  static bool is64Bit() { return false; }
  // Wall-clock milliseconds since 1970.
  static std::int64_t currentMS();
  // New formatters each call: the server's dates, and the teacher screens' medium dates.
  static NSDateFormatterPtr serverDateFormatter();
  static NSDateFormatterPtr teacherUIDateFormatter();
  // The multipart boundary of teacher uploads: a fixed prefix and 16 random letters and digits.
  static QString formBoundaryForPostBody();
  static NSDate dateByAddingDays(const NSDate &date, NSInteger daysToAdd);
  // A store web page ("mt=" query) or a podcast server's page.
  static bool isStoreUrl(const QString &text);
  // "%i bytes", then KB, MB and GB with one decimal, switching at 1023 of a unit.
  static QString stringFromFileSize(std::int32_t bytes);
  static bool isDevMode();
  static bool isVerboseRESTMode();
  static bool isVerboseLoggingMode();
  static CGRect screenFrameForCurrentOrientation();
  // The main screen's bounds, turned for landscape, less the status bar when it shows.
  static CGRect screenFrameForOrientation(UIInterfaceOrientation orientation);

  // The type identifier of the file name's extension (any case) among the document types the
  // application handles; nil for any other.
  static QString utiFromFilename(const QString &filename);
};
