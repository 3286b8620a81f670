#pragma once
// Data detectors: the ranges of a text that become tappable, each with the URL a tap opens.
// Links (http, https, "www." and e-mail addresses) and telephone numbers are found; addresses and
// calendar events are not (asking for them says so once in the log).

#include "NSAttributedString.h"

#include "Foundation/NSRange.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <vector>

enum UIDataDetectorTypes : NSUInteger {
  UIDataDetectorTypeNone = 0,
  UIDataDetectorTypePhoneNumber = 1 << 0,
  UIDataDetectorTypeLink = 1 << 1,
  UIDataDetectorTypeAddress = 1 << 2,
  UIDataDetectorTypeCalendarEvent = 1 << 3,
  UIDataDetectorTypeAll = NSUInteger(-1),
};

struct UIDataDetectorMatch {
  NSRange range;
  UIDataDetectorTypes type;
  NSURL url; // http(s), mailto or tel only
};

// Matches in text order, never overlapping.
std::vector<UIDataDetectorMatch> UIDataDetectorMatchesInString(const QString &text, NSUInteger types);
// A copy of the text with NSLinkAttributeName over every match that no link covers yet.
NSAttributedStringPtr UIDataDetectorLinkedString(const NSAttributedString &text, NSUInteger types);
