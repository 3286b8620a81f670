#include "Shell/Categories/UIColor+LMR.h"

#include "Teacher/NSString+LMR.h"

namespace {

// What a scanner reads from a two-character pair: blanks skipped, then hexadecimal digits up to
// the first other character; 0 when there are none.
int UIColorLMR_scanPair(QStringView pair) {
  qsizetype i = 0;
  while (i < pair.size() && pair[i].isSpace())
    ++i;
  int value = 0;
  for (; i < pair.size(); ++i) {
    const char16_t c = pair[i].unicode();
    const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

} // namespace

namespace LMR {

UIColorPtr colorWithHexString(const QString &text) {
  QString hex = trim(QString(text).remove(u'#')).toUpper();
  if (hex.size() < 6) return UIColor::grayColor();
  if (hex.startsWith(QStringLiteral("0X"))) hex = hex.mid(2);
  if (hex.size() != 6) return UIColor::grayColor();
  const QStringView digits(hex);
  return UIColor::colorWithRed(UIColorLMR_scanPair(digits.mid(0, 2)) / 255.0,
                               UIColorLMR_scanPair(digits.mid(2, 2)) / 255.0,
                               UIColorLMR_scanPair(digits.mid(4, 2)) / 255.0, 1.0);
}

} // namespace LMR
