// The stored records of the built-in sensor image, one Intel HEX line each. The table is
// generated at build time from the image file (tools/hexgen/imagetable.cmake), so the program
// reads no file at run time. Named apart from the controller's table.
#pragma once

extern const char *const storedSensorRecords[];
extern const int storedSensorRecordsCount;
