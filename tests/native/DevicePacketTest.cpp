#include "device/DevicePacket.h"

#include <gtest/gtest.h>

#include "tests/support/FakeDeviceSystem.h"

namespace quorbel {
namespace {

using testing::HexBytes;

DevicePacket Stamped(DevicePacket packet) {
  packet.Stamp0 = kStamp0;
  packet.Stamp1 = kStamp1;
  return packet;
}

TEST(DevicePacket, StampedRecordsAreTheBytesTheDriverReceives) {
  const struct {
    const char* name;
    DevicePacket packet;
    const char* bytes;
  } cases[] = {
      {"serial request",
       {0, 0, kCommandReadSerial, kSubCommandPanel, 0, 0, 0},
       "08 12 0B 0A 00 00 00 00"},
      {"767, pulse high",
       {0, 0, kCommandWriteDac, kSubCommandPanel, 0xFF, 2 + kDacPulseBit, 0},
       "08 12 0A 0A FF 0A 00 00"},
      {"767, pulse low",
       {0, 0, kCommandWriteDac, kSubCommandPanel, 0xFF, 2, 0},
       "08 12 0A 0A FF 02 00 00"},
      {"extra length little-endian", {0, 0, 1, 2, 3, 4, 0x0102}, "08 12 01 02 03 04 02 01"},
      {"negative extra length", {0, 0, 1, 2, 3, 4, -2}, "08 12 01 02 03 04 FE FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexBytes(PacketBytes(Stamped(c.packet))), c.bytes) << c.name;
  }
}

TEST(DevicePacket, RecordInMemoryIsTheWireLayout) {
  const DevicePacket packet = Stamped({0, 0, 10, 10, 0x34, 0x0C, 0x0201});
  std::array<std::uint8_t, 8> memory{};
  std::memcpy(memory.data(), &packet, sizeof packet);
  EXPECT_EQ(memory, PacketBytes(packet));
}

TEST(DevicePacket, SerialNumberIsLeastSignificantByteFirst) {
  const struct {
    std::array<std::uint8_t, 8> reply;
    std::uint32_t serial;
  } cases[] = {
      {{0x01, 0x02, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}, 513},
      {{0x00, 0x00, 0x01, 0x00}, 65536},
      {{0x00, 0x00, 0x00, 0x01}, 16777216},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u},
      {{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 0x12345678},
      {{}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSerialNumber(DeviceReply{c.reply}), c.serial) << HexBytes(c.reply);
  }
}

}  // namespace
}  // namespace quorbel
