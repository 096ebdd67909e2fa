#pragma once
// The one process-wide pointer slot that every module of a host process
// shares: the stand-in for the host's runtime library, whose one export this is.

// Compares the slot with *expect and, when equal, stores *desire in it.
// Returns the slot's value after the operation.
extern "C" __attribute__ ((visibility ("default"))) void *native_unique_compare_exchange (void *const *expect,
                                                                                         void *const *desire);
