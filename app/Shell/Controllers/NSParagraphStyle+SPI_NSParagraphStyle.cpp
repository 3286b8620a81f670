#include "Shell/Controllers/NSParagraphStyle+SPI_NSParagraphStyle.h"

const std::vector<NSTextList> &ED::spi_textLists(const NSParagraphStyle &style) { return style.textLists(); }

void ED::spi_setTextLists(NSMutableParagraphStyle &style, const std::vector<NSTextList> &textLists) {
  style.setTextLists(textLists);
}
