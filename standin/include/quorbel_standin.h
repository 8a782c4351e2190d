/*
 * What the stand-in board driver and its tools agree on: device names, the board's own control
 * code, and the control device's requests and records.
 *
 * Plain C with fixed-width fields so that the kernel driver (C, freestanding) and the user-mode
 * tools (C or C++) read one layout. Every request is METHOD_BUFFERED with FILE_ANY_ACCESS.
 */
#ifndef QUORBEL_STANDIN_H
#define QUORBEL_STANDIN_H

#include <stdint.h>

#define QSB_CTL_CODE(function) ((0x22u << 16) | (0u << 14) | ((uint32_t)(function) << 2) | 0u)

/* The board as the panel sees it. */
#define QSB_BOARD_NT_NAME L"\\Device\\QuorbelUsbIo0"
#define QSB_BOARD_DOS_NAME L"\\DosDevices\\QuorbelUsbIo0"
#define QSB_BOARD_PATH_W L"\\\\.\\QuorbelUsbIo0"
#define QSB_BOARD_PATH_A "\\\\.\\QuorbelUsbIo0"

/* Where the board's device path is published, under HKLM\System\CurrentControlSet\Services. */
#define QSB_REG_SERVICE_KEY "Quorbel"
#define QSB_REG_USBIO_KEY "Quorbel\\UsbIo"
#define QSB_REG_PARAMETERS_KEY "Quorbel\\UsbIo\\Parameters"
#define QSB_REG_VALUE_NAME "DeviceName"

/* The board's one request: 8 bytes in, 8 bytes out. Function 0x80A. */
#define QSB_IOCTL_SEND_PACKET 0x222028u
#define QSB_PACKET_BYTES 8u
#define QSB_REPLY_BYTES 8u
#define QSB_COMMAND_WRITE_DAC 10u
#define QSB_COMMAND_READ_SERIAL 11u
#define QSB_DEFAULT_SERIAL 305419896u /* 0x12345678 */

/* The control device: stays up while the board is unplugged. */
#define QSB_CONTROL_NT_NAME L"\\Device\\QuorbelStandinControl"
#define QSB_CONTROL_DOS_NAME L"\\DosDevices\\QuorbelStandinControl"
#define QSB_CONTROL_PATH_A "\\\\.\\QuorbelStandinControl"

/* Out: qsb_status. */
#define QSB_IOCTL_GET_STATUS QSB_CTL_CODE(0x900)
/* In: qsb_log_query. Out: qsb_log_header followed by up to as many entries as fit. */
#define QSB_IOCTL_READ_LOG QSB_CTL_CODE(0x901)
/* No buffers. Empties the log and sets the packet count back to 0. */
#define QSB_IOCTL_CLEAR_LOG QSB_CTL_CODE(0x902)
/* In: uint32_t serial number. */
#define QSB_IOCTL_SET_SERIAL QSB_CTL_CODE(0x903)
/* In: uint32_t, 0 = unplug, 1 = plug. */
#define QSB_IOCTL_SET_PLUGGED QSB_CTL_CODE(0x904)
/* In: uint32_t, 0 = transfers succeed, 1 = transfers fail. */
#define QSB_IOCTL_SET_FAIL QSB_CTL_CODE(0x905)
/* In: uint32_t reply length 0..8; 8 is a normal answer. */
#define QSB_IOCTL_SET_SHORT QSB_CTL_CODE(0x906)
/* In: uint32_t milliseconds each transfer on the plugged board takes, 0..QSB_MAX_DELAY_MS. */
#define QSB_IOCTL_SET_DELAY QSB_CTL_CODE(0x907)
/* In: uint32_t N: the board answers N more transfers, then pulls its own plug; 0 cancels. */
#define QSB_IOCTL_SET_UNPLUG_AFTER QSB_CTL_CODE(0x908)

#define QSB_MAX_DELAY_MS 10000u

#define QSB_STATUS_VERSION 2u
#define QSB_LOG_CAPACITY 4096u

typedef struct qsb_status {
  uint32_t version;     /* QSB_STATUS_VERSION */
  uint32_t plugged;     /* 1 while the board's DOS name exists */
  uint32_t fail;        /* 1 while transfers are completed with an error */
  uint32_t short_len;   /* bytes returned per answer, 8 = normal */
  uint32_t serial;      /* answered to command 11 */
  int32_t open_handles; /* board creates minus board closes */
  uint32_t log_capacity;
  uint32_t delay_ms;     /* each transfer on the plugged board takes this long */
  uint64_t opens;        /* board creates since the driver started */
  uint64_t packets;      /* 8-byte transfers recorded since the last clear */
  uint64_t refused;      /* board requests refused: wrong size or unknown code */
  uint32_t unplug_after; /* transfers the board still answers before it unplugs; 0 = none */
  uint32_t reserved;
} qsb_status;

enum qsb_outcome {
  QSB_OUTCOME_OK = 0,     /* success, 8 bytes answered */
  QSB_OUTCOME_FAILED = 1, /* completed with an error status (fail mode or unplugged) */
  QSB_OUTCOME_SHORT = 2   /* success with fewer than 8 bytes answered */
};

typedef struct qsb_log_entry {
  uint64_t seq;     /* 0 for the first packet after a clear */
  uint64_t time_us; /* KeQueryPerformanceCounter in microseconds */
  uint8_t bytes[8];
  uint8_t outcome;  /* enum qsb_outcome */
  uint8_t returned; /* bytes reported back to the caller */
  uint8_t reserved[6];
} qsb_log_entry;

typedef struct qsb_log_query {
  uint64_t first_seq; /* oldest packet wanted; older ones no longer held are skipped */
} qsb_log_query;

typedef struct qsb_log_header {
  uint64_t packets;   /* total recorded since the last clear */
  uint64_t first_seq; /* seq of the first entry that follows */
  uint32_t count;     /* entries that follow */
  uint32_t reserved;
} qsb_log_header;

#ifdef __cplusplus
static_assert(sizeof(qsb_status) == 64, "qsb_status layout");
static_assert(sizeof(qsb_log_entry) == 32, "qsb_log_entry layout");
static_assert(sizeof(qsb_log_header) == 24, "qsb_log_header layout");
#else
_Static_assert(sizeof(qsb_status) == 64, "qsb_status layout");
_Static_assert(sizeof(qsb_log_entry) == 32, "qsb_log_entry layout");
_Static_assert(sizeof(qsb_log_header) == 24, "qsb_log_header layout");
#endif

#endif /* QUORBEL_STANDIN_H */
