// What a failed or stopped step comes to for the person at the mouse: what
// to name as having gone wrong, what the mouse holds, and what to do, as
// identifiers that each front end says in its own words. Decided here once,
// so that no two front ends give different advice for the same failure.
#pragma once

#include "programs/core/FailureFacts.h"

enum class Advice {
    None,
    RunAgain,              // nothing is amiss: run the update again to write the image
    CheckMouse,            // check that it is plugged in and in update mode, run again
    Replug,                // unplug it, plug it in again in update mode, run again
    PlugInAgain,           // it went away: plug it in again in update mode, run again
    ReplugAndReadVersion,  // replug it and read its version; run again unless it is the image's
    UnplugOtherMice,       // leave only one mouse in update mode, run again
    CheckImage,            // run again; the same failure again means the image does not suit the mouse
};

struct FailureAdvice {
    // What the failure's sentence names: the transfer's reason where the
    // library's message gives one; None where the problem says more.
    TransferReason reason = TransferReason::None;
    Problem problem = Problem::None;
    // NoVersion from the version read back after the update, not the first read.
    bool readBack = false;
    MouseAfter mouse = MouseAfter::Untouched;
    Advice advice = Advice::None;
};

// What a front end knows of the mice besides the failure.
struct MiceSeen {
    // The update was begun on a mouse that a search of its own had found, so
    // a count that finds none means it went away.
    bool foundBefore = false;
    int after = -1;  // counted once the update ended; -1: not counted
};

FailureAdvice Decide(const StepFailure& failure, const FailureFacts& facts, MiceSeen mice = {});
