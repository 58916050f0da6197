// Numbers of the dialog program's resources and controls, shared by the resource script and
// the code.
#pragma once

#define IDD_ABOUT 100
#define IDD_WELCOME 102
#define IDD_COLLECTION 129
#define IDD_SEND 130

#define IDI_PROGRAM 128
#define IDB_BANNER_FEW_COLOURS 136
#define IDB_BANNER 137

#define IDC_FILE_LIST 1001
#define IDC_BACK 1002
#define IDC_STOP 1003
#define IDC_ARCHIVE 1004
#define IDC_PROGRESS 1008
#define IDC_STATUS 1009
#define IDC_REFERENCE 1011
#define IDC_COMPANY 1012
#define IDC_CONTACT 1013
#define IDC_TELEPHONE 1014
#define IDC_CONFIG_VERSION 1015
#define IDC_PROGRAM_VERSION 1016
#define IDC_INFORMATION 1017
#define IDC_EXIT 1018
#define IDC_LOCATE 1019
#define IDC_BANNER 1021
#define IDC_BANNER_FEW_COLOURS 1022
#define IDC_WELCOME_TEXT 1023
#define IDC_REPORT 1024
#define IDC_REDACT 1025

// The about entry of the welcome dialog's system menu.
#define IDM_ABOUT 16
