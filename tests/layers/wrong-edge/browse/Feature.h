// A feature over the core: an allowed edge.
#pragma once
#include "app/Core.h"
