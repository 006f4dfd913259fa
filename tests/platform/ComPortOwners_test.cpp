// Serial-port ownership: slots, clamping and the in-use message.
#include "platform/ComPortOwners.h"

#include <gtest/gtest.h>

#include "platform/Reporter.h"

namespace {

// Ports 1 to 10 each have one owner slot, and numbers outside that range fall on the nearest end,
// so COM12 and COM10 share a slot. The message still names the port number that was asked for.
TEST(ComPortOwners, SlotsAndMessages) {
  CComPortOwners owners;
  CSilentReporter rep;
  EXPECT_FALSE(owners.CheckComPortInUse(3, COM_PORT_VTR, &rep));
  EXPECT_EQ(rep.m_nMessages, 0);
  owners.SetComPortOwner(12, COM_PORT_VTR);  // clamped to port 10
  EXPECT_EQ(owners.GetComPortOwner(10), COM_PORT_VTR);
  EXPECT_TRUE(owners.CheckComPortInUse(12, COM_PORT_CAPTION_DEVICE, &rep));  // slot 9 is shared
  EXPECT_EQ(rep.m_strLastMessage,
            "The serial communications port (COM12) for the caption/subtitle device is currently\n"
            "in use by the VTR device\n\nSelect another COM port and try again.");
  owners.SetComPortOwner(0, COM_PORT_TIMECODE_READER);  // clamped to port 1
  // Both 0 and -4 clamp to port 1, so the owner set above is found; without a reporter the answer
  // still comes back.
  EXPECT_TRUE(owners.CheckComPortInUse(-4, COM_PORT_TIMECODE_READER, nullptr));
  owners.SetComPortOwner(1, COM_PORT_FREE);
  EXPECT_FALSE(owners.CheckComPortInUse(1, COM_PORT_VTR, &rep));
  EXPECT_STREQ(CComPortOwners::KindName(9), "");
}

}  // namespace
