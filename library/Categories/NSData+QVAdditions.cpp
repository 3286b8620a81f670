#include "Categories/NSData+QVAdditions.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSValue.h"

#include <array>
#include <cctype>

namespace QV {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kInvalid = 127;

const std::array<unsigned char, 256> &reverseTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t;
    t.fill(kInvalid);
    for (unsigned char i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
  }();
  return table;
}

} // namespace

std::optional<QByteArray> dataWithBase64EncodedString(const QString &text) {
  if (text.isNull()) return std::nullopt;
  for (QChar c : text) {
    if (c.unicode() > 127) return std::nullopt;
  }
  const QByteArray ascii = text.toLatin1();
  const auto &table = reverseTable();
  QByteArray out;
  out.reserve((ascii.size() + 3) / 4 * 3);
  unsigned char group[4];
  int pending = 0;
  auto flush = [&] {
    if (pending >= 2) out += static_cast<char>(group[0] << 2 | group[1] >> 4);
    if (pending >= 3) out += static_cast<char>((group[1] & 0xF) << 4 | group[2] >> 2);
    if (pending == 4) out += static_cast<char>((group[2] & 0x3) << 6 | group[3]);
    pending = 0;
  };
  for (const char ch : ascii) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isspace(c) || c == '=') continue;
    if (table[c] == kInvalid) return std::nullopt;
    group[pending++] = table[c];
    if (pending == 4) flush();
  }
  if (pending == 1) return std::nullopt;
  flush();
  return out;
}

QString base64Encoding(const QByteArray &data) { return NSData::base64EncodedString(data); }

std::optional<QByteArray> gzipInflate(const QByteArray &data) {
  if (data.isEmpty()) return data;
  NSErrorPtr error;
  auto out = NSDataCompression::inflateRaw(data, QVGzipInflateLimit, &error);
  if (!out) NSLog("gzipInflate: %@", error ? error->localizedDescription() : QString());
  return out;
}

std::optional<QByteArray> gzipDeflate(const QByteArray &data) {
  if (data.isEmpty()) return data;
  NSErrorPtr error;
  auto out = NSDataCompression::deflateRaw(data, 9, 9, &error);
  if (!out) NSLog("gzipDeflate: %@", error ? error->localizedDescription() : QString());
  return out;
}

void logRecursively(const NSErrorPtr &error) {
  if (!error) return;
  NSLogString(QStringLiteral("NSError %1\n%2\n%3\n%4\n%5\n%6")
                  .arg(error->description(), error->localizedDescription(), error->localizedFailureReason(),
                       error->localizedRecoverySuggestion(),
                       NSDescription(error->userInfo().value(QStringLiteral("NSLocalizedRecoveryOptions"))),
                       NSDescription(error->userInfo())));
  const QVariantList details = error->userInfo().value(NSDetailedErrorsKey).toList();
  if (details.isEmpty()) return;
  NSLogString(
      QString::asprintf("----------------------- Sub-errors: %03lu", static_cast<unsigned long>(details.size())));
  for (const QVariant &detail : details) {
    if (detail.canConvert<NSErrorPtr>() && detail.value<NSErrorPtr>())
      logRecursively(detail.value<NSErrorPtr>());
    else
      NSLogString(QStringLiteral("Not an NSError: %1").arg(NSDescription(detail)));
  }
  NSLogString(QStringLiteral("-----------------------"));
}

} // namespace QV
