// The container changes of tape transfer, by stream copy through libavformat: a raw DV stream captured from
// the device becomes an AVI file, and a DV AVI file becomes the raw DV stream (sound laid into the DIF frames)
// that is played out to the device.
#pragma once

#include <string>

// Raw DV to an AVI file at strAvi (written under a temporary name beside it and renamed when complete).
// FALSE with the reason.
bool RemuxDvToAvi(const std::string& strDv, const std::string& strAvi, std::string* pError);
// A file holding DV video (and its sound, if any) to a raw DV stream. FALSE when the file holds no DV
// video or it cannot be laid into DV frames.
bool RemuxToRawDv(const std::string& strIn, const std::string& strDv, std::string* pError);
