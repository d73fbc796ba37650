// The kit knows nothing of the application.
#pragma once
