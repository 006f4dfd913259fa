// The control ids of the live caption windows by name: IDC_<dialog>_<text>_<kind>, one block per dialog
// template (a template's ids are its own). The templates of 229, 307 and 308 are in
// live/ui/LiveDialogs.inc; the others are the program's (app/resources/Dialogs.inc).
#pragma once

// Templates 246, 426, 427 and 428 are named in their own dialogs' headers, and 306 is kTemplate in
// CWaitChildDlg.
inline constexpr int IDD_AUTOREPEAT = 229;
inline constexpr int IDD_BRIDGE = 307;
inline constexpr int IDD_BRIDGE_OPTIONS = 308;

// Auto Match Text with Audio (template 245, app/resources/Dialogs.inc)
inline constexpr int IDC_AUTOMATCH_JOBS_LIST = 1464;
inline constexpr int IDC_AUTOMATCH_NEW_BUTTON = 1465;
inline constexpr int IDC_AUTOMATCH_UPLOAD_BUTTON = 1466;
inline constexpr int IDC_AUTOMATCH_DOWNLOAD_BUTTON = 1467;
// 1468 has no name in this header, so the block's numbers cannot be counted through.
inline constexpr int IDC_AUTOMATCH_REFRESH_BUTTON = 1469;
inline constexpr int IDC_AUTOMATCH_HELP_BUTTON = 1470;
// The numbers 1471 to 1477 belong to the New Auto Match Job block. A range test from 1464 to 1484
// would take those in as well.
inline constexpr int IDC_AUTOMATCH_EDIT_BUTTON = 1478;
inline constexpr int IDC_AUTOMATCH_DELETE_BUTTON = 1479;
inline constexpr int IDC_AUTOMATCH_STATUS_TEXT = 1480;
inline constexpr int IDC_AUTOMATCH_CONFIGURE_BUTTON = 1482;
inline constexpr int IDC_AUTOMATCH_PUBLIC_KEY_BUTTON = 1483;
inline constexpr int IDC_AUTOMATCH_STATUS_PROGRESS = 1484;

// New Auto Match Job (template 246, app/resources/Dialogs.inc)
inline constexpr int IDC_NEWJOB_TEXT_FILE_EDIT = 1471;
// Each browse button fills the edit one number below it: 1472 fills 1471, and 1474 fills 1473.
// OnCommand names the ids and does not rely on that distance.
inline constexpr int IDC_NEWJOB_TEXT_BROWSE_BUTTON = 1472;
inline constexpr int IDC_NEWJOB_AUDIO_FILE_EDIT = 1473;
inline constexpr int IDC_NEWJOB_AUDIO_BROWSE_BUTTON = 1474;
inline constexpr int IDC_NEWJOB_JOB_ID_TEXT = 1475;
// The items are added in code, and the chosen index is the stored value: 0 for "Bottom", 1 for
// "Top".
inline constexpr int IDC_NEWJOB_POSITION_COMBO = 1476;
inline constexpr int IDC_NEWJOB_DISPLAY_MODE_COMBO = 1477;

// Configure Auto Match (template 252, app/resources/Dialogs.inc)
inline constexpr int IDC_AMCONFIG_SUB_ACCOUNT_EDIT = 1492;
inline constexpr int IDC_AMCONFIG_AUTHORIZATION_EDIT = 1493;

// Cloud login (template 426, app/resources/Dialogs.inc)
inline constexpr int IDC_CLOUDLOGIN_USER_NAME_EDIT = 2099;
inline constexpr int IDC_CLOUDLOGIN_PASSWORD_EDIT = 2100;
// The two labels need ids because the dialog disables them together with their edits.
inline constexpr int IDC_CLOUDLOGIN_USER_NAME_TEXT = 2101;
inline constexpr int IDC_CLOUDLOGIN_PASSWORD_TEXT = 2102;
inline constexpr int IDC_CLOUDLOGIN_LOGOUT_BUTTON = 2110;

// Transcription edit mode settings (template 427, app/resources/Dialogs.inc)
inline constexpr int IDC_TRANSCRIBE_AUTO_PLAY_CHECK = 1976;
inline constexpr int IDC_TRANSCRIBE_LOOP_START_EDIT = 2104;
// 2105 is also the gap edit of template 428, just as 1976 names a check box in both templates. An
// id finds the right control only when it is looked up on its own dialog.
inline constexpr int IDC_TRANSCRIBE_LOOP_END_EDIT = 2105;

// Speech job settings (template 428, app/resources/Dialogs.inc)
inline constexpr int IDC_SPEECHJOB_USE_MOVIE_CHECK = 1976;
inline constexpr int IDC_SPEECHJOB_VIDEO_FILE_EDIT = 2093;
// Enabled together with the file edit and its label, only while the open movie is not the source.
inline constexpr int IDC_SPEECHJOB_BROWSE_BUTTON = 2094;
inline constexpr int IDC_SPEECHJOB_JOB_NAME_EDIT = 2095;
inline constexpr int IDC_SPEECHJOB_VIDEO_FILE_TEXT = 2098;
// Enabled only while the gap check box is set; the dialog limits the value to 1 to 5000.
inline constexpr int IDC_SPEECHJOB_GAP_EDIT = 2105;
// The index chosen here is what the dialog's Run returns for a list with names.
inline constexpr int IDC_SPEECHJOB_PROJECT_COMBO = 2106;
// The dialog accepts 1 to 100 here.
inline constexpr int IDC_SPEECHJOB_MAX_CHARS_EDIT = 2107;
inline constexpr int IDC_SPEECHJOB_WRAP_PUNCTUATION_CHECK = 2108;
inline constexpr int IDC_SPEECHJOB_WRAP_GAP_CHECK = 2109;
// Filled with "Default" and then 1 to 16, so the item index is the track number.
inline constexpr int IDC_SPEECHJOB_TRACK_COMBO = 2114;

// Waiting for the process (template 306, app/resources/Dialogs.inc)
inline constexpr int IDC_WAIT_MESSAGE_TEXT = 2125;

// AutoRepeat Using System Timer (template 229, LiveDialogs.inc)
inline constexpr int IDC_AUTOREPEAT_CLOSE_BUTTON = 1005;
inline constexpr int IDC_AUTOREPEAT_START_RADIO = 1014;
inline constexpr int IDC_AUTOREPEAT_STOP_RADIO = 1015;
inline constexpr int IDC_AUTOREPEAT_INTERVAL_EDIT = 1045;
inline constexpr int IDC_AUTOREPEAT_TEXT_EDIT = 1046;
inline constexpr int IDC_AUTOREPEAT_START_TIME_EDIT = 1329;
inline constexpr int IDC_AUTOREPEAT_STOP_TIME_EDIT = 1330;
inline constexpr int IDC_AUTOREPEAT_PRE_START_EDIT = 1331;
inline constexpr int IDC_AUTOREPEAT_POST_STOP_EDIT = 1332;
inline constexpr int IDC_AUTOREPEAT_REPEAT_FILE_CHECK = 1380;
inline constexpr int IDC_AUTOREPEAT_SEND_DATA_CHECK = 1381;
// 1382, 1385 and 1386 have no name in this header.
inline constexpr int IDC_AUTOREPEAT_TIME_CODE_RADIO = 1383;
inline constexpr int IDC_AUTOREPEAT_SEND_TEXT_RADIO = 1384;
inline constexpr int IDC_AUTOREPEAT_MODE_COMBO = 1387;
inline constexpr int IDC_AUTOREPEAT_MODE_TEXT = 1388;
inline constexpr int IDC_AUTOREPEAT_STATUS_TEXT = 1389;
// The label numbers keep no fixed distance from the edits of the same name: 1390 goes with 1329
// and 1391 with 1330, but 1393 with 1331 and 1396 with 1332. One id cannot be computed from the
// other.
inline constexpr int IDC_AUTOREPEAT_START_TIME_TEXT = 1390;
inline constexpr int IDC_AUTOREPEAT_STOP_TIME_TEXT = 1391;
inline constexpr int IDC_AUTOREPEAT_INTERVAL_TEXT = 1392;
inline constexpr int IDC_AUTOREPEAT_PRE_START_TEXT = 1393;
inline constexpr int IDC_AUTOREPEAT_USER_DATA_GROUP = 1394;
inline constexpr int IDC_AUTOREPEAT_REAL_TIME_CHECK = 1395;
inline constexpr int IDC_AUTOREPEAT_POST_STOP_TEXT = 1396;
inline constexpr int IDC_AUTOREPEAT_ADVANCED_GROUP = 1397;

// Bridge Mode (template 307, LiveDialogs.inc)
inline constexpr int IDC_BRIDGE_FIRST_TRAFFIC_TEXT = 1816;
inline constexpr int IDC_BRIDGE_SECOND_TRAFFIC_TEXT = 1817;
inline constexpr int IDC_BRIDGE_DEVICE_TEXT = 1818;
// The block skips 1819 here and 1823 further down.
inline constexpr int IDC_BRIDGE_PORT_TEXT = 1820;
inline constexpr int IDC_BRIDGE_FIRST_PORT_TEXT = 1821;
inline constexpr int IDC_BRIDGE_SECOND_PORT_TEXT = 1822;
inline constexpr int IDC_BRIDGE_ERRORS_TEXT = 1824;

// Bridge Mode Options (template 308, LiveDialogs.inc)
inline constexpr int IDC_BRIDGEOPT_PORT_COMBO = 1825;
// The numbers run on from the Bridge Mode block, yet they belong to another template. The device
// text there is 1818, so the two device ids cannot be exchanged.
inline constexpr int IDC_BRIDGEOPT_DEVICE_TEXT = 1826;
