// The main screen's width in points, which the section models need for their row heights. The
// view kit installs its provider at start; until then (and in tests that set none) it is 375.
#pragma once

#include <functional>

namespace model {

double mainScreenWidth();
// Installs the function that answers mainScreenWidth(); an empty function restores 375.
void setMainScreenWidthProvider(std::function<double()> provider);
// Whether a provider is installed (the launch checks that it installed one).
bool hasMainScreenWidthProvider();

} // namespace model
