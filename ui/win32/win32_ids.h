// Resource and control numbers of the Win32 window (res/zuna_umd.rc and the view's code).
#pragma once

#define IDD_ZUNA_MAIN 100

#define IDC_ZUNA_OPEN 1001
#define IDC_ZUNA_APPLY_PATCH 1002
#define IDC_ZUNA_CREATE_PATCH 1003
#define IDC_ZUNA_EXPAND 1004
#define IDC_ZUNA_ABOUT 1005
#define IDC_ZUNA_LANGUAGE 1006
#define IDC_ZUNA_UP 1007
#define IDC_ZUNA_PATH 1008
#define IDC_ZUNA_LIST 1009
#define IDC_ZUNA_INFO 1010
#define IDC_ZUNA_STATUS 1011
#define IDC_ZUNA_PROGRESS 1012
#define IDC_ZUNA_CANCEL 1013
#define IDC_ZUNA_FILTER 1014
#define IDC_ZUNA_COMPACT 1015

#define IDD_ZUNA_NUMBER 101
#define IDD_ZUNA_TEXT 102
#define IDD_ZUNA_LANGUAGE 103

#define IDC_ZUNA_BOX_PROMPT 1101
#define IDC_ZUNA_BOX_EDIT 1102
#define IDC_ZUNA_BOX_DECIMAL 1103
#define IDC_ZUNA_BOX_HEX 1104
#define IDC_ZUNA_BOX_LIST 1105
#define IDC_ZUNA_YES_TO_ALL 1106

// Menu commands (the context menu, the recent images).
#define IDM_ZUNA_EXPORT 2001
#define IDM_ZUNA_ADD_FOLDER 2002
#define IDM_ZUNA_ADD_FILE 2003
#define IDM_ZUNA_REPLACE 2004
#define IDM_ZUNA_IMPORT_AT_OFFSET 2005
#define IDM_ZUNA_NEW_FOLDER 2006
#define IDM_ZUNA_DELETE 2007
#define IDM_ZUNA_RENAME 2008
#define IDM_ZUNA_REFRESH 2009
#define IDM_ZUNA_BACK 2010
#define IDM_ZUNA_FIND 2011
#define IDM_ZUNA_ESCAPE 2012
#define IDM_ZUNA_REASON 2013 // a grayed row saying why the rows above it are grayed
#define IDM_ZUNA_RECENT_FIRST 2100 // the recent images: 2100 upwards
