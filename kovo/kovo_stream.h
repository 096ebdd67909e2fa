#pragma once
// Kovo stream: text and byte readers and writers.

#include "kovo/kovo_array.h"
#include "kovo/stream/text_writer.h"
