// The recording library: turns a controller's recordings into files (dump, EDF+, tag and
// configuration files), erases the memory module and fills missing frames. No window calls it;
// a caller with an open port handle does. Each topic has its own header, included here.
#pragma once

#include "recording/configfile.h"
#include "recording/edf.h"
#include "recording/fillframes.h"
#include "recording/dumpfile.h"
#include "recording/memorymodule.h"
#include "recording/tagfile.h"
#include "recording/erase.h"
