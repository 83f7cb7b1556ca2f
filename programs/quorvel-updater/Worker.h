// The one thread that calls the library's exports: the library keeps one
// module-wide state and is not made for calls from several threads, and the
// window must never wait for the mouse.
#pragma once

#include <functional>

bool StartWorker();
// Jobs run one after the other, in the order posted.
void PostJob(std::function<void()> job);
// Lets the job in progress end, then ends the thread.
void StopWorker();
