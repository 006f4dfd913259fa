// What the text writers and readers take from the caption device facade that the application gives the
// document (as its row formatter): the blank-frames setting, the device's kind and its layout. A document
// on its own has no facade: blank frames are off and the device is a line-21 caption device.
#pragma once

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"

inline CCaptionControl* DocumentFacade(const CQuilloDoc& doc) {
  return dynamic_cast<CCaptionControl*>(doc.GetRowFormatter());
}

struct CBlankFrames {
  bool bEnabled = false;
  int nFrames = 0;
};

// "Caption/Subtitle Common" EnaBlankFrames and BlankFrames of the current device.
inline CBlankFrames BlankFramesOf(const CQuilloDoc& doc) {
  CBlankFrames b;
  if (const CCaptionControl* f = DocumentFacade(doc)) {
    b.bEnabled = f->GetBlock().EnaBlankFrames != 0;
    b.nFrames = f->GetBlock().BlankFrames;
  }
  return b;
}

inline bool IsCaptionDeviceOf(const CQuilloDoc& doc) {
  const CCaptionControl* f = DocumentFacade(doc);
  return f ? f->IsCaptionDevice() : true;
}
