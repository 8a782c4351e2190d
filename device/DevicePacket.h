// The two 8-byte records exchanged with the USB I/O board, and the command codes the panel uses.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorbel {

// One command record as handed to the driver: packed, no gaps, little-endian fields.
struct DevicePacket {
  std::uint8_t Stamp0 = 0;  // written by SendPacket just before every transfer
  std::uint8_t Stamp1 = 0;  // written by SendPacket just before every transfer
  std::uint8_t Command = 0;
  std::uint8_t SubCommand = 0;
  std::uint8_t DataLow = 0;
  std::uint8_t DataHigh = 0;
  std::int16_t ExtraLength = 0;  // bytes that would follow the header; always 0 here
};

// One answer record exactly as the driver returns it; all zero when nothing was received.
struct DeviceReply {
  std::array<std::uint8_t, 8> Bytes{};
};

static_assert(sizeof(DevicePacket) == 8, "a command record is exactly 8 bytes");
static_assert(offsetof(DevicePacket, Stamp0) == 0 && offsetof(DevicePacket, Stamp1) == 1 &&
                  offsetof(DevicePacket, Command) == 2 && offsetof(DevicePacket, SubCommand) == 3 &&
                  offsetof(DevicePacket, DataLow) == 4 && offsetof(DevicePacket, DataHigh) == 5 &&
                  offsetof(DevicePacket, ExtraLength) == 6,
              "command record fields sit at their fixed byte offsets");
static_assert(std::endian::native == std::endian::little,
              "ExtraLength goes to the driver little-endian, as it lies in memory");
static_assert(sizeof(DeviceReply) == 8, "an answer record is exactly 8 bytes");

inline constexpr std::uint8_t kStamp0 = 8;
inline constexpr std::uint8_t kStamp1 = 18;

inline constexpr std::uint8_t kCommandWriteDac = 10;
inline constexpr std::uint8_t kCommandReadSerial = 11;
inline constexpr std::uint8_t kSubCommandPanel = 10;

// Bit 3 of DataHigh in a DAC write; it goes high, low, high across the three packets of one update.
inline constexpr std::uint8_t kDacPulseBit = 8;

// CTL_CODE(FILE_DEVICE_UNKNOWN 0x22, function 0x80A, METHOD_BUFFERED, FILE_ANY_ACCESS).
inline constexpr std::uint32_t IOCTL_SEND_PACKET = 0x222028;
static_assert(IOCTL_SEND_PACKET == ((0x22u << 16) | (0u << 14) | (0x80Au << 2) | 0u));

inline constexpr std::size_t kPacketHeaderBytes = sizeof(DevicePacket);
inline constexpr std::size_t kReplyBytes = sizeof(DeviceReply);

// The packet as the bytes that go down to the driver, in order.
inline std::array<std::uint8_t, 8> PacketBytes(const DevicePacket& packet) {
  const auto extra = static_cast<std::uint16_t>(packet.ExtraLength);
  return {packet.Stamp0,
          packet.Stamp1,
          packet.Command,
          packet.SubCommand,
          packet.DataLow,
          packet.DataHigh,
          static_cast<std::uint8_t>(extra & 0xFF),
          static_cast<std::uint8_t>(extra >> 8)};
}

// The serial number in an answer to kCommandReadSerial: bytes 0-3, least significant first.
inline constexpr std::uint32_t DecodeSerialNumber(const DeviceReply& reply) {
  return static_cast<std::uint32_t>(reply.Bytes[0]) |
         static_cast<std::uint32_t>(reply.Bytes[1]) << 8 |
         static_cast<std::uint32_t>(reply.Bytes[2]) << 16 |
         static_cast<std::uint32_t>(reply.Bytes[3]) << 24;
}

}  // namespace quorbel
