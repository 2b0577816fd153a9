/*
 * Gives the ZID build its window title, product word, offered firmware version 89 and stage
 * messages.
 */
#include "ctlupdate/product.h"

const Product product = {
    "ZID Controller Firmware Update",
    "ZID",
    89,
    ">> Currently in Controller programming mode",
    "Plug in controller and/or install CDC/DFU USB driver.",
    ">> Controller still functioning normally.",
    "Error: Could not set Controller time.",
};
