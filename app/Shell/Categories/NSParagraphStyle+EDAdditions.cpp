#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"

#include <map>
#include <mutex>

namespace ED {

NSMutableParagraphStylePtr mutableParagraphStyleWithExactLineHeight(CGFloat height) {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setMinimumLineHeight(height);
  style->setMaximumLineHeight(height);
  return style;
}

CTParagraphStyleRef CTParagraphStyle(const NSParagraphStylePtr &style) {
  if (!style) return nullptr;
  struct Made {
    std::weak_ptr<const NSParagraphStyle> owner;
    CTParagraphStyleRef made;
  };
  static std::mutex lock;
  static std::map<const NSParagraphStyle *, Made> made;
  std::lock_guard<std::mutex> hold(lock);
  // Styles that have gone release what was made from them.
  for (auto it = made.begin(); it != made.end();)
    it = it->second.owner.expired() ? made.erase(it) : std::next(it);
  auto &entry = made[style.get()];
  if (!entry.made) {
    entry.owner = style;
    entry.made = CTParagraphStyleCreate({{kCTParagraphStyleSpecifierMinimumLineHeight, style->minimumLineHeight()},
                                         {kCTParagraphStyleSpecifierMaximumLineHeight, style->maximumLineHeight()}});
  }
  return entry.made;
}

} // namespace ED
