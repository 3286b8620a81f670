#pragma once
// The system-wide notification centre, through which other applications (the calendar
// application) announce changes. Here it is a centre of its own, separate from the process's
// default centre, on which a test or another part of the platform can post.

#include "Foundation/NSNotificationCenter.h"

NSNotificationCenterPtr CFNotificationCenterGetDarwinNotifyCenter();
