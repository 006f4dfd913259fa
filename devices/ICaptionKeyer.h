// The video keyer (device types 18 and 31) as the caption device facade drives it. The keyer's own layer
// implements it; without one the keyer types are not available.
#pragma once

#include <string>

class ICaptionKeyer {
public:
  virtual ~ICaptionKeyer() = default;
  // 0 or an error id (9400 to 9410).
  virtual int Open(bool bPremier) = 0;
  // After a failed Open: what went wrong in words (the setting that names the keyer's library and what became of
  // it); empty when there is nothing to add to the error's text.
  virtual std::string OpenFailureDetail() const { return {}; }
  virtual int Close() = 0;
  virtual bool IsActive() const = 0;
  // While set the keyer's commands report success without sending (the grid's timing check).
  virtual void SetNoOutput(bool b) = 0;
  virtual int CommandFrames(int nEffect) const = 0;
  virtual int DisplayFrames(int nEffect) const = 0;
  // Clears its picture (command 4) and shows the picture with the playout flags.
  virtual void ClearPicture() {}
  virtual void ShowPicture(int nFlags) {}
};
