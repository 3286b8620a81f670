#pragma once
// What the discussion rows, the discussion header and the two lists share: the view modes, the
// avatar size, the text styles on exact line heights, the author and count lines, and the rules
// that decide which moderation a swiped row offers.

#include "CoreData/NSManagedObjectContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIView.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// How a discussion or reply is drawn. Removed wins over hidden.
enum EDDiscussionViewMode : qint32 {
  EDDiscussionViewModeNormal = 0,
  EDDiscussionViewModeRemoved = 1,
  EDDiscussionViewModeHidden = 2,
};

inline constexpr CGSize EDDiscussionAvatarSize{28, 28};

namespace ED {

inline qint32 discussionViewMode(bool redacted, bool hidden) {
  if (redacted) return EDDiscussionViewModeRemoved;
  return hidden ? EDDiscussionViewModeHidden : EDDiscussionViewModeNormal;
}

// Font, exact line height, line breaking and colour.
QVariantMap discussionTextAttributes(const UIFontPtr &font, CGFloat lineHeight, NSLineBreakMode lineBreak,
                                     const UIColorPtr &color);
// The author's name, or for an instructor "%@ – %@" with the "Instructor" mark (only the mark
// orange); null for an empty name.
NSAttributedStringPtr discussionAuthorLine(const QString &name, bool instructor, const QVariantMap &attributes);
// "SingleReply" or "MultipleReplies" (new: "SingleNewReply", "MultipleNewReplies") filled with the
// localized count; empty for 0.
QString discussionCountText(NSUInteger count, bool newReplies = false);
// System 14 on the tablet, 12 on the phone, exact 20-point lines, grey, truncated at the tail:
// the author, time, breadcrumb and count lines of the rows and the header.
const QVariantMap &discussionMetadataAttributes();
// The avatar block of the rows: the unread dot and the circular avatar (the placeholder picture
// until one is set), each a new view.
UIImageViewPtr makeDiscussionDotView();
UIImageViewPtr makeDiscussionAvatarView();
// Places the dot and the avatar in their container: on the tablet the dot left of the avatar,
// centred on it, the avatar 10 points right of it; on the phone a shown dot 10 points below the
// avatar, centred under it. Answers the block's size.
CGSize layoutDiscussionAvatarBlock(const UIImageViewPtr &dot, const UIImageViewPtr &avatar);
// The faded look of hidden items (and of unknown modes); removed and normal draw fully.
void applyDiscussionViewModeAlpha(const UIViewPtr &view, qint32 viewMode);

// The swipe on a discussion or reply row: what it offers and what committing it sends.
struct EDDiscussionModeration {
  enum Action { None, Delete, Hide, Unhide };
  Action action = None;

  // Reachable, the user teaches the course, the item is the user's own, and its flags.
  static EDDiscussionModeration forItem(bool reachable, bool teacher, bool own, bool redacted, bool hidden);
  // The network is reachable, the user teaches the course and the author is the signed-in
  // student (both person IDs non-empty and equal); read now.
  static EDDiscussionModeration forCurrentUser(const QString &courseID, const QString &authorPersonID, bool redacted,
                                               bool hidden);
  bool canEdit() const { return action != None; }
  // "Delete", "Hide", "Unhide"; empty for none.
  QString title() const;
  std::optional<bool> isRedacted() const;
  std::optional<bool> isVisible() const;
};

} // namespace ED

namespace ED {
// On a global queue: a new context of the course store (property-object-trump merges) whose saves
// are merged into the main context while `work` writes into it; then saved when changed. Then
// `done` on the main queue.
void performDiscussionStoreWork(std::function<void(const NSManagedObjectContextPtr &)> work,
                                std::function<void()> done = {});
// Trimmed of white space and line breaks at both ends.
QString discussionTrimmed(const QString &text);
// The owner's handler hears the notification, from any sender, on the main queue (syncs and
// updates post from the course library's queue); nothing once the owner is gone.
template <class Owner>
void observeOnMainQueue(Owner *owner, const QString &name, void (Owner::*handler)(const NSNotification &)) {
  const std::weak_ptr<UIResponder> weak = owner->weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      owner,
      [weak, handler](const NSNotification &notification) {
        dispatch_async(dispatch_get_main_queue(), [weak, handler, notification] {
          if (const auto self = weak.lock()) (static_cast<Owner &>(*self).*handler)(notification);
        });
      },
      name);
}
} // namespace ED
