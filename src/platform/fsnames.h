// The file-name conversion at the platform edge; pure byte work, so it lives
// with the rules (the name repair reads the same bytes).
#pragma once

#include "core/filenamebytes.h"
