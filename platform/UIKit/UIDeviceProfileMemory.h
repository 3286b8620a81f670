#pragma once
// The physical memory of the device being run (bytes), what NSProcessInfo answers: 1 GiB, as on
// the built-in profiles, until a profile or a test sets another.

unsigned long long UIDeviceProfilePhysicalMemory();
void UIDeviceProfileSetPhysicalMemory(unsigned long long bytes);
