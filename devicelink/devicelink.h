// The device link: wire frame, port scan, command set and device clock.
#pragma once

#include "devicelink/packet.h"
#include "devicelink/portscan.h"
#include "devicelink/commands.h"
#include "devicelink/deviceclock.h"
