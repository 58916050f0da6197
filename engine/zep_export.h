#pragma once
// Export control of the engine library: exported from zep.dll, imported by the programs.
#if defined(_WIN32) && defined(ZEP_DLL_IMPORT)
#define ZEP_API __declspec(dllimport)
#elif defined(_WIN32)
#define ZEP_API __declspec(dllexport)
#else
#define ZEP_API
#endif
