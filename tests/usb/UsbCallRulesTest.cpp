// The checks of the Setup API's list calls and of transfers on USB, with one
// mouse on the fake bus.
#include "tests/CallRules.h"
#include "tests/usb/UsbTestSupport.h"

namespace {

class UsbRule : public ::testing::TestWithParam<callrules::Rule> {};

TEST_P(UsbRule, RefusesTheCallWithItsError)
{
    FakeUsbBus bus;
    bus.Add({});
    callrules::Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(, UsbRule, ::testing::ValuesIn(callrules::Rules()), callrules::RuleName);

}  // namespace
