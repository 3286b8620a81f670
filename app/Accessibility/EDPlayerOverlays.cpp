/*
 * Makes the lecture player, its notes pane and its transport buttons speak, by hooks installed on
 * classes found by name. When the player loads, it stores itself on the scrubber's thumb; the
 * slider hooks follow that link back to the fetched notes, to speak the distance to nearby ones
 * and to jump between them. The link does not retain the player, so it is cleared before the
 * player goes away. The time labels are spoken anew with each time update, and the play labels
 * with each control update. The hooks mostly run the target's method first and adjust its result,
 * and a few hold the target back while VoiceOver runs.
 */
#include "Accessibility/EDPlayerOverlays.h"

#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVViewController.h"

#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "QuartzCore/CAAnimation.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ED::overlay;

namespace {

using namespace QV;

// Ties two overlays together: the notes pane puts this tag on its navigation controller, and the
// layout container's overlay compares against it.
const QString kNoteNavigationTag = QStringLiteral("AVNoteNavigationController");
// When the last fine-scrubbing announcement was made, on the one clock.
double lastFineScrubbingAnnouncement = 0;

QString duration(double seconds) { return QVAccessibilityDurationString(seconds); }

// Play or pause, as the button shows it.
void setPlayLabel(const NSObject &self, const char *key) {
  // A selected button is one that shows pause. The state is read at the moment of the call, so
  // callers run the target's update first.
  const auto button = qvaxObjectForKey<UIControl>(self, QString::fromUtf8(key));
  if (button) button->setAccessibilityLabel(L(button->isSelected() ? "pause.button" : "play.button"));
}
// A transport row: its buttons' names, the play button a plain button.
void labelTransport(const NSObject &self, const char *play, const char *next, const char *previous,
                    const char *skipBack) {
  // The play button starts out named play; setPlayLabel corrects the name once the control status
  // is updated.
  setLabel(self, play, L("play.button"));
  // This sets the whole set of traits and does not add to the present one, so traits set earlier
  // do not survive.
  if (const auto button = member<UIAccessibility>(self, play)) button->setAccessibilityTraits(UIAccessibilityTraitButton);
  setLabel(self, next, L("next.button"));
  setLabel(self, previous, L("previous.button"));
  setLabel(self, skipBack, L("skipback.button"));
}

// MARK: - The player's notes

// The notes of the player screen stored on the slider, latest first; none without a screen.
NSManagedObjectArray videoNotes(const NSObject &slider) {
  // The association is made in the player's viewDidLoad. A slider that no player has claimed
  // yields no screen here and therefore no notes, which leaves its spoken value and its steps as
  // the target has them.
  const auto screen =
      NSObjectFromVariant<NSObject>(slider.associatedObject(&EDAXAssociatedPlayerControllerKey));
  if (!screen) return {};
  const auto results =
      qvaxValueForKey(*screen, QStringLiteral("fetchedResultsController")).value<NSFetchedResultsControllerPtr>();
  // Without a results controller the list is empty, the same as for a player with no notes.
  return results ? results->fetchedObjects() : NSManagedObjectArray();
}
// Gives the note's place in the recording in seconds, or 0 when the object cannot be read by key.
double timeStamp(const NSManagedObjectPtr &note) {
  // The player's notes are annotations, read by key.
  const auto *object = dynamic_cast<const NSObject *>(note.get());
  return object ? qvaxValueForKey(*object, QStringLiteral("AVTimeStamp")).toDouble() : 0;
}

// Marks a direction in which no note is within reach. Zero would not do, as it is a possible
// distance.
constexpr double kNoDistance = -1;
// Compares with a tolerance because the distances are doubles. Callers test with this before they
// speak or step, since the mark itself would move the slider by a second.
bool present(double distance) { return std::abs(distance - kNoDistance) > std::numeric_limits<double>::epsilon(); }

// Both distances are measured away from the slider's value in their own direction, so a step back
// has to negate the previous one.
struct NearbyNotes {
  double next = kNoDistance;
  double previous = kNoDistance;
};

// The distances to the notes around the slider's value within a tenth of its range.
NearbyNotes nearbyNotes(const NSObject &slider) {
  // Walks from the latest note to the first one at or before the value, then looks at its
  // neighbours. With a maximum of 600 the reach is 60: at value 100 and notes 300, 130, 100 and
  // 20, next is 30, and 20 lies 80 back, so previous stays unset. At value 110 next is 20 and
  // previous is 10.
  NearbyNotes nearby;
  const NSManagedObjectArray notes = videoNotes(slider);
  const double v = qvaxValueForKey(slider, QStringLiteral("value")).toDouble();
  // The reach grows with the recording, so a note close by in a long lecture may count as far off
  // in a short clip.
  const double window = qvaxValueForKey(slider, QStringLiteral("maximumValue")).toDouble() / 10;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double stamp = timeStamp(notes[i]);
    // A note less than a second away counts as the one the slider stands on. The slider's value
    // passes through a float, so after a jump it may lie slightly beside the stamp; without the
    // tolerance the same note could be found again as a neighbour.
    const bool here = std::abs(stamp - v) < 1;
    // Notes still ahead of the value are passed over; the last one passed is the nearest ahead,
    // and the next block reads it back as i - 1.
    if (!here && stamp >= v) continue;
    if (i > 0) {
      const double next = timeStamp(notes[i - 1]) - v;
      // The comparison is strict: a note exactly a tenth of the range away is out of reach.
      if (next < window) nearby.next = next;
    }
    // When the slider stands on a note, the previous one is the entry after it; otherwise the note
    // just found is itself the previous one.
    const std::size_t before = here ? i + 1 : i;
    // The earliest note has nothing after it in the list, so the index is checked before it is
    // used.
    if (before < notes.size()) {
      const double previous = v - timeStamp(notes[before]);
      if (previous < window) nearby.previous = previous;
    }
    // Older notes are further back than the neighbour just measured, so the walk ends here.
    break;
  }
  return nearby;
}

// Moves the slider by the distance as a drag would, telling its targets.
void stepSlider(NSObject &self, double distance) {
  // Used with a positive distance to go to the next note and a negative one to go back. An object
  // that is not a UISlider is left alone.
  QVAccessibilityPerformSafely([&] {
    auto *slider = dynamic_cast<UISlider *>(&self);
    if (!slider) return;
    slider->setValue(float(slider->value() + distance));
    // Setting a slider's value in code sends no event by itself. Without this the thumb would move
    // while the targets that listen for the change heard nothing.
    slider->sendActionsForControlEvents(UIControlEventValueChanged);
  });
}

void announceValue(NSObject &self) {
  // Speaks the value as the slider overlay composes it, so the distances to nearby notes are
  // announced along with the position.
  if (auto *element = dynamic_cast<UIAccessibility *>(&self))
    UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, element->accessibilityValue());
}

// MARK: - Spoken times

void speakTimes(NSObject &self, double t) {
  // Composes what the two time labels say: elapsed time with the next note, and remaining time
  // with the number of notes ahead. With a maximum of 300, time 60.4 and notes at 30, 61 and 200,
  // elapsed is 60 and remaining 240; the third note is announced as next, 139.6 seconds away, and
  // one note remains.
  const auto thumb = qvaxObjectForKey<NSObject>(self, QStringLiteral("_scrubberSliderThumb"));
  // The thumb's maximum serves as the recording's duration. Without a thumb it is 0, and so is the
  // remaining time.
  const double m = thumb ? qvaxValueForKey(*thumb, QStringLiteral("maximumValue")).toDouble() : 0;
  // Rounded before it is subtracted from the rounded duration, and kept from going below zero.
  // Rounding the remainder on its own could make the two spoken times differ from the duration by
  // a second.
  const double e = std::max(0.0, std::round(t));
  const QString elapsed = LF("time.elapsed", {duration(e)});
  // As the visible label: elapsed and remaining add up to the duration.
  const QString remaining = LF("time.remaining", {duration(std::max(0.0, std::round(m) - e))});
  QString nextNote, ahead;
  NSManagedObjectArray notes = thumb ? videoNotes(*thumb) : NSManagedObjectArray();
  // The notes arrive latest first. Reversed, the position k counts from the start of the
  // recording, which is the number spoken for the next note.
  std::reverse(notes.begin(), notes.end());
  const auto n = NSInteger(notes.size());
  // With no notes at all both phrases stay empty; the text for no notes remaining is kept for a
  // recording whose notes have all been passed.
  if (n > 0) {
    NSInteger count = 0;
    for (NSInteger k = 1; k <= n; ++k) {
      const double stamp = timeStamp(notes[std::size_t(k - 1)]);
      // A note within the coming second counts as reached already, so it is neither announced as
      // next nor counted as ahead.
      if (stamp <= t + 1) continue;
      nextNote = LF("next.note.time.remaining", {QVLocalizedStringFromInteger(k), duration(stamp - t)});
      // Counts the found note and those after it: with five notes and the third one next, 5 - 3 +
      // 1 gives 3.
      count = n - k + 1;
      break;
    }
    ahead = count == 1   ? L("one.note.remaining")
            : count == 0 ? L("no.notes.remaining")
                         : LF("notes.remaining", {QVLocalizedStringFromInteger(count)});
  }
  setLabel(self, "_labelTimeElapsed", QVAccessibilityJoinStrings({elapsed, nextNote}));
  setLabel(self, "_labelTimeLeft", QVAccessibilityJoinStrings({remaining, ahead}));
}

// Asked anew at each use, so turning VoiceOver on or off takes effect without reinstalling the
// overlays.
bool voiceOver() { return UIAccessibilityIsVoiceOverRunning(); }

std::vector<NSOverlayMethod> playerMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The outlets are looked up by key after the target has loaded its view;
                       // looked up before, they could be missing and would stay unnamed.
                       super();
                       labelTransport(self, "_btnPlay", "_btnNext", "_btnPrev", "_btnSkipback");
                       setLabel(self, "_btnRelaycast", L("relaycast.button"));
                       setLabel(self, "_btn2xRate", L("2xrate.button"));
                       if (const auto progress = member<UIAccessibility>(self, "_progressSlider")) {
                         progress->setAccessibilityLabel(L("download.progress"));
                         // Takes away only the adjustable trait and keeps the others: download
                         // progress can be read but not changed by a swipe.
                         progress->setAccessibilityTraits(progress->accessibilityTraits() &
                                                          ~UIAccessibilityTraitAdjustable);
                       }
                       if (const auto thumb = member<UIAccessibility>(self, "_scrubberSliderThumb")) {
                         thumb->setAccessibilityLabel(L("playback.progress"));
                         // Stores the player where videoNotes looks for it. It is wrapped as an
                         // NSObject because it is read back as one, and it is not retained, so
                         // that the slider does not keep its own screen alive.
                         if (auto *controller = dynamic_cast<UIResponder *>(&self))
                           thumb->setAssociatedObject(
                               &EDAXAssociatedPlayerControllerKey,
                               NSObjectVariant(std::static_pointer_cast<NSObject>(
                                   std::static_pointer_cast<UIActionTarget>(controller->shared_from_this()))),
                               NSAssociationPolicy::Unretained);
                       }
                       setLabel(self, "subtitles", L("closed.caption.button"));
                       // The thumb carries the label and the adjusting, so the track is left out
                       // and the reader meets one playback control.
                       if (const auto track = member<UIAccessibility>(self, "_scrubberSlider")) track->setIsAccessibilityElement(false);
                     }),
      method<void()>("dealloc",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The link is cleared before super() because the members can still be
                       // reached then. An unretained link left behind would point to a destroyed
                       // player if the slider outlived it.
                       if (const auto thumb = member<UIAccessibility>(self, "_scrubberSliderThumb"))
                         thumb->setAssociatedObject(&EDAXAssociatedPlayerControllerKey, QVariant());
                       super();
                     }),
      method<void()>("setNotesButtonState:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Set again after each state change, so a name given by the target in that
                       // call does not remain.
                       setLabel(self, "_btnBookmark", L("show.notes.button"));
                     }),
      method<void()>("hideControls:",
                     [](NSObject &, const NSSuper<void()> &super) {
                       // The reader's user keeps the controls.
                       if (!voiceOver()) super();
                     }),
      method<void()>("updateControlStatus",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Follows super(), since the label is taken from the button's selected
                       // state, which the target's update may have just changed.
                       setPlayLabel(self, "_btnPlay");
                       // The rate is a code and no multiplier: 1 is spoken as half speed, 2 as one
                       // and a half, 3 as double, and any other value, 0 included, as normal.
                       const int rate = qvaxValueForKey(self, QStringLiteral("_playbackRate")).toInt();
                       if (const auto speed = member<UIAccessibility>(self, "_btn2xRate"))
                         speed->setAccessibilityValue(rate == 1   ? L("current.speed.half")
                                                      : rate == 2 ? L("current.speed.oneandhalf")
                                                      : rate == 3 ? L("current.speed.2x")
                                                                  : L("current.speed.1x"));
                     }),
      method<void(double)>("updateTimeLables:",
                           [](NSObject &self, const NSSuper<void(double)> &super, double t) {
                             super(t);
                             // The spoken labels are set last, so they stand over whatever the
                             // target did to the same labels.
                             speakTimes(self, t);
                           }),
      method<void()>("updateEnable",
                     [](NSObject &, const NSSuper<void()> &super) {
                       super();
                       // Sent after the target's change, so a reader that looks at the screen
                       // again finds the new state.
                       UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, "AXForceUpdateChange");
                     }),
      method<bool()>("accessibilityPerformEscape",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       QVAccessibilityPerformSafely([&] {
                         // The escape gesture takes the same way out as the player's back action.
                         if (auto *screen = dynamic_cast<EDAVViewController *>(&self)) screen->onBack();
                       });
                       // Answers true in any case, so the gesture goes no further than this
                       // screen.
                       return true;
                     }),
  };
}

std::vector<NSOverlayMethod> phonePlayerMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The phone's second transport row gets the same names as the main one, so
                       // it sounds alike whichever row is showing.
                       labelTransport(self, "_alternatePlayButton", "_alternateNextButton", "_alternatePrevButton",
                                      "_alternateSkipbackButton");
                     }),
      method<void()>("hideControls:",
                     [](NSObject &, const NSSuper<void()> &super) {
                       if (!voiceOver()) super();
                     }),
      method<void(bool)>("showAlternateTransportControls:",
                         [](NSObject &self, const NSSuper<void(bool)> &super, bool show) {
                           super(show);
                           // Only one transport row is read at a time.
                           if (const auto panel = member<UIAccessibility>(self, "_transportControls"))
                             panel->setAccessibilityElementsHidden(show);
                         }),
      method<void()>("updateControlStatus",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The second play button has its own selected state, so it is labelled from
                       // that and not from the main button.
                       setPlayLabel(self, "_alternatePlayButton");
                     }),
  };
}

// MARK: - The notes pane

std::vector<NSOverlayMethod> notepadMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The outlets exist only once the view has loaded, hence the order after
                       // super().
                       setLabel(self, "_trashButton", L("delete"));
                       setLabel(self, "_shareButton", L("share.button"));
                       setLabel(self, "_addButton", L("add.note.button"));
                     }),
      method<UINavigationControllerPtr()>(
          "noteNavigationController",
          [](NSObject &, const NSSuper<UINavigationControllerPtr()> &super) {
            UINavigationControllerPtr navigation = super();
            QVAccessibilityPerformSafely([&] {
              // Tagged each time the controller is handed out; setting the same tag again changes
              // nothing. A null controller is passed through untagged.
              if (navigation) qvaxSetIdentification(*navigation, kNoteNavigationTag);
            });
            return navigation;
          }),
  };
}

std::vector<NSOverlayMethod> layoutContainerMethods() {
  return {method<void()>("_accessibilityLoadAccessibilityInformation", [](NSObject &self, const NSSuper<void()> &super) {
    auto *container = dynamic_cast<UILayoutContainerView *>(&self);
    // The tag sits on the container's delegate, not on the container. A container without a
    // delegate, or with one tagged otherwise, goes on to the target's own loading.
    const auto owner = container ? container->delegate() : nullptr;
    // The hook sits on a class that other navigation controllers may use too, so only the tagged
    // one is kept from loading its information.
    if (owner && qvaxIdentification(*owner) == kNoteNavigationTag) return;
    super();
  })};
}

// The phone notepad's title: a button that opens or closes the pane while a note is shown, and a
// hint on the title while the list is.
void updateTitleButton(NSObject &self, bool list) {
  // The two states use different elements. While the list shows, the button is hidden from the
  // reader and the title carries the hint; while a note shows, the button is an element and its
  // label names the action.
  const auto button = member<UIAccessibility>(self, "_titleButton");
  if (button) button->setIsAccessibilityElement(!list);
  // Open as the title's tap sees it: a tap on an enlarged pane closes it.
  const bool open = qvaxBoolForKey(self, QStringLiteral("isExpanded"));
  if (list) {
    if (const auto title = member<UIAccessibility>(self, "_titleLabel"))
      title->setAccessibilityHint(L(open ? "dismiss.note.hint" : "expand.note.hint"));
  } else if (button) {
    button->setAccessibilityLabel(L(open ? "dismiss.note.button" : "expand.note.button"));
  }
}

// Used both to install the method and to perform it, so the two spellings cannot drift apart.
const char *const kUpdateTitleButton = "_accessibilityUpdateTitleButtonForNoteList:";

void performUpdateTitleButton(NSObject &self, bool list) {
  // Goes through the selector and does not call updateTitleButton directly, so the call reaches
  // whatever is installed under that name on the object.
  NSOverlayPerform<void(bool)>(self, sel_registerName(QString::fromUtf8(kUpdateTitleButton)), list);
}

std::vector<NSOverlayMethod> phoneNotepadMethods() {
  using WillShow = void(UINavigationControllerPtr, UIViewControllerPtr, bool);
  return {
      method<void(bool)>(kUpdateTitleButton,
                         [](NSObject &self, const NSSuper<void(bool)> &, bool list) { updateTitleButton(self, list); }),
      method<WillShow>("navigationController:willShowViewController:animated:",
                       [](NSObject &self, const NSSuper<WillShow> &super, UINavigationControllerPtr navigation,
                          UIViewControllerPtr shown, bool animated) {
                         super(navigation, shown, animated);
                         // The list is compared with the controller about to be shown, since the
                         // navigation's top controller may not be the new one yet at this point.
                         const auto list = qvaxObjectForKey<NSObject>(self, QStringLiteral("noteListViewController"));
                         // The null test comes first because two null pointers compare equal,
                         // which would make a missing controller pass for the list.
                         performUpdateTitleButton(self, shown && shown == list);
                       }),
      method<void()>("viewDidLayoutSubviews",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       const auto navigation =
                           qvaxObjectForKey<UINavigationController>(self, QStringLiteral("noteNavigationController"));
                       const auto list = qvaxObjectForKey<NSObject>(self, QStringLiteral("noteListViewController"));
                       const auto top = navigation ? navigation->topViewController() : nullptr;
                       // Worked out again on layout, so the texts also follow a change of
                       // isExpanded that shows no new controller. Here the top controller is the
                       // one on screen.
                       performUpdateTitleButton(self, top && top == list);
                     }),
  };
}

std::vector<NSOverlayMethod> noteListMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Set after the target's own loading, so that a starting value given there
                       // does not undo it. Together with the hook below, the list then does not
                       // scroll away under a reader.
                       if (voiceOver()) qvaxSetValueForKey(self, QStringLiteral("_preventAutoScroll"), true);
                     }),
      method<void()>("clearPreventAutoScroll",
                     [](NSObject &, const NSSuper<void()> &super) {
                       // The list stays where the reader is.
                       if (!voiceOver()) super();
                     }),
  };
}

std::vector<NSOverlayMethod> notePageMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The note page has its own transport row under the same keys as the
                       // player, so the helper serves both.
                       labelTransport(self, "_btnPlay", "_btnNext", "_btnPrev", "_btnSkipback");
                       setLabel(self, "_btnRelaycast", L("relaycast.button"));
                     }),
      method<void()>("updateControlStatus",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Needs the target's update first, for the button's selected state.
                       setPlayLabel(self, "_btnPlay");
                     }),
  };
}

std::vector<NSOverlayMethod> noteCellMethods() {
  return {
      method<void()>("initWithStyle:reuseIdentifier:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The time is spoken as part of the row's label; as an element of its own
                       // it would be read twice.
                       if (const auto time = member<UIAccessibility>(self, "_timeLabel")) time->setIsAccessibilityElement(false);
                     }),
      method<void()>("setData:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The time stamp comes from the cell's own data, read after super() has
                       // taken the new note. A missing cell, data or note leads to 0 and not to a
                       // null access.
                       auto *cell = dynamic_cast<EDAVNoteCell *>(&self);
                       const auto data = cell ? cell->data() : nullptr;
                       const auto note = data ? data->note() : nullptr;
                       const double stamp = note ? note->AVTimeStamp() : 0;
                       // A negative stamp is spoken as 0. The label is put on the hidden time
                       // label, from where the row's own label picks it up.
                       setLabel(self, "_timeLabel", LF("av.note.time", {duration(stamp > 0 ? stamp : 0)}));
                       // The thumbnail button is named after the note's text when there is some,
                       // so that buttons of different rows can be told apart.
                       const QString body = labelOf(self, "body");
                       setLabel(self, "_thumbnailButton",
                                body.isEmpty() ? L("av.note.thumbnail.button")
                                               : LF("av.note.thumbnail.button.with.note.title", {body}));
                     }),
      method<EDAsyncImageViewPtr()>("thumbnail",
                                    [](NSObject &self, const NSSuper<EDAsyncImageViewPtr()> &super) {
                                      // The getter's result is returned unchanged; the call only
                                      // serves as the moment to put the hint on the button.
                                      EDAsyncImageViewPtr thumbnail = super();
                                      if (const auto button = member<UIAccessibility>(self, "_thumbnailButton"))
                                        button->setAccessibilityHint(L("av.note.thumbnail.button.hint"));
                                      return thumbnail;
                                    }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // The order of the parts is the order of speech: title, time, text,
                          // date. Rows set to show only date and time drop the title alone, and
                          // the note's text is still spoken.
                          QStringList parts;
                          if (!qvaxBoolForKey(self, QStringLiteral("showOnlyDateAndTime")))
                            parts << labelOf(self, "_avTitleLabel");
                          parts << labelOf(self, "_timeLabel") << labelOf(self, "body") << labelOf(self, "_dateLabel");
                          return QVAccessibilityJoinStrings(parts);
                        }),
      method<CGPoint()>("accessibilityActivationPoint",
                        [](NSObject &self, const NSSuper<CGPoint()> &) {
                          // Activating the row touches the date label's point, which keeps the
                          // touch off the thumbnail button. Without a date label the point is
                          // zero.
                          const auto date = member<UIAccessibility>(self, "_dateLabel");
                          return date ? date->accessibilityActivationPoint() : CGPointZero;
                        }),
  };
}

// MARK: - The scrubber

std::vector<NSOverlayMethod> sliderMethods() {
  return {
      method<QString()>("accessibilityValue",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          // The target's own value comes first, then the note distances that are
                          // present. With a note 30 seconds ahead and none within reach behind,
                          // just the phrase for the next note is added.
                          const NearbyNotes nearby = nearbyNotes(self);
                          return QVAccessibilityJoinStrings(
                              {super(),
                               present(nearby.next) ? LF("next.note.distance", {duration(nearby.next)}) : QString(),
                               present(nearby.previous) ? LF("previous.note.distance", {duration(nearby.previous)})
                                                        : QString()});
                        }),
      method<void()>("accessibilityIncrement",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // A swipe up jumps to the next note when one is within reach; otherwise the
                       // slider takes its ordinary step.
                       const NearbyNotes nearby = nearbyNotes(self);
                       if (present(nearby.next))
                         stepSlider(self, nearby.next);
                       else
                         super();
                     }),
      method<void()>("accessibilityDecrement",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       const NearbyNotes nearby = nearbyNotes(self);
                       // The distance is measured backwards and so is negated: from 110 with a
                       // note 10 back, the slider goes to 100.
                       if (present(nearby.previous))
                         stepSlider(self, -nearby.previous);
                       else
                         super();
                     }),
      method<bool()>("continueTrackingWithTouch:withEvent:",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       // The target moves the slider first, so the value announced below is the
                       // new one.
                       const bool tracking = super();
                       const double now = CACurrentMediaTime();
                       if (qvaxBoolForKey(self, QStringLiteral("fineScrubbing")) &&
                           now - lastFineScrubbingAnnouncement > 1) {
                         // Touch moves arrive many times a second. Speaking at most once a second
                         // lets an announcement be heard before the next one cuts in.
                         announceValue(self);
                         lastFineScrubbingAnnouncement = now;
                       }
                       return tracking;
                     }),
      method<void()>("endTrackingWithTouch:withEvent:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The end of a drag may leave fine scrubbing; the release is still spoken.
                       const bool fine = qvaxBoolForKey(self, QStringLiteral("fineScrubbing"));
                       super();
                       // Announced after super(), when the slider has its final value, and without
                       // regard to the limit of one a second.
                       if (fine) announceValue(self);
                     }),
  };
}

// MARK: - Buttons

NSInteger wholeSeconds(const NSObject &self) {
  // Drops the fraction and does not round, so 29.9 is spoken as 29.
  return NSInteger(std::trunc(qvaxValueForKey(self, QStringLiteral("_timeInterval")).toDouble()));
}

std::vector<NSOverlayMethod> labelMethods(std::function<QString(const NSObject &)> label) {
  // The function is called at each request for the label, so a skip button speaks its present
  // interval. The target's own label is not consulted.
  return {method<QString()>("accessibilityLabel", [label = std::move(label)](NSObject &self, const NSSuper<QString()> &) {
    return label(self);
  })};
}

} // namespace

void EDAVViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVViewControllerAccessibility>(QStringLiteral("EDAVViewController"), playerMethods());
}

void EDAVViewController_iPhoneAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVViewController_iPhoneAccessibility>(QStringLiteral("EDAVViewController_iPhone"),
                                                                      phonePlayerMethods());
}

void EDAVNotepadViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVNotepadViewControllerAccessibility>(QStringLiteral("EDAVNotepadViewController"),
                                                                      notepadMethods());
}

void EDUILayoutContainerViewAccessibility::_initializeSafeCategory() {
  // UILayoutContainerView belongs to UIKit, not to the application, so this hook reaches
  // containers outside the player too; they get the target's behaviour through super().
  installCategoryOnClassNamed<EDUILayoutContainerViewAccessibility>(QStringLiteral("UILayoutContainerView"),
                                                                    layoutContainerMethods());
}

void EDAVNotepadViewController_iPhoneAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVNotepadViewController_iPhoneAccessibility>(
      QStringLiteral("EDAVNotepadViewController_iPhone"), phoneNotepadMethods());
}

void EDAVNoteListViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVNoteListViewControllerAccessibility>(QStringLiteral("EDAVNoteListViewController"),
                                                                       noteListMethods());
}

void EDAVNoteViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVNoteViewControllerAccessibility>(QStringLiteral("EDAVNoteViewController"),
                                                                   notePageMethods());
}

void EDAVNoteCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAVNoteCellAccessibility>(QStringLiteral("EDAVNoteCell"), noteCellMethods());
}

void EDQVCustomSliderAccessibility::_initializeSafeCategory() {
  // Installed on the slider class as a whole. Sliders not linked to a player find no notes and
  // keep their ordinary value and steps.
  installCategoryOnClassNamed<EDQVCustomSliderAccessibility>(QStringLiteral("QVCustomSlider"), sliderMethods());
}

void EDSkipForwardButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDSkipForwardButtonAccessibility>(
      QStringLiteral("EDSkipForwardButton"), labelMethods([](const NSObject &self) {
        return LF("skip.forward.button", {QVLocalizedStringFromInteger(wholeSeconds(self))});
      }));
}

void EDSkipBackButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDSkipBackButtonAccessibility>(
      QStringLiteral("EDSkipBackButton"), labelMethods([](const NSObject &self) {
        // Takes its text through QVAccessibilityLocalizedFormat, unlike the forward button above,
        // which uses the application's table; the key has to exist in the table that function
        // reads.
        return QVAccessibilityLocalizedFormat(QStringLiteral("skip.back.button"),
                                              {QVLocalizedStringFromInteger(wholeSeconds(self))});
      }));
}

void EDNowPlayingButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNowPlayingButtonAccessibility>(
      QStringLiteral("EDNowPlayingButton"), labelMethods([](const NSObject &) { return L("now.playing"); }));
}

// The time is static and outlives a single slider, so without a reset an announcement in one test
// could silence the first one in the next.
void ED::testing::resetFineScrubbingAnnouncement() { lastFineScrubbingAnnouncement = 0; }
