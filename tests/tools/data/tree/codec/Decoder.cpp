#include "Decoder.h"

#include <vector>

#include "devices/capdev/Block.h"
#include "platform/Files.h"
