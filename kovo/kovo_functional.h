#pragma once
// Kovo functional: the SyntaxTree engine, the dependency graph of a process.

#include "kovo/kovo_basic.h"
#include "kovo/functional/syntax_tree.h"
