// The stored records of the built-in image, one Intel HEX line each. The table is generated
// at build time from the image file (tools/hexgen/imagetable.cmake), so the program reads no
// file at run time.
#pragma once

extern const char *const storedImageRecords[];
extern const int storedImageRecordsCount;
