#pragma once
// The kit's factor on its default animation durations.

inline double QVAnimationDurationFactor() { return 1.0; }
