// Canonical RTF writer of the caption rich-text model. The same content always gives the same bytes, so
// normalised caption texts compare equal byte for byte, and reading what it wrote gives the same content.
// The output is 7-bit ASCII: characters outside ASCII are written as \'xx (Windows-1252, for fonts of the
// ANSI code page) or as \uN\'3f, so the text survives being held one byte per character.
#pragma once

#include "document/RichTextContent.h"

#include <string>

class CRtfWriter {
public:
  // Layout of the output:
  //   {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fFAMILY[\fprqN]\fcharsetN FACE;}...}[{\colortbl ;...}]
  //   \pard[\qc|\qr|\qj]\f0\fsN\b0\i0\ulnone\cf0\highlight0 TEXT...\par ...}
  // Fonts and colours are numbered in order of first use; the first run of the text names every
  // character property, later runs name only what changed; every paragraph ends in \par, written in the
  // look of the text before it.
  static std::string Write(const CRichTextContent& content);
};
