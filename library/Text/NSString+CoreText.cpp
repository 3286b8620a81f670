#include "Text/NSString+CoreText.h"

#include <unicode/ubidi.h>

namespace QV {

bool writingDirectionIsRTL(const QString &text) {
  if (text.isEmpty()) return false;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi *bidi = ubidi_open();
  // One line with no attributes: the paragraph level comes from the text's first strong character.
  ubidi_setPara(bidi, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()),
                UBIDI_DEFAULT_LTR, nullptr, &status);
  bool rtl = false;
  if (U_SUCCESS(status) && ubidi_countRuns(bidi, &status) > 0 && U_SUCCESS(status)) {
    int32_t start = 0, length = 0;
    const UBiDiDirection first = ubidi_getVisualRun(bidi, 0, &start, &length);
    rtl = first == UBIDI_RTL || start != 0;
  }
  ubidi_close(bidi);
  return rtl;
}

QString CSSWritingDirection(const QString &text) {
  return writingDirectionIsRTL(text) ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

} // namespace QV
