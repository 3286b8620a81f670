#include "FixturePaths.h"
#include "FixtureServer.h"
#include "LumoraTest.h"

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Shell/EDLaunchOptions.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

TEST(LaunchOptionsTest, ParsesEveryOptionAndRejectsBadOnes) {
  QString error;
  auto ok = EDLaunchOptions::parse({"--device", "tablet", "--data-dir=/tmp/x", "--offscreen", "--screenshot", "a.png"},
                                   &error);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->device, QStringLiteral("tablet"));
  EXPECT_EQ(ok->dataDir, QStringLiteral("/tmp/x"));
  EXPECT_TRUE(ok->offscreen);
  EXPECT_EQ(ok->screenshotPath, QStringLiteral("a.png"));

  auto list = EDLaunchOptions::parse({"--device", "list"}, &error);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->listDevices);

  auto turned = EDLaunchOptions::parse({"--orientation=landscape"}, &error);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->orientation, QStringLiteral("landscape"));

  const QStringList bad[] = {{"--bogus"},
                             {"--device", "toaster"},
                             {"--device"},
                             {"--screenshot"},
                             {"--data-dir="},
                             // The next option is not taken as the value.
                             {"--screenshot", "--help"},
                             {"--orientation", "sideways"},
                             {"--orientation"}};
  for (const auto &args : bad) {
    SCOPED_TRACE(args.join(' ').toStdString());
    error.clear();
    EXPECT_FALSE(EDLaunchOptions::parse(args, &error).has_value());
    EXPECT_TRUE(error.startsWith("lumora: "));
    EXPECT_FALSE(error.contains('\n'));
  }
}

// Every option the parser takes is in --help and in the README's table of options.
TEST(LaunchOptionsTest, HelpAndTheReadmeListEveryOption) {
  const struct {
    const char *option;
    const char *value;
  } options[] = {{"--device", "tablet"},    {"--orientation", "portrait"},      {"--data-dir", "/tmp/x"},
                 {"--offscreen", nullptr},  {"--screenshot", "a.png"},          {"--open", "https://a.test/"},
                 {"--sign-in", "a@b.test"}, {"--network-proxy", "127.0.0.1:1"}, {"--trust-anchor", "ca.pem"},
                 {"--help", nullptr}};
  QFile readme(fixturesDirectory() + "/../../README.md");
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  const QString usage = EDLaunchOptions::usage();
  for (const auto &o : options) {
    SCOPED_TRACE(o.option);
    QStringList args{QString::fromLatin1(o.option)};
    if (o.value) args << QString::fromLatin1(o.value);
    QString error;
    EXPECT_TRUE(EDLaunchOptions::parse(args, &error).has_value()) << error.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("  %1 ").arg(o.option)));
    EXPECT_TRUE(text.contains(QStringLiteral("| `%1").arg(o.option))) << "missing from the README's table";
  }
}

// The developer network settings bring the fixture server's hosts within reach, verified.
class LaunchNetworkOptionsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
  }
  void TearDown() override {
    platform::setURLLoadingProxy(QString(), 0);
    platform::removeTrustedCertificateAuthorities();
    LumoraTest::TearDown();
  }
};

TEST_F(LaunchNetworkOptionsTest, ProxyAndTrustAnchorReachTheFixtureHosts) {
  const QString notPEM = dataDir() + "/not.pem";
  QFile file(notPEM);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a certificate");
  file.close();
  const QString ca = FixtureServer::certificateAuthorityPath();

  const QStringList badParse[] = {{"--network-proxy", "127.0.0.1"},       {"--network-proxy", "127.0.0.1:0"},
                                  {"--network-proxy", "127.0.0.1:70000"}, {"--network-proxy", ":8080"},
                                  {"--network-proxy", "user@host:8080"},  {"--trust-anchor"}};
  QString error;
  for (const auto &args : badParse) {
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_FALSE(EDLaunchOptions::parse(args, &error).has_value());
  }
  // The last: a certificate without name constraints, which could vouch for any host.
  const QString unlimited = QFileInfo(ca).path() + "/outside.pem";
  for (const QString &path : {notPEM, dataDir() + "/missing.pem", unlimited}) {
    SCOPED_TRACE(path.toStdString());
    auto options = EDLaunchOptions::parse({"--network-proxy", "127.0.0.1:1", "--trust-anchor", path}, &error);
    ASSERT_TRUE(options.has_value());
    error.clear();
    EXPECT_FALSE(options->applyNetworkSettings(&error));
    EXPECT_TRUE(error.startsWith("lumora: --trust-anchor ")) << error.toStdString();
  }

  struct Case {
    bool trustAnchor;
    NSInteger error;
  } cases[] = {{true, 0}, {false, NSURLErrorServerCertificateUntrusted}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.trustAnchor);
    FixtureServer server; // a new proxy port per case: no connection carries over
    server.route(FixtureHost::kDirectory, "GET", "/ping", HTTPScriptedResponse::text(200, "pong"));
    QStringList args{"--network-proxy=127.0.0.1:" + QString::number(server.port())};
    if (c.trustAnchor) args << "--trust-anchor" << ca;
    auto options = EDLaunchOptions::parse(args, &error);
    ASSERT_TRUE(options.has_value()) << error.toStdString();
    EXPECT_EQ(options->networkProxyHost, "127.0.0.1");
    EXPECT_EQ(options->networkProxyPort, server.port());
    ASSERT_TRUE(options->applyNetworkSettings(&error));
    NSURLResponsePtr response;
    NSErrorPtr failure;
    const QByteArray body = NSURLConnection::sendSynchronousRequest(
        NSURLRequest(NSURL::URLWithString("https://directory.lumora.test/ping")), &response, &failure);
    EXPECT_EQ(failure ? failure->code() : 0, c.error);
    EXPECT_EQ(body, c.error ? "" : "pong");
    platform::removeTrustedCertificateAuthorities();
  }
}
