// The general pasteboard keeps a copied URL apart from text that only looks like one, on the
// desktop clipboard and in memory alike.

#include "Services/Pasteboard/UIPasteboard.h"

#include <gtest/gtest.h>

namespace {
class UIPasteboardTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { UIPasteboard::useMemoryPasteboard(GetParam()); }
  void TearDown() override {
    UIPasteboard::generalPasteboard()->setString(QString());
    UIPasteboard::useMemoryPasteboard(false);
  }
};
} // namespace

TEST_P(UIPasteboardTest, URLAndStringAreKeptApart) {
  const auto board = UIPasteboard::generalPasteboard();
  board->setString(QStringLiteral("https://www.other.test/page"));
  EXPECT_EQ(board->string(), "https://www.other.test/page");
  EXPECT_TRUE(board->URL().isNil()) << "text is not a URL object";

  board->setURL(NSURL::URLWithString(QStringLiteral("https://www.other.test/a%20b?q=1")));
  ASSERT_FALSE(board->URL().isNil());
  EXPECT_EQ(board->URL().absoluteString(), "https://www.other.test/a%20b?q=1");
  EXPECT_EQ(board->string(), "https://www.other.test/a%20b?q=1");

  board->setString(QStringLiteral("plain"));
  EXPECT_TRUE(board->URL().isNil()) << "new text replaces the URL";
}

INSTANTIATE_TEST_SUITE_P(ClipboardAndMemory, UIPasteboardTest, ::testing::Values(false, true));
