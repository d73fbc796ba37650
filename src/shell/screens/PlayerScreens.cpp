// The play screen and the screens the player opens.
#include "shell/screens/ScreenTable.h"

#include "player/AddMediaCommentViewController.h"
#include "player/LinkHelperViewController.h"
#include "player/MediaPlaySubViewController.h"

// Gives the player's rows, where the play screen alone takes a payload field, and a separately
// typed maker for that same screen.
ScreenTable playerScreens() {
    return {
        {QStringLiteral("MediaPlaySubViewController"), makerOf<MediaPlaySubViewController>(),
         {QStringLiteral("mediaId")}},
        {QStringLiteral("AddMediaCommentViewController"), makerOf<AddMediaCommentViewController>()},
        {QStringLiteral("LinkHelperViewController"), makerOf<LinkHelperViewController>()},
    };
}

// Makes the same class as the MediaPlaySubViewController row; each call of the returned function
// creates another screen.
ScreenFactory::PlayMaker playScreenMaker() {
    return [] { return std::make_shared<MediaPlaySubViewController>(); };
}
