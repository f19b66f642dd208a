#pragma once

// libcurl's process-wide set-up, done once before the first handle of any thread is made: it is
// not thread-safe itself, so every user calls this on its own thread before making handles.
void initialiseCurlOnce();
