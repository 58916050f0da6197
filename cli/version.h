#pragma once
// The program's version, shown in the banner and written into the version resource.
#define ZEPCLI_VERSION_MAJOR 1
#define ZEPCLI_VERSION_MINOR 4
#define ZEPCLI_VERSION_PATCH 8
#define ZEPCLI_VERSION_TEXT "1.4.8"
