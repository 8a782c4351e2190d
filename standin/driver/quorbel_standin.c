/*
 * quorbel_standin.sys: a kernel driver that stands in for the USB I/O board.
 *
 * Two devices:
 *   \Device\QuorbelUsbIo0 (\\.\QuorbelUsbIo0)   the board: answers 0x222028 like the hardware and
 *                                               records every 8-byte packet it is sent;
 *   \Device\QuorbelStandinControl               the tools' side: read the log, set the serial,
 *                                               pull the plug, make transfers fail or come up
 * short. The control device never goes away while the driver runs, so unplugging the board cannot
 * cut the tools off. Every request is completed at once; nothing is ever left pending.
 */
#include <ntddk.h>

#include "quorbel_standin.h"

/* "QQsb" as it reads in a pool dump. */
#define QSB_POOL_TAG 0x62735151u

/* NTSTATUS values used below; some older DDK headers lack them. */
#ifndef STATUS_DEVICE_NOT_CONNECTED
#define STATUS_DEVICE_NOT_CONNECTED ((NTSTATUS)0xC000009DL)
#endif
#ifndef STATUS_IO_DEVICE_ERROR
#define STATUS_IO_DEVICE_ERROR ((NTSTATUS)0xC0000185L)
#endif

enum device_kind { DEVICE_KIND_BOARD = 1, DEVICE_KIND_CONTROL = 2 };

typedef struct device_extension {
  ULONG kind;
} device_extension;

/* Everything the devices share. Fields below `lock` are read and written only while holding it. */
typedef struct standin_state {
  PDEVICE_OBJECT board;
  PDEVICE_OBJECT control;
  BOOLEAN control_link;
  KMUTEX plug_mutex; /* orders plug/unplug, which create and delete the board's DOS name */
  BOOLEAN board_link;

  KSPIN_LOCK lock;
  BOOLEAN plugged;
  ULONG plug_generation; /* counts unplugs; a handle keeps the count it was opened under */
  BOOLEAN fail;
  ULONG short_len;
  ULONG delay_ms;     /* each transfer on the plugged board takes this long */
  ULONG unplug_after; /* transfers still answered before the board unplugs itself; 0 = none */
  ULONG serial;
  LONG open_handles;
  ULONG64 opens;
  ULONG64 refused;
  ULONG64 packets;    /* recorded since the last clear; entry seq = index in this count */
  qsb_log_entry* log; /* QSB_LOG_CAPACITY entries; entry for seq s sits at s % capacity */
} standin_state;

static standin_state g_state;

static void copy_bytes(void* to, const void* from, SIZE_T n) {
  volatile UCHAR* t = (volatile UCHAR*)to;
  const UCHAR* f = (const UCHAR*)from;
  for (SIZE_T i = 0; i < n; ++i) t[i] = f[i];
}

static void zero_bytes(void* to, SIZE_T n) {
  volatile UCHAR* t = (volatile UCHAR*)to;
  for (SIZE_T i = 0; i < n; ++i) t[i] = 0;
}

static ULONG64 now_us(void) {
  LARGE_INTEGER freq;
  LARGE_INTEGER count = KeQueryPerformanceCounter(&freq);
  ULONG64 c = (ULONG64)count.QuadPart;
  ULONG64 f = (ULONG64)freq.QuadPart;
  if (f == 0) return 0;
  return (c / f) * 1000000u + (c % f) * 1000000u / f;
}

static NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* Caller holds g_state.lock. */
static void record_packet(const UCHAR bytes[8], UCHAR outcome, UCHAR returned, ULONG64 time_us) {
  qsb_log_entry* e = &g_state.log[g_state.packets % QSB_LOG_CAPACITY];
  e->seq = g_state.packets;
  e->time_us = time_us;
  copy_bytes(e->bytes, bytes, 8);
  e->outcome = outcome;
  e->returned = returned;
  zero_bytes(e->reserved, sizeof e->reserved);
  ++g_state.packets;
}

/* ---- the board -------------------------------------------------------------------------- */

/* A handle opened before the last unplug belongs to a board that is gone: it stays dead. */
static ULONG handle_generation(PIO_STACK_LOCATION sp) {
  return sp->FileObject ? (ULONG)(ULONG_PTR)sp->FileObject->FsContext : 0;
}

static NTSTATUS set_plugged(BOOLEAN plug);

/* A slow board: the transfer completes only after the delay, as the caller waits for it. */
static void take_time(ULONG delay_ms) {
  if (delay_ms == 0) return;
  LARGE_INTEGER interval;
  interval.QuadPart = -(LONGLONG)delay_ms * 10000; /* relative, in 100 ns */
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

static NTSTATUS board_send_packet(PIRP irp, PIO_STACK_LOCATION sp) {
  ULONG in_len = sp->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out_len = sp->Parameters.DeviceIoControl.OutputBufferLength;
  UCHAR* buffer = (UCHAR*)irp->AssociatedIrp.SystemBuffer;
  KIRQL irql;

  if (in_len != QSB_PACKET_BYTES || out_len < QSB_REPLY_BYTES || buffer == NULL) {
    KeAcquireSpinLock(&g_state.lock, &irql);
    ++g_state.refused;
    KeReleaseSpinLock(&g_state.lock, irql);
    return complete(
        irp, in_len != QSB_PACKET_BYTES ? STATUS_INVALID_PARAMETER : STATUS_BUFFER_TOO_SMALL, 0);
  }

  UCHAR packet[8];
  copy_bytes(packet, buffer, sizeof packet);
  ULONG64 stamp = now_us();

  UCHAR reply[8];
  zero_bytes(reply, sizeof reply);
  NTSTATUS status;
  ULONG returned = 0;
  ULONG delay_ms = 0;
  BOOLEAN pull_plug = FALSE;

  KeAcquireSpinLock(&g_state.lock, &irql);
  const BOOLEAN answering = g_state.plugged && handle_generation(sp) == g_state.plug_generation;
  if (answering) {
    /* Only a board that is there takes its time; one that is gone fails at once. */
    delay_ms = g_state.delay_ms;
    if (g_state.unplug_after > 0 && --g_state.unplug_after == 0) pull_plug = TRUE;
  }
  if (!answering) {
    status = STATUS_DEVICE_NOT_CONNECTED;
    record_packet(packet, QSB_OUTCOME_FAILED, 0, stamp);
  } else if (g_state.fail) {
    status = STATUS_IO_DEVICE_ERROR;
    record_packet(packet, QSB_OUTCOME_FAILED, 0, stamp);
  } else {
    if (packet[2] == QSB_COMMAND_READ_SERIAL) {
      ULONG s = g_state.serial;
      reply[0] = (UCHAR)(s & 0xFF);
      reply[1] = (UCHAR)((s >> 8) & 0xFF);
      reply[2] = (UCHAR)((s >> 16) & 0xFF);
      reply[3] = (UCHAR)((s >> 24) & 0xFF);
    }
    status = STATUS_SUCCESS;
    returned = g_state.short_len < QSB_REPLY_BYTES ? g_state.short_len : QSB_REPLY_BYTES;
    record_packet(packet, returned < QSB_REPLY_BYTES ? QSB_OUTCOME_SHORT : QSB_OUTCOME_OK,
                  (UCHAR)returned, stamp);
  }
  KeReleaseSpinLock(&g_state.lock, irql);

  take_time(delay_ms);
  /* The board is pulled after the last transfer it answers: the next one finds it gone. */
  if (pull_plug) set_plugged(FALSE);
  if (!NT_SUCCESS(status)) return complete(irp, status, 0);
  /* The system buffer holds max(in, out) bytes: at least 8 here. */
  copy_bytes(buffer, reply, sizeof reply);
  return complete(irp, status, returned);
}

static NTSTATUS board_device_control(PIRP irp, PIO_STACK_LOCATION sp) {
  if (sp->Parameters.DeviceIoControl.IoControlCode == QSB_IOCTL_SEND_PACKET)
    return board_send_packet(irp, sp);
  KIRQL irql;
  KeAcquireSpinLock(&g_state.lock, &irql);
  ++g_state.refused;
  KeReleaseSpinLock(&g_state.lock, irql);
  return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

/* ---- plug and unplug -------------------------------------------------------------------- */

static NTSTATUS set_plugged(BOOLEAN plug) {
  UNICODE_STRING dos_name, nt_name;
  RtlInitUnicodeString(&dos_name, QSB_BOARD_DOS_NAME);
  RtlInitUnicodeString(&nt_name, QSB_BOARD_NT_NAME);
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;

  KeWaitForSingleObject(&g_state.plug_mutex, Executive, KernelMode, FALSE, NULL);
  if (plug && !g_state.board_link) {
    status = IoCreateSymbolicLink(&dos_name, &nt_name);
    if (NT_SUCCESS(status)) g_state.board_link = TRUE;
  }
  if (!plug && g_state.board_link) {
    /* Transfers on handles still open fail from here on, before the name goes. */
    KeAcquireSpinLock(&g_state.lock, &irql);
    g_state.plugged = FALSE;
    ++g_state.plug_generation;
    KeReleaseSpinLock(&g_state.lock, irql);
    IoDeleteSymbolicLink(&dos_name);
    g_state.board_link = FALSE;
  }
  if (NT_SUCCESS(status)) {
    KeAcquireSpinLock(&g_state.lock, &irql);
    g_state.plugged = plug;
    g_state.unplug_after = 0; /* a plug or unplug of its own replaces a pull still to come */
    KeReleaseSpinLock(&g_state.lock, irql);
  }
  KeReleaseMutex(&g_state.plug_mutex, FALSE);
  return status;
}

/* ---- the control device ----------------------------------------------------------------- */

static NTSTATUS read_u32(PIRP irp, PIO_STACK_LOCATION sp, ULONG* value) {
  if (sp->Parameters.DeviceIoControl.InputBufferLength != sizeof(uint32_t) ||
      irp->AssociatedIrp.SystemBuffer == NULL)
    return STATUS_INVALID_PARAMETER;
  copy_bytes(value, irp->AssociatedIrp.SystemBuffer, sizeof(uint32_t));
  return STATUS_SUCCESS;
}

/* A setting of at most limit, stored under the lock. */
static NTSTATUS store_setting(PIRP irp, PIO_STACK_LOCATION sp, ULONG limit, ULONG* setting) {
  ULONG value;
  NTSTATUS status = read_u32(irp, sp, &value);
  if (NT_SUCCESS(status) && value > limit) status = STATUS_INVALID_PARAMETER;
  if (NT_SUCCESS(status)) {
    KIRQL irql;
    KeAcquireSpinLock(&g_state.lock, &irql);
    *setting = value;
    KeReleaseSpinLock(&g_state.lock, irql);
  }
  return status;
}

static NTSTATUS control_get_status(PIRP irp, PIO_STACK_LOCATION sp) {
  if (sp->Parameters.DeviceIoControl.OutputBufferLength < sizeof(qsb_status))
    return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  qsb_status s;
  zero_bytes(&s, sizeof s);
  KIRQL irql;
  KeAcquireSpinLock(&g_state.lock, &irql);
  s.version = QSB_STATUS_VERSION;
  s.plugged = g_state.plugged ? 1 : 0;
  s.fail = g_state.fail ? 1 : 0;
  s.short_len = g_state.short_len;
  s.serial = g_state.serial;
  s.open_handles = g_state.open_handles;
  s.log_capacity = QSB_LOG_CAPACITY;
  s.delay_ms = g_state.delay_ms;
  s.unplug_after = g_state.unplug_after;
  s.opens = g_state.opens;
  s.packets = g_state.packets;
  s.refused = g_state.refused;
  KeReleaseSpinLock(&g_state.lock, irql);
  copy_bytes(irp->AssociatedIrp.SystemBuffer, &s, sizeof s);
  return complete(irp, STATUS_SUCCESS, sizeof s);
}

static NTSTATUS control_read_log(PIRP irp, PIO_STACK_LOCATION sp) {
  ULONG in_len = sp->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out_len = sp->Parameters.DeviceIoControl.OutputBufferLength;
  UCHAR* buffer = (UCHAR*)irp->AssociatedIrp.SystemBuffer;
  if (in_len != sizeof(qsb_log_query) || buffer == NULL)
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  if (out_len < sizeof(qsb_log_header)) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);

  qsb_log_query query;
  copy_bytes(&query, buffer, sizeof query);
  ULONG room = (out_len - sizeof(qsb_log_header)) / sizeof(qsb_log_entry);

  qsb_log_header header;
  zero_bytes(&header, sizeof header);
  KIRQL irql;
  KeAcquireSpinLock(&g_state.lock, &irql);
  ULONG64 total = g_state.packets;
  ULONG64 oldest = total > QSB_LOG_CAPACITY ? total - QSB_LOG_CAPACITY : 0;
  ULONG64 first = query.first_seq < oldest ? oldest : query.first_seq;
  if (first > total) first = total;
  ULONG64 available = total - first;
  ULONG count = available < room ? (ULONG)available : room;
  for (ULONG i = 0; i < count; ++i) {
    copy_bytes(buffer + sizeof header + (SIZE_T)i * sizeof(qsb_log_entry),
               &g_state.log[(first + i) % QSB_LOG_CAPACITY], sizeof(qsb_log_entry));
  }
  KeReleaseSpinLock(&g_state.lock, irql);

  header.packets = total;
  header.first_seq = first;
  header.count = count;
  copy_bytes(buffer, &header, sizeof header);
  return complete(irp, STATUS_SUCCESS, sizeof header + (SIZE_T)count * sizeof(qsb_log_entry));
}

static NTSTATUS control_device_control(PIRP irp, PIO_STACK_LOCATION sp) {
  ULONG value = 0;
  NTSTATUS status;
  KIRQL irql;

  switch (sp->Parameters.DeviceIoControl.IoControlCode) {
    case QSB_IOCTL_GET_STATUS:
      return control_get_status(irp, sp);
    case QSB_IOCTL_READ_LOG:
      return control_read_log(irp, sp);
    case QSB_IOCTL_CLEAR_LOG:
      KeAcquireSpinLock(&g_state.lock, &irql);
      g_state.packets = 0;
      KeReleaseSpinLock(&g_state.lock, irql);
      return complete(irp, STATUS_SUCCESS, 0);
    case QSB_IOCTL_SET_SERIAL:
      return complete(irp, store_setting(irp, sp, MAXULONG, &g_state.serial), 0);
    case QSB_IOCTL_SET_PLUGGED:
      status = read_u32(irp, sp, &value);
      if (NT_SUCCESS(status) && value > 1) status = STATUS_INVALID_PARAMETER;
      if (NT_SUCCESS(status)) status = set_plugged(value == 1);
      return complete(irp, status, 0);
    case QSB_IOCTL_SET_FAIL:
      status = read_u32(irp, sp, &value);
      if (NT_SUCCESS(status) && value > 1) status = STATUS_INVALID_PARAMETER;
      if (NT_SUCCESS(status)) {
        KeAcquireSpinLock(&g_state.lock, &irql);
        g_state.fail = value == 1;
        KeReleaseSpinLock(&g_state.lock, irql);
      }
      return complete(irp, status, 0);
    case QSB_IOCTL_SET_SHORT:
      return complete(irp, store_setting(irp, sp, QSB_REPLY_BYTES, &g_state.short_len), 0);
    case QSB_IOCTL_SET_DELAY:
      return complete(irp, store_setting(irp, sp, QSB_MAX_DELAY_MS, &g_state.delay_ms), 0);
    case QSB_IOCTL_SET_UNPLUG_AFTER:
      status = read_u32(irp, sp, &value);
      if (NT_SUCCESS(status)) {
        KeAcquireSpinLock(&g_state.lock, &irql);
        g_state.unplug_after = g_state.plugged ? value : 0;
        KeReleaseSpinLock(&g_state.lock, irql);
      }
      return complete(irp, status, 0);
    default:
      return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

/* ---- dispatch ---------------------------------------------------------------------------- */

static ULONG kind_of(PDEVICE_OBJECT device) {
  return ((device_extension*)device->DeviceExtension)->kind;
}

static NTSTATUS NTAPI dispatch_create(PDEVICE_OBJECT device, PIRP irp) {
  if (kind_of(device) == DEVICE_KIND_BOARD) {
    PIO_STACK_LOCATION sp = IoGetCurrentIrpStackLocation(irp);
    KIRQL irql;
    KeAcquireSpinLock(&g_state.lock, &irql);
    ++g_state.open_handles;
    ++g_state.opens;
    if (sp->FileObject) sp->FileObject->FsContext = (PVOID)(ULONG_PTR)g_state.plug_generation;
    KeReleaseSpinLock(&g_state.lock, irql);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI dispatch_close(PDEVICE_OBJECT device, PIRP irp) {
  if (kind_of(device) == DEVICE_KIND_BOARD) {
    KIRQL irql;
    KeAcquireSpinLock(&g_state.lock, &irql);
    --g_state.open_handles;
    KeReleaseSpinLock(&g_state.lock, irql);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

/* Wine never sends IRP_MJ_CLEANUP; Windows would, before the close. Nothing to do there. */
static NTSTATUS NTAPI dispatch_cleanup(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI dispatch_device_control(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION sp = IoGetCurrentIrpStackLocation(irp);
  if (kind_of(device) == DEVICE_KIND_BOARD) return board_device_control(irp, sp);
  return control_device_control(irp, sp);
}

/* ---- load and unload --------------------------------------------------------------------- */

static NTSTATUS publish_device_path(void) {
  static const WCHAR* const levels[] = {L"" QSB_REG_SERVICE_KEY, L"" QSB_REG_USBIO_KEY,
                                        L"" QSB_REG_PARAMETERS_KEY};
  for (unsigned i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
    NTSTATUS status = RtlCreateRegistryKey(RTL_REGISTRY_SERVICES, (PWSTR)levels[i]);
    if (!NT_SUCCESS(status)) return status;
  }
  static const WCHAR path[] = QSB_BOARD_PATH_W;
  return RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, L"" QSB_REG_PARAMETERS_KEY,
                               L"" QSB_REG_VALUE_NAME, REG_SZ, (PVOID)path, sizeof path);
}

static NTSTATUS create_device(PDRIVER_OBJECT driver, PCWSTR nt_name, PCWSTR dos_name, ULONG kind,
                              PDEVICE_OBJECT* device, BOOLEAN* link) {
  UNICODE_STRING nt, dos;
  RtlInitUnicodeString(&nt, nt_name);
  RtlInitUnicodeString(&dos, dos_name);
  NTSTATUS status = IoCreateDevice(driver, sizeof(device_extension), &nt, FILE_DEVICE_UNKNOWN,
                                   FILE_DEVICE_SECURE_OPEN, FALSE, device);
  if (!NT_SUCCESS(status)) return status;
  ((device_extension*)(*device)->DeviceExtension)->kind = kind;
  (*device)->Flags |= DO_BUFFERED_IO;
  status = IoCreateSymbolicLink(&dos, &nt);
  if (!NT_SUCCESS(status)) return status;
  *link = TRUE;
  (*device)->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

/* Undoes whatever DriverEntry got done; also the unload routine. */
static void NTAPI driver_unload(PDRIVER_OBJECT driver) {
  (void)driver;
  UNICODE_STRING name;
  if (g_state.board_link) {
    RtlInitUnicodeString(&name, QSB_BOARD_DOS_NAME);
    IoDeleteSymbolicLink(&name);
    g_state.board_link = FALSE;
  }
  if (g_state.control_link) {
    RtlInitUnicodeString(&name, QSB_CONTROL_DOS_NAME);
    IoDeleteSymbolicLink(&name);
    g_state.control_link = FALSE;
  }
  if (g_state.board) IoDeleteDevice(g_state.board);
  g_state.board = NULL;
  if (g_state.control) IoDeleteDevice(g_state.control);
  g_state.control = NULL;
  if (g_state.log) ExFreePoolWithTag(g_state.log, QSB_POOL_TAG);
  g_state.log = NULL;
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  (void)registry_path;
  zero_bytes(&g_state, sizeof g_state);
  KeInitializeSpinLock(&g_state.lock);
  KeInitializeMutex(&g_state.plug_mutex, 0);
  g_state.serial = QSB_DEFAULT_SERIAL;
  g_state.short_len = QSB_REPLY_BYTES;

  driver->MajorFunction[IRP_MJ_CREATE] = dispatch_create;
  driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_close;
  driver->MajorFunction[IRP_MJ_CLEANUP] = dispatch_cleanup;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_device_control;
  driver->DriverUnload = driver_unload;

  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  g_state.log = (qsb_log_entry*)ExAllocatePoolWithTag(
      NonPagedPool, sizeof(qsb_log_entry) * QSB_LOG_CAPACITY, QSB_POOL_TAG);
  if (g_state.log != NULL)
    status = create_device(driver, QSB_CONTROL_NT_NAME, QSB_CONTROL_DOS_NAME, DEVICE_KIND_CONTROL,
                           &g_state.control, &g_state.control_link);
  if (NT_SUCCESS(status))
    status = create_device(driver, QSB_BOARD_NT_NAME, QSB_BOARD_DOS_NAME, DEVICE_KIND_BOARD,
                           &g_state.board, &g_state.board_link);
  if (NT_SUCCESS(status)) status = publish_device_path();
  if (!NT_SUCCESS(status)) {
    driver_unload(driver);
    return status;
  }
  g_state.plugged = TRUE;
  return STATUS_SUCCESS;
}
