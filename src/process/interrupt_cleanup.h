// Ending on SIGINT, SIGTERM or SIGHUP without leaving temporary files behind.
//
// The signals are blocked in every thread and taken by one thread that waits
// for them (sigwait), so the cleanup runs as ordinary code, never inside a
// signal handler: it takes the temporary-file registry's lock, removes every
// registered file, and ends the process by the same signal with its default
// action, so that the parent sees the signal (a shell reports 128 + its
// number). A signal that the process was started ignoring, as under nohup,
// stays ignored.
#pragma once

// Call first thing in main, before any other thread starts: threads inherit
// the blocked signals from the thread that starts them. A second call does
// nothing. Should no thread be available, the signals keep their default
// action.
void start_interrupt_cleanup();
