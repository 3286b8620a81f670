#include "Controllers/Posts/EDMeasuredTextHeights.h"

#include "UIKit/NSStringDrawingLayout.h"

#include <QMultiHash>

#include <memory>
#include <mutex>

namespace {

struct EDMeasuredTextHeights_Entry {
  std::shared_ptr<const NSAttributedString> text; // a copy: the caller's text may change later
  CGSize box;
  NSStringDrawingOptions options;
  CGFloat height;
};

// Beyond this many texts the memory is emptied and starts again.
constexpr qsizetype kEDMeasuredTextHeights_limit = 8192;

std::mutex &EDMeasuredTextHeights_lock() {
  static std::mutex lock;
  return lock;
}

QMultiHash<QString, EDMeasuredTextHeights_Entry> &EDMeasuredTextHeights_entries() {
  static QMultiHash<QString, EDMeasuredTextHeights_Entry> entries;
  return entries;
}

} // namespace

namespace ED {

CGFloat boundingHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options) {
  {
    std::lock_guard hold(EDMeasuredTextHeights_lock());
    const auto &entries = EDMeasuredTextHeights_entries();
    for (auto it = entries.find(text.string()); it != entries.cend() && it.key() == text.string(); ++it)
      if (it->box.width == box.width && it->box.height == box.height && it->options == options &&
          it->text->isEqualToAttributedString(text))
        return it->height;
  }
  // As boundingRectWithSize lays the text out, but only as far as its height needs.
  NSStringDrawingLayout::Options layout;
  if (options & NSStringDrawingUsesLineFragmentOrigin) {
    layout.bounds = box;
    if (options & NSStringDrawingTruncatesLastVisibleLine) layout.lineBreakMode = NSLineBreakByTruncatingTail;
  } else {
    layout.wraps = false;
  }
  const CGFloat height = NSStringDrawingLayout::usedHeight(text, layout);
  std::lock_guard hold(EDMeasuredTextHeights_lock());
  auto &entries = EDMeasuredTextHeights_entries();
  if (entries.size() >= kEDMeasuredTextHeights_limit) entries.clear();
  entries.insert(text.string(), {std::make_shared<const NSAttributedString>(text), box, options, height});
  return height;
}

} // namespace ED
