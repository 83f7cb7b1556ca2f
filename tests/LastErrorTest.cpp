// The last-error message: its form, its lifetime, and a failed allocation.
#include <gtest/gtest.h>

#include "api/LastError.h"
#include "tests/TestSupport.h"

namespace {

const std::u16string kText31 = u"A device attached to the system is not functioning.\r\n";

// Asks twice, so that the first call is also shown not to create a message itself.
TEST(LastError, IsNullAtLoadAndUntilAFailureRecordsOne)
{
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
}

TEST(LastError, KeepsTheSystemTextWholeWithItsLineBreak)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    EXPECT_EQ(LastMessage(), Message(u"WritePipe", 31, kText31));
    // Compares addresses: asking again hands out the same text and does not build a new one.
    EXPECT_EQ(GetLastErrorMessage(), GetLastErrorMessage());
}

// The 32-bit code is printed as a signed number, so 0xFFFFFFFF comes out as -1. The text is still
// looked up under the full code.
TEST(LastError, PrintsACodeWithTheTopBitSetAsNegative)
{
    qvsim::SetErrorText(0xFFFFFFFF, u"All bits.\r\n");
    SetLastError(0xFFFFFFFF);
    RecordErrorMessage(TEXT("ReadPipe"));
    EXPECT_EQ(LastMessage(), u"ReadPipe failed with error -1: All bits.\r\n");
}

// With no system text for 4242, the message is still recorded and ends with the colon and its
// space.
TEST(LastError, EndsAfterTheColonForACodeWithoutText)
{
    SetLastError(4242);
    RecordErrorMessage(TEXT("ReadPipe"));
    EXPECT_EQ(LastMessage(), u"ReadPipe failed with error 4242: ");
}

TEST(LastError, UsesTheCodeOfTheCallingThreadAtTheStart)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    // The recording's own calls leave other codes behind; the next message
    // carries whatever the thread holds then, not the earlier code.
    SetLastError(996);
    RecordErrorMessage(TEXT("ReadPipe"));
    EXPECT_EQ(LastMessage(), Message(u"ReadPipe", 996, u"Overlapped I/O event is not in a signaled state.\r\n"));
}

TEST(LastError, EarlierPointersStayValidAndUnchanged)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* first = GetLastErrorMessage();
    // A copy of the characters, taken before the second recording. Comparing it with the first
    // pointer's text later shows that the memory was neither reused nor changed.
    const std::u16string firstText = Text(first);

    SetLastError(2);
    RecordErrorMessage(TEXT("ConnectToDevice"));
    const QUORVEL_WCHAR* second = GetLastErrorMessage();

    EXPECT_NE(first, second);
    EXPECT_EQ(Text(first), firstText);
    EXPECT_EQ(Text(second),
              Message(u"ConnectToDevice", 2, u"The system cannot find the file specified.\r\n"));
}

// Hosts tell a message their call recorded from an older one by its address
// (docs/windows.md): the same failure twice must give two.
TEST(LastError, TheSameFailureTwiceGivesTwoTexts)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* first = GetLastErrorMessage();
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));

    EXPECT_NE(GetLastErrorMessage(), first);
    EXPECT_EQ(Text(GetLastErrorMessage()), Text(first));
}

TEST(LastError, AFailedAllocationStoresNullAndKeepsEarlierTexts)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* earlier = GetLastErrorMessage();
    // Counted while the earlier message is alive, so an equal count after the failure means that
    // nothing was leaked and that the earlier message was not freed.
    const size_t blocks = qvsim::LiveLocalBlocks();

    qvsim::FailCall(qvsim::Api::LocalAlloc, ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(5);
    RecordErrorMessage(TEXT("ReadPipe"));

    // The failure replaces the current message with null, so a caller does not take the older
    // WritePipe text for the new error.
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
    EXPECT_EQ(Text(earlier), Message(u"WritePipe", 31, kText31));
    EXPECT_EQ(qvsim::LiveLocalBlocks(), blocks) << "the system text must be released";

    // The same recording works again once the failed allocation is past, so the failure leaves no
    // lasting state behind.
    SetLastError(5);
    RecordErrorMessage(TEXT("ReadPipe"));
    EXPECT_EQ(LastMessage(), Message(u"ReadPipe", 5, u"Access is denied.\r\n"));
}

// INT32_MIN has the longest decimal form of a 32-bit code, 11 characters. With the name of 200,
// the fixed words of 19 and 2, and the text of 300, the message is 532 units, or 533 with its
// terminator. The block must hold at least 540 units of two bytes each, 1080 bytes.
TEST(LastError, ALongNameWithALongTextIsNeverCut)
{
    const std::u16string name(200, u'n');
    const std::u16string text(300, u't');
    qvsim::SetErrorText(0x80000000, text);
    SetLastError(0x80000000);
    RecordErrorMessage(name.c_str());

    const QUORVEL_WCHAR* message = GetLastErrorMessage();
    EXPECT_GE(LocalSize(const_cast<QUORVEL_WCHAR*>(message)), 2u * 540u);
    EXPECT_EQ(Text(message), Message(name, INT32_MIN, text));
}

// Measured as a difference, since blocks from before may still be alive. One more block means that
// the message stays allocated and that the system text used to build it was released.
TEST(LastError, ReleasesTheSystemTextAndKeepsOnlyTheMessage)
{
    const size_t before = qvsim::LiveLocalBlocks();
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    EXPECT_EQ(qvsim::LiveLocalBlocks(), before + 1);
}

}  // namespace
