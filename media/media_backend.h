#pragma once
// The choice of Qt Multimedia's backend for the players and the sound decoder.

namespace AppPaths {

// Chooses Qt Multimedia's FFmpeg backend unless the environment names one: the GStreamer backend
// stalls on seeks without a display. Takes effect only before the application object exists.
void selectMediaBackend();

} // namespace AppPaths
