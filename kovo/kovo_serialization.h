#pragma once
// Kovo serialization: the JSON and XML document parsers and the JSON text layout.

#include "kovo/kovo_stream.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/text_repeater.h"
#include "kovo/serialization/xml_parser.h"
