#pragma once

#include <QtGlobal>

// The state of a download item. Any 32-bit value can be stored (a saved list may hold one);
// these are the ones the system knows.
using DMFileState = quint32;

inline constexpr DMFileState DMFileStateUnknown = 0;
inline constexpr DMFileState DMFileStateAdded = 1;
inline constexpr DMFileState DMFileStateOpening = 2; // shown as "Connected"
inline constexpr DMFileState DMFileStateDownloading = 3;
inline constexpr DMFileState DMFileStateDownloaded = 4;
inline constexpr DMFileState DMFileStateWaiting = 5;
inline constexpr DMFileState DMFileStateStopped = 6;
inline constexpr DMFileState DMFileStateAborted = 7;
