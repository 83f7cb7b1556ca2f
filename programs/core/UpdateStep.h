// The steps of an update (docs/update-procedure.md) and what each one means
// to the mouse: one table, so that the front ends keep no lists of their own.
#pragma once

enum class UpdateStep {
    Connect,
    ReadVersion,
    QueryWriteable,
    Initialise,
    InitWrite,
    WriteChunk,
    ReadChunkAck,
    Update,
    ReadUpdateAck,
    ReadNewVersion,
    CheckNewVersion,
};

// What a step reads from the mouse, which is what a silent mouse costs it.
enum class StepRead {
    Nothing,          // a write only, or no transfer at all
    Acknowledgement,  // one read of a 12-byte acknowledgement
    Reply,            // a command block, then its reply collected over several reads
};

// What the mouse holds, and needs, once an update ends at a step. After the
// write initialisation it takes every write as image data until the
// announced size has arrived, and so answers no query: only unplugging it
// and plugging it in again in update mode ends that.
enum class MouseAfter {
    Untouched,         // nothing but an initialisation reached it: it keeps its firmware and answers
    Unanswered,        // it did not take or answer a query before anything was written: an
                       // update stopped while writing may have left it taking data
    TakingData,        // it may still take every write as image data: it keeps its old firmware
                       // but answers nothing until it is plugged in again
    NotCommitted,      // every byte arrived, no commit was asked for: it keeps its old firmware and answers
    MayHaveCommitted,  // told to commit, but the proof was not read back
    KeptItsFirmware,   // it reports another version than the image's: it did not take the image
};

// What a person is told the update is doing while a step runs.
enum class UpdatePhase {
    Preparing,  // up to the write initialisation: nothing of the image has gone yet
    Writing,    // the image's chunks and their acknowledgements
    Checking,   // the commit and its proof
};

struct StepFacts {
    const char* key;   // "write-chunk", for machines
    int number;        // its number in docs/update-procedure.md
    StepRead reads;
    UpdatePhase phase;
    // Where a stop asked for is honoured: before the step begins, so that
    // nothing of it reaches the mouse. A stop asked for during a step that is
    // not one waits for the next that is.
    bool stopPoint;
    // Begun only once the update command is on its way: no stop point
    // follows, and the procedure goes on to its proof.
    bool committing;
    MouseAfter ifStoppedBefore;  // at a stop point, a stop asked for before the step began
    MouseAfter ifFailed;
};

// The numbers run from 1 to this.
constexpr int kStepNumbers = 8;

const StepFacts& FactsOf(UpdateStep step);
