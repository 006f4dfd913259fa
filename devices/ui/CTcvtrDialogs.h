// The deck and reader settings windows: "VTR Properties" (190), "Time Code Reader Settings" (191),
// "Vpedal Properties" (272) and the "Time Code Reader Properties" sheet (390) with its "Reader" and
// "Colors" pages. Their rules are the plain classes of devices/CTcvtrDialogLogic.h.
#pragma once

class CCaptionControl;
class CTimecodeReader;
class CVtrControl;
class ITimecodeHost;
class QWidget;
struct TcDeviceInfo;

namespace TcvtrDialogs {
// Each returns TRUE for OK.
bool RunVtrProperties(QWidget* pParent, CVtrControl& deck, CTimecodeReader* pReader);
bool RunConnection(QWidget* pParent, TcDeviceInfo& device);
bool RunVpedal(QWidget* pParent, int& nSeconds);
bool RunReaderSheet(QWidget* pParent, CTimecodeReader& reader, CVtrControl* pDeck, CCaptionControl* pFacade,
                    ITimecodeHost* pHost);
}  // namespace TcvtrDialogs
