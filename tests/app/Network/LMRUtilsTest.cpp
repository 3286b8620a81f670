#include "LumoraTest.h"

#include "Foundation/NSUserDefaults.h"
#include "Network/LMRUtils.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#include <QRegularExpression>

using namespace lumora::test;

class LMRUtilsTest : public LumoraTest {};

TEST_F(LMRUtilsTest, FileSizesSwitchUnitsAt1023) {
  struct Case {
    std::int32_t bytes;
    const char *text;
  } cases[] = {
      {-5, "-5 bytes"},       {0, "0 bytes"},         {1022, "1022 bytes"},
      {1023, "1.0 KB"},       {1536, "1.5 KB"},       {1047551, "1023.0 KB"}, // just under 1023 KB, rounded
      {1047552, "1.0 MB"},                                                    // 1023 KB is a megabyte already
      {1048576, "1.0 MB"},    {1072693248, "1.0 GB"},                         // 1023 MB
      {2147483647, "2.0 GB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(LMRUtils::stringFromFileSize(c.bytes), QString::fromLatin1(c.text));
  }
}

TEST_F(LMRUtilsTest, TypeIdentifiersOfDocumentNames) {
  struct Case {
    const char *name;
    const char *uti; // nullptr: none
  } cases[] = {
      {"Syllabus.PDF", "com.adobe.pdf"},
      {"notes.docx", "com.microsoft.word.doc"},
      {"grades.XLSX", "com.microsoft.excel.xls"},
      {"talk.pptx", "com.microsoft.powerpoint.ppt"},
      {"a.rtf", "public.rtf"},
      {"a.txt", "public.plain-text"},
      {"deck.key", "com.zelvar.slidara.key"},
      {"essay.scriptel", "com.zelvar.scriptel.scriptel"},
      {"sheet.tabulon", "com.zelvar.tabulon.tabulon"},
      {"archive.zip", nullptr},
      {"book.epub", nullptr},
      {"README", nullptr},
      {"trailing.", nullptr},
      {"dir.pdf/file", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LMRUtils::utiFromFilename(QString::fromLatin1(c.name)), c.uti ? QString::fromLatin1(c.uti) : QString());
  }
  // The maker's extensions are settings.
  LMRUtilsSettings settings;
  settings.presentationExtension = QStringLiteral("slides");
  LMRUtilsSettings::setCurrent(settings);
  EXPECT_EQ(LMRUtils::utiFromFilename(QStringLiteral("deck.slides")), QStringLiteral("com.zelvar.slidara.key"));
  EXPECT_TRUE(LMRUtils::utiFromFilename(QStringLiteral("deck.key")).isNull());
  LMRUtilsSettings::setCurrent({});
}

TEST_F(LMRUtilsTest, StoreURLs) {
  struct Case {
    const char *text;
    bool store;
  } cases[] = {
      {"https://store.lumora.test/course/x?mt=11", true},
      {"  https://STORE.lumora.test/course/x?mt=11\n", true},
      {"https://store.lumora.test/course/x?id=1&mt=11", false},
      {"https://store.lumora.test/course/x", false},
      {"https://podcasts2.lumora.test/Servalon/Core.svx/viewPodcast?id=1", true},
      {"https://podcasts2.lumora.test/other/viewPodcast?id=1", false},
      {"https://podcasts.evil.example/Servalon/Core.svx/x", false},
      {"https://podcasts.lumora.test.evil.example/Servalon/Core.svx/x", false},
      {"https://store.lumora.test/a b?mt=11", true}, // made a URL by encoding it
      {"   ", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LMRUtils::isStoreUrl(QString::fromLatin1(c.text)), c.store);
  }
}

TEST_F(LMRUtilsTest, TimeDatesBoundaryAndSwitches) {
  // The one clock, in whole milliseconds.
  EXPECT_EQ(LMRUtils::currentMS(), (std::int64_t(kVirtualStart) + 978307200) * 1000);
  advance(0.25);
  EXPECT_EQ(LMRUtils::currentMS(), (std::int64_t(kVirtualStart) + 978307200) * 1000 + 250);

  const NSDate start = NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart);
  EXPECT_EQ(LMRUtils::serverDateFormatter()->stringFromDate(LMRUtils::dateByAddingDays(start, 30)),
            QStringLiteral("2014-04-01T12:00:00.000 +0000"));
  EXPECT_NE(LMRUtils::serverDateFormatter(), LMRUtils::serverDateFormatter()); // a new one each time

  const QString boundary = LMRUtils::formBoundaryForPostBody();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^ProjectGryphelFormBoundary[A-Za-z0-9]{16}$")).match(boundary).hasMatch())
      << boundary.toStdString();
  EXPECT_NE(boundary, LMRUtils::formBoundaryForPostBody());

  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_FALSE(LMRUtils::isDevMode() || LMRUtils::isVerboseRESTMode() || LMRUtils::isVerboseLoggingMode());
  NSUserDefaults::standardUserDefaults()->setBool(true, kLMRVerboseRESTEnabledKey);
  EXPECT_TRUE(LMRUtils::isVerboseRESTMode());
  EXPECT_FALSE(LMRUtils::isDevMode() || LMRUtils::isVerboseLoggingMode());
  NSUserDefaults::resetStandardUserDefaults();
}

TEST_F(LMRUtilsTest, ScreenFramesTurnForLandscapeAndLeaveOutTheStatusBar) {
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.statusBarHidden = false;
  useProfile(profile);
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  const CGFloat w = bounds.size.width, h = bounds.size.height;
  struct Case {
    UIInterfaceOrientation orientation;
    bool statusBarHidden;
    CGFloat width, height;
  } cases[] = {
      {UIInterfaceOrientationPortrait, false, w, h - 20},
      {UIInterfaceOrientationLandscapeLeft, false, h, w - 20},
      {UIInterfaceOrientationLandscapeRight, true, h, w},
      {UIInterfaceOrientationPortraitUpsideDown, true, w, h},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.orientation));
    profile.statusBarHidden = c.statusBarHidden;
    useProfile(profile);
    const CGRect frame = LMRUtils::screenFrameForOrientation(c.orientation);
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_EQ(frame.size.width, c.width);
    EXPECT_EQ(frame.size.height, c.height);
  }
}
