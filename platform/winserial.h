// The subset of the Windows serial interface that the device link is written against,
// implemented over POSIX termios (winserial.cpp).
//
// Port names: "\\.\COMn" opens $ZAV_COM_DIR/COMn when ZAV_COM_DIR is set, else /dev/ttyACM<n-1>.
// Share mode 0 means exclusive: flock(LOCK_EX|LOCK_NB) plus TIOCEXCL, so a second open fails, root too.
//
// ReadFile(n bytes) under COMMTIMEOUTS {interval I, multiplier M, constant C} returns TRUE when:
//   | event                                           | count          |
//   |-------------------------------------------------|----------------|
//   | all n bytes have arrived                        | n              |
//   | more than I ms pass between two received bytes  | bytes so far   |
//   |   (the interval runs only after the first byte) |                |
//   | M*n + C ms have passed since the call began     | bytes so far   |
//   | a time-out field of 0 does not apply            |                |
// It returns FALSE when the device went away (hang-up, EIO) or the handle is bad.
// WriteFile writes every byte or returns FALSE: on a hang-up, or when the line has not taken
// them within WriteTotalTimeoutMultiplier*n + WriteTotalTimeoutConstant ms (0: no limit).
// A handle that was closed is bad: every call on it fails instead of touching freed memory.
#pragma once

#include <cstdint>

typedef void *HANDLE;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef const char *LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define ONESTOPBIT 0
#define TWOSTOPBITS 2

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void *security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE h);
BOOL GetCommState(HANDLE h, DCB *dcb);
BOOL SetCommState(HANDLE h, DCB *dcb);
BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS *t);
BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS *t);
BOOL PurgeComm(HANDLE h, DWORD flags);
BOOL ClearCommError(HANDLE h, DWORD *errors, void *stat);
BOOL ReadFile(HANDLE h, void *buffer, DWORD toRead, DWORD *read, void *overlapped);
BOOL WriteFile(HANDLE h, const void *buffer, DWORD toWrite, DWORD *written, void *overlapped);
