#pragma once
// Kovo stream: text and byte readers and writers.

#include "kovo/kovo_array.h"
#include "kovo/stream/text_writer.h"
#include "kovo/stream/gbk_table.h"
#include "kovo/stream/locale_static_proc.h"
#include "kovo/stream/string_proc.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/byte_reader.h"
#include "kovo/stream/byte_writer.h"
#include "kovo/stream/text_reader.h"
#include "kovo/stream/number_parse.h"
#include "kovo/stream/regular_reader.h"
