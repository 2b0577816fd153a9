/*
 * Defines the one Product value for the Dovez build: its strings and the number 57, in Product's
 * field order.
 */
#include "ctlupdate/product.h"

const Product product = {
    "Dovez Controller Firmware Update",
    "Dovez",
    57,
    ">> Currently in Controller DFU mode",
    "Plug in Dovez controller and/or install CDC/DFU USB driver.",
    ">> UC still functioning normally.",
    "Error: Could not set UC time.",
};
