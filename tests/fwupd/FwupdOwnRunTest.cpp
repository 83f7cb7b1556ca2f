// fwupd's programs see udev's records of the fake devices and nothing else
// of the machine's /run.
#include <gtest/gtest.h>

#include "tests/fwupd/FwupdOnFakeMouse.h"

TEST(FwupdOwnRun, HoldsOnlyTheUdevRecordsOfTheFakeDevices)
{
    FwupdOnFakeMouse fake("1.05");
    const FwupdRun run = fake.Run({"sh", "-c", "cd /run && find . | sort && cat udev/data/+usb:1-1"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              ".\n./udev\n./udev/data\n./udev/data/+usb:1-1\n./udev/data/+usb:usb1\n"
              "E:ID_VENDOR_ID=1209\nE:ID_MODEL_ID=0001\nE:ID_BUS=usb\n");
}
