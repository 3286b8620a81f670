#include "Controllers/Discussions/EDDiscussionViewSupport.h"

#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Library/EDDiscussionUtil.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Text/QVLocalizedNumber.h"

#include <cmath>

namespace ED {

QVariantMap discussionTextAttributes(const UIFontPtr &font, CGFloat lineHeight, NSLineBreakMode lineBreak,
                                     const UIColorPtr &color) {
  auto style = mutableParagraphStyleWithExactLineHeight(lineHeight);
  style->setLineBreakMode(lineBreak);
  return {{NSFontAttributeName, QVariant::fromValue(font)},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))},
          {NSForegroundColorAttributeName, QVariant::fromValue(color)}};
}

NSAttributedStringPtr discussionAuthorLine(const QString &name, bool instructor, const QVariantMap &attributes) {
  if (name.isEmpty()) return nullptr;
  if (!instructor) return std::make_shared<NSAttributedString>(name, attributes);
  const QString mark = NSLocalizedString(QStringLiteral("Instructor"));
  const QString line = NSStringWithFormat(NSLocalizedString(QStringLiteral("%@ – %@")), name, mark);
  auto text = std::make_shared<NSMutableAttributedString>(line, attributes);
  // The mark is the end of the line: a name holding the same word keeps its colour.
  if (line.endsWith(mark) && !mark.isEmpty())
    text->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithRed(1, 0.4, 0, 1)),
                       NSMakeRange(NSUInteger(line.size() - mark.size()), NSUInteger(mark.size())));
  return text;
}

QString discussionCountText(NSUInteger count, bool newReplies) {
  if (count == 0) return {};
  QString format;
  if (newReplies)
    format = count == 1 ? NSLocalizedString(QStringLiteral("SingleNewReply"))
                        : NSLocalizedString(QStringLiteral("MultipleNewReplies"));
  else
    format = count == 1 ? NSLocalizedString(QStringLiteral("SingleReply"))
                        : NSLocalizedString(QStringLiteral("MultipleReplies"));
  return NSStringWithFormat(format, QVLocalizedStringFromNumber(QVariant::fromValue(qulonglong(count))));
}

const QVariantMap &discussionMetadataAttributes() {
  static const QVariantMap pad =
      discussionTextAttributes(UIFont::systemFontOfSize(14), 20, NSLineBreakByTruncatingTail, UIColor::grayColor());
  static const QVariantMap phone =
      discussionTextAttributes(UIFont::systemFontOfSize(12), 20, NSLineBreakByTruncatingTail, UIColor::grayColor());
  return QVDeviceIsPadIdiom() ? pad : phone;
}

UIImageViewPtr makeDiscussionDotView() {
  return std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("unviewed_full")));
}

UIImageViewPtr makeDiscussionAvatarView() {
  auto avatar =
      std::make_shared<UIImageView>(CGRectMake(0, 0, EDDiscussionAvatarSize.width, EDDiscussionAvatarSize.height));
  avatar->setImage(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
  addCircleMaskWithSize(avatar, EDDiscussionAvatarSize);
  return avatar;
}

CGSize layoutDiscussionAvatarBlock(const UIImageViewPtr &dot, const UIImageViewPtr &avatar) {
  const CGSize d = dot->bounds().size, a = EDDiscussionAvatarSize;
  if (QVDeviceIsPadIdiom()) {
    const CGSize block = CGSizeMake(d.width + 10 + a.width, std::max(d.height, a.height));
    dot->setFrame(CGRectMake(0, std::floor((block.height - d.height) / 2), d.width, d.height));
    avatar->setFrame(CGRectMake(d.width + 10, std::floor((block.height - a.height) / 2), a.width, a.height));
    return block;
  }
  const CGSize block = dot->isHidden() ? a : CGSizeMake(std::max(d.width, a.width), a.height + 10 + d.height);
  avatar->setFrame(CGRectMake(std::floor((block.width - a.width) / 2), 0, a.width, a.height));
  dot->setFrame(CGRectMake(std::floor((block.width - d.width) / 2), a.height + 10, d.width, d.height));
  return block;
}

void applyDiscussionViewModeAlpha(const UIViewPtr &view, qint32 viewMode) {
  const bool faded = viewMode != EDDiscussionViewModeNormal && viewMode != EDDiscussionViewModeRemoved;
  view->setAlpha(faded ? 0.3 : 1);
  view->setOpaque(!faded);
}

EDDiscussionModeration EDDiscussionModeration::forItem(bool reachable, bool teacher, bool own, bool redacted,
                                                       bool hidden) {
  EDDiscussionModeration moderation;
  if (!reachable || redacted) return moderation;
  if (own) {
    // A student's hidden item stays as the teacher left it.
    if (teacher || !hidden) moderation.action = Delete;
  } else if (teacher) {
    moderation.action = hidden ? Unhide : Hide;
  }
  return moderation;
}

EDDiscussionModeration EDDiscussionModeration::forCurrentUser(const QString &courseID, const QString &authorPersonID,
                                                              bool redacted, bool hidden) {
  const auto reachability = sharedReachability();
  const bool reachable = reachability && reachability->currentReachabilityStatus() != 0;
  const QString me = EDCourseLibrary::currentStudentPersonID();
  const bool own = !authorPersonID.isEmpty() && !me.isEmpty() && authorPersonID == me;
  return forItem(reachable, EDDiscussionUtil::currentUserTeachesCourseWithID(courseID), own, redacted, hidden);
}

QString EDDiscussionModeration::title() const {
  switch (action) {
  case Delete: return NSLocalizedString(QStringLiteral("Delete"));
  case Hide: return NSLocalizedString(QStringLiteral("Hide"));
  case Unhide: return NSLocalizedString(QStringLiteral("Unhide"));
  case None: break;
  }
  return {};
}

std::optional<bool> EDDiscussionModeration::isRedacted() const {
  if (action == Delete) return true;
  return std::nullopt;
}

std::optional<bool> EDDiscussionModeration::isVisible() const {
  if (action == Hide) return false;
  if (action == Unhide) return true;
  return std::nullopt;
}

} // namespace ED

namespace ED {

void performDiscussionStoreWork(std::function<void(const NSManagedObjectContextPtr &)> work,
                                std::function<void()> done) {
  dispatch_async(dispatch_get_global_queue(0, 0), [work = std::move(work), done = std::move(done)] {
    const auto library = EDCourseLibrary::sharedInstance();
    const auto &database = library ? library->libraryDb() : nullptr;
    if (const auto moc = database ? database->newManagedObjectContext() : nullptr) {
      moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
      const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
          NSManagedObjectContextDidSaveNotification, NSNotificationObject(moc), NSNotificationDelivery(),
          [library](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
      work(moc);
      if (moc->hasChanges()) {
        NSErrorPtr error;
        if (!moc->save(&error))
          qWarning("discussions: the answer could not be stored: %s",
                   qPrintable(error ? error->localizedDescription() : QString()));
      }
      NSNotificationCenter::defaultCenter()->removeObserver(token);
    }
    if (done) dispatch_async(dispatch_get_main_queue(), done);
  });
}

QString discussionTrimmed(const QString &text) { return text.trimmed(); }

} // namespace ED
