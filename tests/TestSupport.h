// Helpers shared by the tests of the library on the simulated system.
#pragma once

#include <string>

#include "api/ModuleState.h"
#include "include/quorvel.h"
#include "platform/posix/sim/Sim.h"

// Turns null into the visible text "<null>", because building a string from a null pointer is
// undefined. Tests can then compare "no message" like other results.
inline std::u16string Text(const QUORVEL_WCHAR* text)
{
    return text ? std::u16string(text) : std::u16string(u"<null>");
}

inline std::u16string LastMessage()
{
    return Text(GetLastErrorMessage());
}

// The message RecordErrorMessage builds for an operation and the text of its code.
inline std::u16string Message(const std::u16string& operation, int code, const std::u16string& text)
{
    std::u16string number;
    // The digits and sign are ASCII, so widening each char gives the same character in UTF-16.
    for (char c : std::to_string(code)) {
        number += static_cast<char16_t>(c);
    }
    return operation + u" failed with error " + number + u": " + text;
}

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Shifting puts the low byte first whatever the host's byte order: Block(2, 6, 0) gives 02 00 00
// 00 06 00 00 00 and four zero bytes.
inline qvsim::Bytes Block(uint32_t code, uint32_t param1, uint32_t param2)
{
    qvsim::Bytes bytes;
    for (uint32_t word : {code, param1, param2}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return bytes;
}

inline size_t CallsTo(const std::string& function)
{
    size_t n = 0;
    for (const qvsim::Call& call : qvsim::Journal()) {
        n += call.function == function;
    }
    return n;
}

inline uint64_t NowMs()
{
    return qvsim::NowMicroseconds() / 1000;
}

constexpr int kBlocking = 0;
constexpr int kOverlapped = 1;

inline const char* ModeName(int mode)
{
    return mode ? "Overlapped" : "Blocking";
}

// One simulated device, counted and connected in the mode under test.
class ConnectedDevice : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        device = qvsim::Attach();
        ASSERT_EQ(QueryNumberOfDevices(), 1);
        ASSERT_EQ(ConnectToTheDevice(GetParam()), 1);
        // Cleared last, so that CallsTo counts the calls of the test body and not those made while
        // connecting.
        qvsim::ClearJournal();
    }
    bool Overlapped() const { return GetParam() != kBlocking; }

    qvsim::DeviceId device = -1;
};

// The suite must take an int parameter. The empty first argument leaves the instantiation without
// a prefix, and ModeName supplies the suffix of each test name.
#define QV_BOTH_MODES(suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(kBlocking, kOverlapped),        \
                             [](const auto& info) { return ModeName(info.param); })
