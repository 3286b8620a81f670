#pragma once
// Role types of the teacher API.

#include "Foundation/NSObjCRuntime.h"

#include <QString>

class LMRConstants {
public:
  LMRConstants() = delete;

  // Upper-cased "OWNER" 4, "EDITOR" 1, "EDITOR_REQUESTED"/"REQUESTED" 2, "EDITOR_DECLINED"/"DECLINED" 3,
  // "INCOMING_TRANSFER" 5, "OUTGOING_TRANSFER" 6; anything else 0.
  static NSUInteger teacherRoleTypeForRoleString(const QString &role);
};
