#pragma once

#include "platform/Files.h"
// #include "codec/Decoder.h"   a comment is not an include
/* #include "app/Main.h"
   #include "devices/capdev/Block.h" */
