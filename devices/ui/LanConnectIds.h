// The "LAN Connect" window's template and control ids by name (its layout is a template of
// app/resources/Dialogs.inc, which names them through app/resources/ControlIds.h).
#pragma once

inline constexpr int IDD_LAN_CONNECT = 235;
inline constexpr int IDC_LAN_STATUS = 1422;
