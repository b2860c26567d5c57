#pragma once
// Resource identifiers of calvera.exe.
#define IDI_APP_ICON 101
