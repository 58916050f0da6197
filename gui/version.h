#pragma once
// The program's version, shown in the welcome caption and the about box and written into the
// version resource.
#define ZEPGUI_VERSION_MAJOR 1
#define ZEPGUI_VERSION_MINOR 4
#define ZEPGUI_VERSION_PATCH 8
#define ZEPGUI_VERSION_TEXT "1.4.8"
