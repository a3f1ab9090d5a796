#pragma once

// Each shared library exports its interface through its own macro; every
// other symbol stays hidden (the libraries build with hidden visibility).
#if defined(_WIN32)
#define VADREL_DETAIL_EXPORT __declspec(dllexport)
#define VADREL_DETAIL_IMPORT __declspec(dllimport)
#else
#define VADREL_DETAIL_EXPORT __attribute__((visibility("default")))
#define VADREL_DETAIL_IMPORT __attribute__((visibility("default")))
#endif

#if defined(VADREL_CALLBACK_BUILD)
#define VADREL_CALLBACK_API VADREL_DETAIL_EXPORT
#else
#define VADREL_CALLBACK_API VADREL_DETAIL_IMPORT
#endif

#if defined(VADREL_STATEENGINE_MODEL_BUILD)
#define VADREL_STATEENGINE_MODEL_API VADREL_DETAIL_EXPORT
#else
#define VADREL_STATEENGINE_MODEL_API VADREL_DETAIL_IMPORT
#endif

#if defined(VADREL_STATEENGINE_AGENTS_BUILD)
#define VADREL_STATEENGINE_AGENTS_API VADREL_DETAIL_EXPORT
#else
#define VADREL_STATEENGINE_AGENTS_API VADREL_DETAIL_IMPORT
#endif
