#include "device/UsbDevice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FakeDeviceSystem.h"

namespace quorbel {
namespace {

using testing::FakeDeviceSystem;

struct TagSlot final : StatusTagSlot {
  std::string Tag = "left over";
  void SetStatusLineTag(const std::string& text) override { Tag = text; }
};

struct DeviceFixture : ::testing::Test {
  FakeDeviceSystem System;
  TagSlot Status;
  UsbDevice Device{System, Status};
};

using ReadRegistryText = DeviceFixture;

TEST_F(ReadRegistryText, FoundValueComesBackAsTheWhole255CharacterBuffer) {
  System.Value = FakeDeviceSystem::TextValue("\\\\.\\X");
  const std::string text =
      Device.ReadRegistryText(RegistryRoot::LocalMachine, "Key\\", "DeviceName", "d");
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 6), std::string("\\\\.\\X\0", 6));
  EXPECT_EQ(text.substr(6), std::string(249, ' '));
  EXPECT_EQ(System.LastAccess, kKeyQueryValue);
  EXPECT_EQ(System.OpenKeys, 0) << "the key is closed again";
}

TEST_F(ReadRegistryText, DefaultWhenTheValueCannotBeRead) {
  const struct {
    const char* name;
    bool keyExists;
    std::optional<FakeDeviceSystem::RegistryValue> value;
    bool found;
  } cases[] = {
      {"missing key", false, FakeDeviceSystem::TextValue("x"), false},
      {"missing value", true, std::nullopt, false},
      {"empty value", true, FakeDeviceSystem::TextValue(""), true},
      {"254 characters fit with their NUL", true,
       FakeDeviceSystem::TextValue(std::string(254, 'a')), true},
      {"255 characters do not fit", true, FakeDeviceSystem::TextValue(std::string(255, 'a')),
       false},
      {"a number value", true, FakeDeviceSystem::RegistryValue{std::string("\x05\0\0\0", 4), 4},
       true},
  };
  for (const auto& c : cases) {
    System.KeyExists = c.keyExists;
    System.Value = c.value;
    const std::string text =
        Device.ReadRegistryText(RegistryRoot::LocalMachine, "Key\\", "V", "default");
    EXPECT_EQ(text == "default", !c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(text.size(), 255u) << c.name;
    }
    EXPECT_EQ(System.OpenKeys, 0) << c.name;
  }
}

using OpenDevice = DeviceFixture;

TEST_F(OpenDevice, OpensThePathFromTheDriversRegistryValue) {
  System.SetBoardValue();
  EXPECT_TRUE(Device.OpenDevice());
  EXPECT_EQ(Status.Tag, "") << "success clears the tag left by an earlier call";
  EXPECT_TRUE(IsUsableHandle(Device.DeviceHandle()));
  EXPECT_EQ(System.LastRoot, RegistryRoot::LocalMachine);
  EXPECT_EQ(System.LastSubKey, "System\\CurrentControlSet\\Services\\Quorbel\\UsbIo\\Parameters\\");
  EXPECT_EQ(System.LastValueName, "DeviceName");
  ASSERT_EQ(System.OpenedPaths.size(), 1u);
  EXPECT_EQ(System.OpenedPaths[0], "\\\\.\\QuorbelUsbIo0") << "the path ends at its NUL";
  EXPECT_EQ(System.LastAccess, 0xC0000000u);
  EXPECT_EQ(System.LastShare, 3u);
  EXPECT_EQ(System.LastDisposition, 3u);
  EXPECT_EQ(System.LastFlags, 0u);
  Device.CloseDevice();
}

TEST_F(OpenDevice, ReportsTroubleThroughTheTag) {
  const struct {
    const char* name;
    std::optional<FakeDeviceSystem::RegistryValue> value;
    bool boardPresent;
    bool result;
    bool handleUsable;
  } cases[] = {
      {"no value", std::nullopt, true, false, false},
      {"empty value", FakeDeviceSystem::TextValue(""), true, true, false},
      {"path that does not exist", FakeDeviceSystem::TextValue("\\\\.\\Nowhere"), true, true,
       false},
      {"board unplugged", FakeDeviceSystem::TextValue("\\\\.\\QuorbelUsbIo0"), false, true, false},
      {"value too long", FakeDeviceSystem::TextValue(std::string(300, 'x')), true, false, false},
  };
  for (const auto& c : cases) {
    System.Value = c.value;
    System.BoardPresent = c.boardPresent;
    Status.Tag = "left over";
    EXPECT_EQ(Device.OpenDevice(), c.result) << c.name;
    EXPECT_EQ(Status.Tag, kNoControllerText) << c.name;
    EXPECT_EQ(IsUsableHandle(Device.DeviceHandle()), c.handleUsable) << c.name;
    Device.CloseDevice();
    EXPECT_EQ(System.OpenHandles, 0) << c.name;
  }
}

TEST_F(OpenDevice, SuccessAfterAFailureClearsTheTag) {
  System.BoardPresent = false;
  System.SetBoardValue();
  Device.OpenDevice();
  Device.CloseDevice();
  ASSERT_EQ(Status.Tag, kNoControllerText);
  System.BoardPresent = true;
  EXPECT_TRUE(Device.OpenDevice());
  EXPECT_EQ(Status.Tag, "");
  Device.CloseDevice();
}

TEST_F(OpenDevice, UnexpectedFailureGivesTheNumberedMessage) {
  System.SetBoardValue();
  System.OpenFailure = SystemFailure{53, "File not found"};
  EXPECT_FALSE(Device.OpenDevice());
  EXPECT_EQ(Status.Tag, "OpenDevice() ERROR # 53 : File not found");
}

// A second open while a handle is held closes the held one first, whatever the second one finds.
TEST_F(OpenDevice, ClosesAHandleItStillHoldsBeforeItOpensAnother) {
  const struct {
    const char* name;
    bool valuePresent;
    bool boardPresent;
    std::optional<SystemFailure> openFailure;
    int handlesAfterwards;
  } cases[] = {
      {"the board opens again", true, true, std::nullopt, 1},
      {"board unplugged", true, false, std::nullopt, 0},
      {"no value", false, true, std::nullopt, 0},
      {"the open fails unexpectedly", true, true, SystemFailure{53, "File not found"}, 0},
  };
  for (const auto& c : cases) {
    FakeDeviceSystem system;
    TagSlot status;
    UsbDevice device(system, status);
    system.SetBoardValue();
    ASSERT_TRUE(device.OpenDevice()) << c.name;
    ASSERT_EQ(system.OpenHandles, 1) << c.name;

    if (!c.valuePresent) system.Value.reset();
    system.BoardPresent = c.boardPresent;
    system.OpenFailure = c.openFailure;
    device.OpenDevice();
    EXPECT_EQ(system.OpenHandles, c.handlesAfterwards) << c.name;
    EXPECT_EQ(system.Closes, 1) << c.name << ": the first handle is closed";
    EXPECT_EQ(IsUsableHandle(device.DeviceHandle()), c.handlesAfterwards == 1) << c.name;

    device.CloseDevice();
    EXPECT_EQ(system.OpenHandles, 0) << c.name << ": no handle left behind";
    EXPECT_EQ(system.FailedCloses, 0) << c.name;
  }
}

TEST_F(OpenDevice, ASessionInsideAnotherLeavesNoHandleBehind) {
  System.SetBoardValue();
  {
    DeviceSession outer(Device);
    ASSERT_TRUE(outer.Opened());
    {
      DeviceSession inner(Device);
      EXPECT_TRUE(inner.Opened());
      EXPECT_EQ(System.OpenHandles, 1);
    }
    EXPECT_EQ(System.OpenHandles, 0);
    DevicePacket packet{};
    EXPECT_EQ(Device.SendPacket(packet).Bytes, (std::array<std::uint8_t, 8>{}))
        << "the outer session's handle went with the inner one";
  }
  EXPECT_EQ(System.OpenHandles, 0);
  EXPECT_EQ(System.Opens, 2);
  EXPECT_EQ(System.Closes, 2);
  EXPECT_EQ(System.FailedCloses, 0);
}

TEST(OpenDeviceErrorText, BlankStandsInForThePlusSign) {
  EXPECT_EQ(OpenDeviceErrorText(53, "File not found"), "OpenDevice() ERROR # 53 : File not found");
  EXPECT_EQ(OpenDeviceErrorText(0, "x"), "OpenDevice() ERROR # 0 : x");
  EXPECT_EQ(OpenDeviceErrorText(-5, "x"), "OpenDevice() ERROR #-5 : x");
}

using SendPacket = DeviceFixture;

TEST_F(SendPacket, WithoutAUsableHandleNothingIsSentAndTheStampsStay) {
  DevicePacket packet{1, 2, kCommandReadSerial, kSubCommandPanel, 0, 0, 0};
  const DeviceReply reply = Device.SendPacket(packet);  // never opened
  EXPECT_EQ(reply.Bytes, (std::array<std::uint8_t, 8>{}));
  EXPECT_EQ(packet.Stamp0, 1);
  EXPECT_EQ(packet.Stamp1, 2);

  System.Value = FakeDeviceSystem::TextValue("\\\\.\\Nowhere");
  Device.OpenDevice();  // invalid-handle value
  EXPECT_EQ(Device.SendPacket(packet).Bytes, (std::array<std::uint8_t, 8>{}));
  EXPECT_EQ(packet.Stamp0, 1);
  EXPECT_TRUE(System.Sent.empty());
  Device.CloseDevice();
}

TEST_F(SendPacket, StampsTheCallersRecordAndTransfersEightBytesEachWay) {
  System.SetBoardValue();
  System.Reply = {1, 2, 3, 4, 5, 6, 7, 8};
  Device.OpenDevice();
  DevicePacket packet{0, 0, kCommandReadSerial, kSubCommandPanel, 0, 0, 0};
  const DeviceReply reply = Device.SendPacket(packet);
  EXPECT_EQ(packet.Stamp0, 8);
  EXPECT_EQ(packet.Stamp1, 18);
  EXPECT_EQ(reply.Bytes, System.Reply);
  EXPECT_EQ(System.LastControlCode, 0x222028u);
  EXPECT_EQ(System.SentSizes, std::vector<std::uint32_t>{8});
  EXPECT_EQ(System.LastOutBytes, 8u);
  EXPECT_EQ(testing::SentHex(System), std::vector<std::string>{"08 12 0B 0A 00 00 00 00"});
  Device.CloseDevice();
}

TEST_F(SendPacket, FailedOrShortAnswersLeaveZeroes) {
  System.SetBoardValue();
  System.Reply = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Device.OpenDevice();
  DevicePacket packet{0, 0, kCommandReadSerial, kSubCommandPanel, 0, 0, 0};

  System.TransferResult = FakeDeviceSystem::Transfer::Fail;
  EXPECT_EQ(Device.SendPacket(packet).Bytes, (std::array<std::uint8_t, 8>{}));

  System.TransferResult = FakeDeviceSystem::Transfer::Answer;
  System.ReplyBytes = 3;
  EXPECT_EQ(Device.SendPacket(packet).Bytes,
            (std::array<std::uint8_t, 8>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
  Device.CloseDevice();
}

TEST_F(SendPacket, ARecordClaimingFurtherBytesIsNotSent) {
  System.SetBoardValue();
  Device.OpenDevice();
  DevicePacket packet{0, 0, kCommandWriteDac, kSubCommandPanel, 0, 0, 100};
  EXPECT_EQ(Device.SendPacket(packet).Bytes, (std::array<std::uint8_t, 8>{}));
  EXPECT_TRUE(System.Sent.empty());
  Device.CloseDevice();
}

TEST_F(SendPacket, TellsWhetherTheLastTransferWentThrough) {
  System.SetBoardValue();
  DevicePacket packet{0, 0, kCommandReadSerial, kSubCommandPanel, 0, 0, 0};
  DevicePacket tooLong{0, 0, kCommandWriteDac, kSubCommandPanel, 0, 0, 100};
  const struct {
    const char* name;
    bool opened;
    bool boardPresent;
    FakeDeviceSystem::Transfer result;
    std::uint32_t replyBytes;
    DevicePacket* sent;
    bool wentThrough;
  } cases[] = {
      {"never opened", false, true, FakeDeviceSystem::Transfer::Answer, 8, &packet, false},
      {"the open failed", true, false, FakeDeviceSystem::Transfer::Answer, 8, &packet, false},
      {"the driver failed it", true, true, FakeDeviceSystem::Transfer::Fail, 8, &packet, false},
      {"a record claiming further bytes", true, true, FakeDeviceSystem::Transfer::Answer, 8,
       &tooLong, false},
      // the driver reports success, however little it answered
      {"a short answer", true, true, FakeDeviceSystem::Transfer::Answer, 2, &packet, true},
      {"a full answer", true, true, FakeDeviceSystem::Transfer::Answer, 8, &packet, true},
  };
  EXPECT_FALSE(Device.LastTransferWentThrough()) << "before any transfer";
  for (const auto& c : cases) {
    // Each case follows a transfer that went through, so a stale answer would show.
    System.BoardPresent = true;
    System.TransferResult = FakeDeviceSystem::Transfer::Answer;
    System.ReplyBytes = 8;
    Device.OpenDevice();
    Device.SendPacket(packet);
    ASSERT_TRUE(Device.LastTransferWentThrough()) << c.name;
    Device.CloseDevice();

    System.BoardPresent = c.boardPresent;
    System.TransferResult = c.result;
    System.ReplyBytes = c.replyBytes;
    if (c.opened) Device.OpenDevice();
    Device.SendPacket(*c.sent);
    EXPECT_EQ(Device.LastTransferWentThrough(), c.wentThrough) << c.name;
    Device.CloseDevice();
  }
}

using CloseDevice = DeviceFixture;

TEST_F(CloseDevice, ForgetsTheHandleWhateverTheCloseSays) {
  System.SetBoardValue();
  Device.OpenDevice();
  EXPECT_TRUE(Device.CloseDevice());
  EXPECT_EQ(Device.DeviceHandle(), nullptr);
  EXPECT_EQ(System.OpenHandles, 0);
  EXPECT_FALSE(Device.CloseDevice()) << "nothing left to close";
  EXPECT_EQ(Device.DeviceHandle(), nullptr);

  System.BoardPresent = false;
  Device.OpenDevice();
  EXPECT_FALSE(Device.CloseDevice());
  EXPECT_EQ(Device.DeviceHandle(), nullptr);
}

TEST(UsbDeviceLifetime, AHandleLeftOpenIsClosedWithTheModule) {
  FakeDeviceSystem system;
  system.SetBoardValue();
  TagSlot status;
  {
    UsbDevice device(system, status);
    device.OpenDevice();
    ASSERT_EQ(system.OpenHandles, 1);
  }
  EXPECT_EQ(system.OpenHandles, 0);
}

}  // namespace
}  // namespace quorbel
