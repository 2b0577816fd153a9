// What tells the two controller products apart in the updater's window and procedure. Each
// program links one instance: ctlupdate/product_zid.cpp or kelvoupdate/product_dovez.cpp.
// Beside it each program's CMakeLists chooses the form's title, the built-in image and the
// device link with the product's port scan.
#pragma once

struct Product {
    const char *title;               // progressBox and both retry boxes, as the window
    const char *word;                // "ZID" in ">> ZID Controller found." and the other texts
    int newFirmwareVersion;          // offered and logged, never compared with the controller's
    const char *bootloaderAtStart;   // stage A: the mode query found the bootloader
    const char *discoveryRetryText;  // text of the discovery retry box
    const char *flashTimeoutAnswer;  // after "Error: Could not update Controller (2)." when the controller answers
    const char *clockFailure;        // stage E: the clock request failed
};

extern const Product product;
