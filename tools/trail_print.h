/*
 * The trail of --explain as a person reads it, or as JSON lines (docs/checker.md shows both):
 * the module's calls in their order, the answer, and what decided each question.
 */
#pragma once

#include <windows.h>

#include "call_trail.h"
#include "ostrellapi.h"

/* The trail of the module at `path` (in the ANSI code page), then its answer. */
void PrintTrail(const char* path, const Trail* trail, CompatibilityFlags flags, int result);
void PrintTrailJson(const char* path, const Trail* trail, CompatibilityFlags flags, int result);
