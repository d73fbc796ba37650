// What the player view reads of the play screen that holds it: whether that screen is the one
// the user sees (the device's turns are for it alone), and whether an advertisement holds the
// video (the player's own pre-roll, the screen's pre-roll or pause advertising). Both are read
// from the screens and views themselves: a screen covered by another play screen, or an
// advertisement taken away with its title, leaves nothing behind. The application's advertising
// flags only mirror them; a player with no play screen behind it reads those flags.
#pragma once

class MediaPlayerView;

namespace PlayerScreenState {

// Whether the player's play screen is the visible screen of the window's top-most full-screen
// presentation (else of its root); true for a player with no play screen.
bool screenIsSeen(const MediaPlayerView& player);
// A pre-roll holds the video: the player's own or its screen's, while in the view tree.
bool preRollShows(const MediaPlayerView& player);
// The screen's pause advertising is up.
bool pauseAdShows(const MediaPlayerView& player);

} // namespace PlayerScreenState
