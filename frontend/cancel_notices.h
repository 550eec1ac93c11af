// What the user is told when a change they asked to cancel has ended: it stopped before changing
// anything, or it had passed the point where it could stop and was carried to its end.
#pragma once

inline constexpr const char* kCancelledNothingChanged = "Cancelled, nothing was changed";
inline constexpr const char* kChangeCompletedDespiteCancel = "The change could no longer be stopped and was completed";
