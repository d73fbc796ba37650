// Chinese texts for URL-loading errors, for the screens that show a transport failure.
#pragma once

#include "kit/net/HttpError.h"

class QZError {
public:
    // A new error in the Cocoa domain with code 4 whose description is the text for the given
    // error's code (empty for a code outside the table); underlyingCode keeps the original code.
    static kit::HttpError returnErrorWithError(const kit::HttpError& error);
    // The text for a URL-loading code, empty when the table has none.
    static QString textForCode(int code);
};
