#include "FakeApplicationRegistry.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Services/Applications/KWApplicationWorkspace.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "UIKit/UIApplication.h"

using namespace lumora::test;

namespace {

class UIApplicationOpenURLTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    apps->install(QStringLiteral("com.example.notes"), QStringLiteral("1.0"), QStringLiteral("Notes"),
                  {QStringLiteral("notesapp")});
    ASSERT_TRUE(platform::setInProcessURLHandler(QStringLiteral("lmr-nav"), [this](const NSURL &url) {
      inProcess << url.absoluteString();
      return true;
    }));
  }
  void TearDown() override {
    EXPECT_TRUE(platform::setInProcessURLHandler(QStringLiteral("lmr-nav"), nullptr));
    LumoraTest::TearDown();
  }

  ScopedFake<FakeApplicationRegistry> apps;
  QStringList inProcess;
};

enum Destination { Nowhere, Desktop, InProcess, Recorded };

} // namespace

// Every URL the system is asked to open takes one route; what the policy refuses reaches nothing.
TEST_F(UIApplicationOpenURLTest, OneListDecidesWhatOpensAndWhere) {
  const struct {
    const char *url;
    Destination destination;
  } cases[] = {
      {"http://example.edu/course", Desktop},
      {"HTTPS://example.edu/", Desktop},
      {"mailto:teacher@example.edu?subject=Hi", Desktop},
      {"lmr-nav://C12?tab=notes", InProcess},
      {"LMR-NAV://C12", InProcess},
      {"cvms-lumora://store.example/course/id1", Nowhere},  // no handler registered by the shell yet
      {"cvms-lumoras://store.example/course/id1", Nowhere}, //
      {"vivoridu:///", Nowhere},                            // loads in place, is never opened
      {"vivoridu:///page2.html", Nowhere},
      {"notesapp://note/5", Recorded},
      {"NotesApp:open", Recorded},
      {"paginet://test", Nowhere}, // no reader installed
      {"prefs:root=STORE", Recorded},
      {"prefs:root=Privacy&path=CALENDARS", Recorded},
      {"file:///etc/passwd", Nowhere},
      {"file:///usr/share/applications/editor.desktop", Nowhere},
      {"javascript:alert(1)", Nowhere},
      {"data:text/html;base64,PHNjcmlwdD4=", Nowhere},
      {"editor.desktop", Nowhere},
      {"//example.edu/no-scheme", Nowhere},
      {"unknown-scheme://x", Nowhere},
      {"", Nowhere},
  };
  auto app = UIApplication::sharedApplication();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    const NSURL url = NSURL::URLWithString(QString::fromUtf8(c.url));
    const auto desktopBefore = desktopOpenedURLs().size();
    const auto recordedBefore = apps->openedURLs().size();
    const auto inProcessBefore = inProcess.size();
    EXPECT_EQ(app->canOpenURL(url), c.destination != Nowhere);
    EXPECT_EQ(app->openURL(url), c.destination != Nowhere);
    EXPECT_EQ(desktopOpenedURLs().size() - desktopBefore, c.destination == Desktop ? 1 : 0);
    EXPECT_EQ(inProcess.size() - inProcessBefore, c.destination == InProcess ? 1 : 0);
    EXPECT_EQ(apps->openedURLs().size() - recordedBefore, c.destination == Recorded ? 1 : 0);
  }
  EXPECT_EQ(desktopOpenedURLs().value(0), QStringLiteral("http://example.edu/course"));
  EXPECT_EQ(apps->openedURLs().value(0), QStringLiteral("notesapp://note/5"));
}

// The reader's links follow its installation; the shell's handlers decide for its own schemes.
TEST_F(UIApplicationOpenURLTest, InstalledApplicationsAndShellHandlersOpenTheirSchemes) {
  auto app = UIApplication::sharedApplication();
  const NSURL reader = NSURL::URLWithString(QStringLiteral("paginet://test"));
  EXPECT_FALSE(app->canOpenURL(reader));
  apps->install(platform::kPaginetBundleIdentifier, QStringLiteral("1.6"));
  EXPECT_TRUE(app->canOpenURL(reader)) << "the reader claims its scheme without naming it";
  EXPECT_TRUE(app->openURL(reader));
  apps->uninstall(platform::kPaginetBundleIdentifier);
  EXPECT_FALSE(app->openURL(reader));

  const NSURL store = NSURL::URLWithString(QStringLiteral("cvms-lumoras://store.example/enroll?code=ABC"));
  QStringList stored;
  ASSERT_TRUE(platform::setInProcessURLHandler(QStringLiteral("cvms-lumoras"), [&](const NSURL &url) {
    stored << url.absoluteString();
    return false; // the shell may decline a link it cannot use
  }));
  EXPECT_TRUE(app->canOpenURL(store));
  EXPECT_FALSE(app->openURL(store));
  EXPECT_EQ(stored, QStringList{store.absoluteString()});
  ASSERT_TRUE(platform::setInProcessURLHandler(QStringLiteral("cvms-lumoras"), nullptr));
  EXPECT_FALSE(app->canOpenURL(store));

  // Only the system's own schemes take handlers, and no application may claim them.
  for (const char *scheme : {"vivoridu", "http", "file", "prefs", "notesapp"})
    EXPECT_FALSE(platform::setInProcessURLHandler(QString::fromLatin1(scheme), [](const NSURL &) { return true; }))
        << scheme;
  apps->install(QStringLiteral("com.example.greedy"), QStringLiteral("1"), QString(),
                {QStringLiteral("https"), QStringLiteral("javascript")});
  EXPECT_TRUE(apps->applicationForBundleIdentifier(QStringLiteral("com.example.greedy"))->URLSchemes.isEmpty());
}

// Settings pages open through the workspace under the same list; other URLs behave as openURL.
TEST_F(UIApplicationOpenURLTest, TheWorkspaceOpensSettingsPages) {
  auto workspace = KWApplicationWorkspace::defaultWorkspace();
  EXPECT_TRUE(workspace->openSensitiveURL(NSURL::URLWithString(QStringLiteral("prefs:root=STORE")), {}));
  EXPECT_TRUE(
      workspace->openSensitiveURL(NSURL::URLWithString(QStringLiteral("prefs:root=Privacy&path=CALENDARS")), {}));
  EXPECT_FALSE(workspace->openSensitiveURL(NSURL::URLWithString(QStringLiteral("file:///etc/hosts")), {}));
  EXPECT_EQ(apps->openedURLs(),
            (QStringList{QStringLiteral("prefs:root=STORE"), QStringLiteral("prefs:root=Privacy&path=CALENDARS")}));
}

// A store link read as a web page keeps its security: the secure scheme becomes https.
TEST_F(UIApplicationOpenURLTest, StoreSchemesReadAsWebSchemes) {
  EXPECT_EQ(platform::webSchemeForStoreScheme(QStringLiteral("cvms-lumoras")), QStringLiteral("https"));
  EXPECT_EQ(platform::webSchemeForStoreScheme(QStringLiteral("cvms-lumora")), QStringLiteral("http"));
  EXPECT_TRUE(platform::webSchemeForStoreScheme(QStringLiteral("CVMS-LUMORAS")).isNull()) << "compared exactly";
  EXPECT_TRUE(platform::webSchemeForStoreScheme(QStringLiteral("https")).isNull());
}
