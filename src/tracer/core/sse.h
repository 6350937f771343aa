#pragma once
// Whether the tracer's hot loops use SSE2 lanes. SSE2 is part of every x86-64; other targets (or
// a build given QUORVANE_WIDE_SSE=0) take the plain double arithmetic, which gives the same
// answers.

#ifndef QUORVANE_WIDE_SSE
#if defined(__SSE2__) || defined(_M_X64)
#define QUORVANE_WIDE_SSE 1
#else
#define QUORVANE_WIDE_SSE 0
#endif
#endif
#if QUORVANE_WIDE_SSE
#include <emmintrin.h>
#endif
