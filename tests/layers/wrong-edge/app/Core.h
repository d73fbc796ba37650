// The core reaching up into a feature: the edge the layer check must refuse.
#pragma once
#include "browse/Feature.h"
#include "kit/core/Clock.h"
