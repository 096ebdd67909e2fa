#pragma once
// A module loaded beside the test program: it raises failures and uses the runtime's slot.

#define FIXTURE_EXPORT extern "C" __attribute__ ((visibility ("default")))

// Fails a check inside the module; the Kovo::Exception leaves the module.
FIXTURE_EXPORT void fixture_module_fail (long value);
// Offers desire to the process-wide slot when it is empty; returns what the slot holds.
FIXTURE_EXPORT void *fixture_module_offer (void *desire);
